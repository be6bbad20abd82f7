#pragma once
// The main window: the actions with their menus and tool bar, the three panes
// (the HEX file's lines, the word list, and the code: the annotated source,
// or, chosen in View, the listing, each with its address gutter), the docks
// (memory map, routines and labels, references, bookmarks, found places), the
// find bar and the status bar, and the open, reload, close, save, import and
// export flows. What is shown lives in the Document, where the reader is in the
// Navigator, and the panes are kept in step by PaneSync; every rule of the
// disassembly lives in the core.
//
// Tests and tools drive the window as a user would: through its actions and
// widgets, found by object name, with the modal dialogs answered through the
// Dialogs seam.
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "device/instruction_set.h"
#include "dock_panel.h"
#include "navigator.h"
#include "session/device_selection.h"

class QAction;
class QDockWidget;
class QFileSystemWatcher;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTimer;

namespace tolvane::gui {

class BookmarkList;
class DeviceDialog;
class Document;
class FindBar;
class FoundList;
class LineView;
class PaneSync;
class ProjectEditor;
struct FoundPlace;

class MainWindow : public QMainWindow, public DockHost {
  Q_OBJECT

 public:
  // The file dialog's filters and the extension added to a typed name.
  static constexpr const char* kHexFilter = "Intel HEX (*.hex *.ihx *.ihex);;All files (*)";
  static constexpr const char* kHexSuffix = "hex";
  // How many files Open Recent offers.
  static constexpr int kRecentFiles = 8;
  // A load shows its progress bar and Cancel once it has run this long.
  static constexpr int kProgressDelayMs = 150;

  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // What is shown; loads started here show up in the panes when they end.
  Document& document() { return *document_; }
  const Document& document() const { return *document_; }
  const Navigator& navigator() const { return *navigator_; }

  // Start-up options, set before the window is first shown. A start file is
  // loaded at start (after the device dialog) in place of asking for a file.
  void SetStartFile(const QString& fileName) { startFile_ = fileName; }
  // Answers the device dialog of the start-up run as a double click on this
  // device would: that device, in the dialog's include folder.
  void SetStartDevice(const QString& name) {
    startDevice_ = name;
    hasStartDevice_ = true;
  }
  // The file last chosen, dropped or given at start (the file dialog starts
  // there, and Save writes beside it); empty before that.
  const QString& ChosenFile() const { return chosenFile_; }
  // Files of Open Recent, newest first.
  QStringList RecentFiles() const;
  // The text of the code view's line that shows an address (for the docks).
  QString CodeLineText(std::uint32_t address) const override;
  // The listing is shown in place of the annotated source.
  bool ListingShown() const override;
  bool PushEdit(const ProjectEdit& edit, const QString& text) const override;

 signals:
  // The run of the open flow that the first showing starts has ended, however
  // it ended, its load included.
  void StartUpFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static constexpr const char* kCaption = "18F Tolvane";

  // --- building (main_window.cpp) ---
  QAction* MakeAction(const char* name, const QString& text, const QKeySequence& key);
  void MakeActions();
  void MakeFileActions();
  void MakeViewActions();
  void MakeMenus();
  void MakeToolBar();
  void MakePanes();
  LineView* MakeCodePane(const char* name);
  void MakeDocks();
  // Docks a panel as its placement says, with its toggle in View and its
  // requests to go to an address followed.
  template <class Panel>
  Panel* AddDock() {
    auto* panel = new Panel(*document_, *this, this);
    Dock(panel, Panel::kPlacement);
    return panel;
  }
  QDockWidget* Dock(DockPanel* panel, const DockPanel::Placement& placement);
  void MakeStatusBar();
  void ConnectDocument();
  void RestoreState();
  void SaveState();
  void FitToScreen();
  // Keeps the docks below the panes to a share of the window's height, so
  // that the code keeps most of the room at small sizes.
  void FitDocks();
  void SetZoom(int steps);
  void SetGutter();
  void About();
  void Shortcuts();
  void AddRecent(const QString& fileName);
  void FillRecentMenu();
  void OpenRecent(const QString& fileName);

  // --- files (main_window_files.cpp) ---
  void StartUp();
  void EndStartUp();
  // The open flow: unsaved edits, device dialog, include file, file dialog
  // (skipped when the file is known), then the load starts. The device the
  // file's project names is preselected in the dialog when the file is known
  // before it; for a file chosen after it, the user is asked whether to use
  // the project's device when it is another than the one chosen.
  void OpenFlow(const QString& knownFile);
  // Shows the device dialog (or answers it with the start device) and reads
  // the include file chosen. `preselected`, when not empty, is selected in
  // the dialog instead of the device in use. Nothing when the dialog was
  // cancelled or the file could not be read (said so).
  std::optional<DeviceSelection> ChooseDevice(const std::string& preselected = {});
  // The device the project of `file` names when it is another than `chosen`
  // and the user takes it: its include file read; else `chosen`.
  DeviceSelection OfferProjectDevice(const QString& file, DeviceSelection chosen);
  // False when the user keeps unsaved edits of the listing pane.
  bool MayDiscardEdits();
  void LoadStarted();
  // The panes let go of the file shown: a new one comes in its place.
  void Replacing();
  void Loaded();
  void LoadFailed(const QString& message);
  void LoadCancelled();
  void SetBusy(bool busy);
  void ShowDevice();
  void ShowCounts();
  void SetInstructionSet(InstructionSetChoice choice);
  // Closes the file shown (unsaved edits asked for first).
  void CloseFile();
  // Loads the file shown again, keeping the place of the caret.
  void Reload();
  // The file shown changed on disk: asked whether to load it again.
  void FileChangedOnDisk();
  void WatchFile();

  // --- saving, importing, exporting (main_window_save.cpp) ---
  // Save: the project, and the listing where it was typed into.
  void Save();
  // Save As: what the code view shows, under a name asked for.
  void SaveAs();
  void SaveListing();
  void SaveListingAs();
  bool WriteListing(const QString& fileName);
  void SaveSource();
  // A file name asked for to write an output of the file shown to, starting
  // beside the HEX file; empty when cancelled or refused (said so).
  QString AskTarget(const QString& caption, const std::filesystem::path& start, const QString& filter);
  void ImportUlist();
  void ExportUlist();
  void ExportJson();

  // --- reading (main_window_reading.cpp) ---
  // The pane that shows the code now: the listing or the source.
  LineView* CodePane() const;
  // Shows the listing in place of the annotated source (making it when it
  // is not made yet), or the source again, at the same place.
  void ShowListing(bool shown);
  // Fills the source pane from the document (after a load or a change of
  // the analysis) while it is shown.
  void FillSource();
  // The listing was made again or a line of it written again.
  void ListingChanged();
  // Goes to an address chosen in a dock; said so when no line shows it.
  void GoToAddress(std::uint32_t address);
  // The place of the line that shows `address`; where none starts there (a
  // word inside a line of data, an address between lines), the line of the
  // nearest address below it.
  std::optional<Location> PlaceOf(std::uint32_t address) const;
  // The docks follow the code's caret; `again`: the same line anew (the
  // view, the analysis or a name changed).
  void TellCaret(bool again = false);
  LineView* FindTarget() const;
  void OpenFindBar();
  bool FindNext(bool backward);
  bool FindInImage(bool backward);
  // Every place the find bar's text or bytes are found, into the found
  // places dock.
  void FindAll();
  void FindAllBytes(const QString& query);
  void ShowFound(const FoundPlace& place);
  // The bookmark at the caret's address: made (with a note asked for) or
  // taken away.
  void ToggleBookmark();
  void NextBookmark(bool backward);
  void GoToDialog();
  bool GoTo(const QString& where);
  // The place of a label named so in the view shown, the source's names or
  // the listing's (which name their address).
  std::optional<Location> LabelPlace(const std::string& name) const;
  // What the find bar asks for, in the view shown: Find all's places are
  // walked by Find next while it stays the same.
  QString FindQuery() const;
  // Goes to what the line refers to; at the caret's line what the text at
  // the caret refers to.
  bool Follow(std::size_t codeLine);
  // What the text of a line of code refers to at a column; -1 for nothing.
  std::int64_t TargetAt(std::size_t codeLine, std::size_t column) const;
  void Back();
  void Forward();
  void ShowLocation(Location location);
  // Where the reader is: the place of the caret's line, or the place inside
  // it gone to last while the caret stays there.
  Location Here() const;
  QString ReferenceTip(std::size_t codeLine, std::size_t column) const;
  QString GutterText(const LineView& pane, std::size_t line) const;
  void ShowStatus(const QString& message, int milliseconds);

  Document* document_;
  Navigator* navigator_;
  PaneSync* sync_ = nullptr;
  ProjectEditor* editor_ = nullptr;  // the reader's edits of the project
  DeviceDialog* deviceDialog_ = nullptr;

  LineView* hexPane_ = nullptr;
  LineView* wordPane_ = nullptr;
  LineView* listingPane_ = nullptr;
  LineView* sourcePane_ = nullptr;
  QStackedWidget* codeStack_ = nullptr;  // the source or the listing
  QSplitter* outerSplitter_ = nullptr;   // the HEX pane | the rest
  QSplitter* innerSplitter_ = nullptr;   // the listing | the word pane
  QWidget* hexSide_ = nullptr;
  std::vector<DockPanel*> panels_;   // every dock's content, in the View menu's order
  std::vector<QDockWidget*> docks_;  // their docks
  BookmarkList* bookmarks_ = nullptr;
  FoundList* found_ = nullptr;
  QDockWidget* foundDock_ = nullptr;
  FindBar* findBar_ = nullptr;
  QLabel* fileLabel_ = nullptr;
  QLabel* deviceLabel_ = nullptr;
  QLabel* countsLabel_ = nullptr;
  QLabel* loadTimeLabel_ = nullptr;
  QLabel* checksumLabel_ = nullptr;  // checksum warnings of the file shown; hidden while there are none
  QLabel* setLabel_ = nullptr;       // the instruction set the words are decoded with
  QProgressBar* progress_ = nullptr;
  QPushButton* cancelLoad_ = nullptr;
  QTimer* progressDelay_ = nullptr;  // shows the two once a load has run this long
  QMenu* recentMenu_ = nullptr;
  QFileSystemWatcher* watcher_ = nullptr;  // the file shown, for changes on disk
  QTimer* changedDelay_ = nullptr;         // one question for a burst of changes
  bool askingReload_ = false;

  struct Actions {
    QAction *open, *close, *reload, *save, *saveAs, *saveListing, *saveListingAs, *saveSource, *quit;
    QAction *importUlist, *exportUlist, *exportJson;
    QAction *copy, *selectAll, *find, *findNext, *findPrevious, *findAll;
    QAction *goTo, *follow, *back, *forward, *toggleBookmark, *nextBookmark, *previousBookmark;
    QAction *zoomIn, *zoomOut, *zoomReset, *showHex, *showWords, *showListing, *showAddresses, *showInstructionWords;
    QAction *setAuto, *setStandard, *setExtended;
    QAction *about, *shortcuts;
  } act_{};

  LineView* lastPane_ = nullptr;
  bool firstShow_ = true;
  bool startUpRunning_ = false;
  QString chosenFile_;
  QString startFile_;
  QString startDevice_;
  bool hasStartDevice_ = false;
  int zoom_ = 0;
  // What the listing's gutter shows: the address in so many hex digits (0:
  // none), and the instruction's words.
  int gutterDigits_ = 0;
  bool gutterWords_ = false;
  // The address of the last byte sequence found and the listing line shown
  // for it: while the caret stays there, Next goes on from those bytes.
  std::optional<std::uint32_t> lastBytes_;
  std::size_t lastBytesLine_ = 0;
  // The place a reload of the same file goes back to.
  std::optional<Location> reloadPlace_;
  // The place inside a line gone to last, on that pane's line.
  struct Inside {
    Location place;
    const LineView* pane;
    std::size_t line;
  };
  std::optional<Inside> inside_;
};

}  // namespace tolvane::gui
