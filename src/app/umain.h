#pragma once
// The main window: three panes (the HEX file's lines, the word list, the
// listing), the Open and Save buttons, the menus, the find bar and the status
// bar, and the open and save flows. Every rule of the disassembly lives in the
// core; the window drives one Disassembler and shows what it produced.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "listing/disassembler.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTimer;
class QToolButton;

namespace tolvane::gui {

class LineView;
class ListingHighlighter;
class MemoryMapStrip;
class TfDevice;
struct LoadJob;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The file dialog's filter and the extension added to a typed name.
  static constexpr const char* kHexFilter = "Hex files (*.hex)";
  static constexpr const char* kHexSuffix = "hex";
  // How many files Open Recent offers.
  static constexpr int kRecentFiles = 8;

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The core the window drives; what it holds changes only through its flows.
  Disassembler& State() { return dis_; }
  const Disassembler& State() const { return dis_; }
  // The file name the file dialog holds: the last file chosen, dropped or given
  // at start; empty before that. Save writes beside it.
  const QString& OpenFileName() const { return openFileName_; }

  // Start-up options, set before the window is first shown. A start file is
  // loaded at start (after the device dialog) in place of asking for a file.
  void SetStartFile(const QString& fileName) { startFile_ = fileName; }
  // Answers the device dialog of the start-up run as a double click on this
  // device would: that device, in the dialog's include folder.
  void SetStartDevice(const QString& name) { startDevice_ = name; hasStartDevice_ = true; }

  QMenuBar* MenuBar;
  QWidget* Panel1;
  QPushButton* btnOpen;
  QPushButton* btnSave;
  QLabel* Label1;
  QWidget* Panel2;
  QWidget* Panel3;
  QWidget* Panel4;
  QSplitter* Splitter2;
  LineView* meHex;
  LineView* meWords;
  LineView* meOut;
  MemoryMapStrip* MemoryMap;  // above the listing
  TfDevice* fDevice;

  // The find bar, below the panes.
  QWidget* FindBar;
  QLineEdit* edFind;
  QCheckBox* cbMatchCase;
  QLabel* lblFind;

  // The status bar and what it shows.
  QStatusBar* StatusBar;
  QLabel* lblDevice;
  QLabel* lblCounts;
  QLabel* lblLoadTime;
  QLabel* lblChecksums;  // checksum warnings of the loaded file; hidden while there are none
  QProgressBar* pbLoad;
  QPushButton* btnCancel;

  // The menu commands; the buttons trigger the same actions.
  QAction* actOpen;
  QMenu* mnRecent;
  QAction* actSave;
  QAction* actSaveAsSource;
  QAction* actQuit;
  QAction* actCopy;
  QAction* actSelectAll;
  QAction* actFind;
  QAction* actFindNext;
  QAction* actFindPrevious;
  QAction* actGoTo;
  QAction* actBack;
  QAction* actForward;
  QAction* actZoomIn;
  QAction* actZoomOut;
  QAction* actZoomReset;
  QAction* actShowHex;
  QAction* actShowWords;
  QAction* actShowMap;
  QAction* actAbout;
  QAction* actShortcuts;
  // View > Instruction set: from the image's XINST bit, standard or extended.
  QAction* actSetAuto;
  QAction* actSetStandard;
  QAction* actSetExtended;

  // The open flow: unsaved edits, device dialog, include file, file dialog,
  // then the load starts (it ends later, see IsLoading).
  void btnOpenClick();
  // Writes the text of meOut beside the HEX file.
  void btnSaveClick();
  // Writes the image as gpasm source (the core's source printer, with the
  // device and instruction set of the listing) to a file the user names
  // (FILE.hex.disasm.asm offered).
  void SaveAsSource();
  // The instruction set the listing uses; an open file is listed again.
  void SetInstructionSet(InstructionSetChoice choice);
  // Starts reading, listing and showing the HEX file away from the
  // user-interface thread; LoadFinished tells how it ended.
  void StartLoad(const QString& fileName);
  bool IsLoading() const { return job_ != nullptr; }
  // Abandons the running load: the panes keep what they showed.
  void CancelLoad();
  // StartLoad, waiting for its end. Throws what the load threw.
  void LoadHexFile(const QString& fileName);

  // Find in the pane last used (the listing at first).
  void ShowFindBar();
  bool FindNext(bool backward = false);
  // Go to a hex address (0x4C, $004C, 4C) or a label name, as typed.
  bool GoTo(const QString& where);
  void GoToDialog();
  // Moves the listing (and the word pane) to the image's byte address.
  void ShowAddress(std::uint32_t address);
  // The byte address a listing line refers to (branch, call, jump), if any.
  std::optional<std::uint32_t> TargetOf(std::size_t line) const;
  // Moves the listing to the line of the target the line refers to; the
  // line left is kept for Back. False when the line refers to nothing.
  bool Follow(std::size_t line);
  // The listing line of a byte address: the first that shows it, or with
  // `exact` false the one with the highest address below it.
  std::optional<std::size_t> LineOfAddress(std::uint32_t address, bool exact) const;
  void Back();
  void Forward();
  // What hovering a listing line shows: the target's address and first
  // instruction.
  QString ReferenceTip(std::size_t line) const;
  // Panes in step: the line moved to in one pane selects what belongs to it
  // in the others (a word and the HEX line it came from).
  void SyncFromWords(std::size_t line);
  void SyncFromHex(std::size_t line);
  void SyncFromListing(std::size_t line);
  void SetZoom(int steps);
  // Shows (or hides, with an empty text) the checksum warnings of the file.
  void SetChecksumWarnings(const QString& text);
  // Files of Open Recent, newest first.
  QStringList RecentFiles() const;
  void OpenRecent(const QString& fileName);

  // A pane's text for these lines: bytes shown as Latin-1, one line per item;
  // a CR LF inside an item (after a RETURN) starts a further line.
  static QString PaneText(const std::vector<std::string>& lines);
  static QString PaneText(const TextLines& lines);

 signals:
  // The run of the open flow that the first showing starts has ended, however
  // it ended, its load included.
  void StartUpFinished();
  // A load has ended: shown, failed or cancelled.
  void LoadFinished(bool shown);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void MakeActions();
  void MakeMenus();
  void MakeFindBar();
  void MakeStatusBar();
  void StartUp();
  // The open flow with the file already known (empty: ask for it).
  void OpenFlow(const QString& knownFile);
  // Shows the device dialog and reads the chosen device's include file.
  // Throws when the include file cannot be read.
  void ChooseDevice();
  // False when the user keeps unsaved edits of the listing pane.
  bool MayDiscardEdits();
  void ShowError(const QString& file, const std::exception& e);
  void LoadDone(const std::shared_ptr<LoadJob>& job);
  void SetBusy(bool busy);
  void ShowCounts();
  void ShowPanes();
  void AddRecent(const QString& fileName);
  void FillRecentMenu();
  void FitToScreen();
  void RestoreState();
  void SaveState();
  LineView* FindTarget() const;
  void About();
  void Shortcuts();

  Disassembler dis_;
  std::shared_ptr<LoadJob> job_;  // the load running now
  std::vector<std::shared_ptr<LoadJob>> abandoned_;  // cancelled loads still running
  QTimer* progressTimer_;
  std::unique_ptr<ListingHighlighter> highlighter_;
  LineView* lastPane_ = nullptr;
  bool firstShow_ = true;
  bool startUpRunning_ = false;
  QString openFileName_;
  QString startFile_;
  QString startDevice_;
  bool hasStartDevice_ = false;
  int zoom_ = 0;
  // Lines of the listing left by Follow and Go to, and those gone back from.
  std::vector<std::size_t> back_, forward_;
  void MoveTo(std::size_t line);
  bool syncing_ = false;
  // For each listing item the word-list index of its instruction's first
  // word, -1 for none; and the listing items that have one, in order.
  std::vector<std::int32_t> wordOfLine_;
  std::vector<std::uint32_t> linesWithWord_;
  void SelectListingOfWord(std::size_t wordItem);
};

}  // namespace tolvane::gui
