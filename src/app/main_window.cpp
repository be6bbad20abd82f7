#include "main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app_icon.h"
#include "bookmarks.h"
#include "call_graph_panel.h"
#include "device_dialog.h"
#include "dialogs.h"
#include "document.h"
#include "find_bar.h"
#include "flow_graph_panel.h"
#include "found_list.h"
#include "highlight.h"
#include "label_list.h"
#include "lineview.h"
#include "memorymap.h"
#include "pane_sync.h"
#include "project_editor.h"
#include "reference_list.h"
#include "strings_panel.h"
#include "version.h"

namespace tolvane::gui {

namespace {

// The widest line a HEX file of 16-byte records has: ":10AAAA00" + 32 + "CC".
constexpr int kHexLineChars = 43;
// The code panes keep room for this many characters when the window narrows.
constexpr int kListingMinChars = 48;
// Below this height the memory map leaves out its legend.
constexpr int kSmallHeight = 500;
// Changes on disk come in bursts (a write, a rename): one question after them.
constexpr int kChangedDelayMs = 300;

// Settings kept between runs.
constexpr const char* kGeometryKey = "Window/geometry";
constexpr const char* kStateKey = "Window/state";  // tool bar and docks
constexpr const char* kSplitterKey = "Window/splitter";
constexpr const char* kPanesSplitterKey = "Window/panesSplitter";
constexpr const char* kShowHexKey = "View/showHex";
constexpr const char* kShowWordsKey = "View/showWords";
constexpr const char* kShowListingKey = "View/showListing";
constexpr const char* kShowAddressesKey = "View/showAddresses";
constexpr const char* kShowInstructionWordsKey = "View/showInstructionWords";
constexpr const char* kZoomKey = "View/zoom";
constexpr const char* kRecentKey = "Files/recent";

// Whether every printable ASCII character, all the listing uses, advances by
// the same width, so that its columns line up. (Some fonts that qualify do not
// call themselves fixed pitch.)
bool EvenAscii(const QFont& font) {
  const QFontMetricsF metrics(font);
  const qreal width = metrics.horizontalAdvance(QLatin1Char(' '));
  for (char c = '!'; c <= '~'; ++c)
    if (metrics.horizontalAdvance(QLatin1Char(c)) != width) return false;
  return true;
}

// "Courier New" where it is installed, else the system's fixed-width font, else
// a common one, whichever first has even ASCII, at the given size.
QFont PaneFont(int points) {
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSize(points);
  const QStringList installed = QFontDatabase::families();
  if (installed.contains("Courier New") && EvenAscii(QFont("Courier New", points))) return QFont("Courier New", points);
  if (EvenAscii(fixed)) return fixed;
  for (const char* family : {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "Noto Mono"}) {
    if (installed.contains(family) && EvenAscii(QFont(family, points))) return QFont(family, points);
  }
  fixed.setStyleHint(QFont::TypeWriter);
  return fixed;
}

LineView* MakePane(QWidget* parent, const char* name, int points) {
  auto* pane = new LineView(parent);
  pane->setObjectName(name);
  pane->setFont(PaneFont(points));
  return pane;
}

// The first local file among the dropped ones whose extension is one of an
// Intel HEX file (.hex, .ihx, .ihex, in any case).
QString DroppedHexFile(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    const QString file = url.toLocalFile();
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == "hex" || suffix == "ihx" || suffix == "ihex") return file;
  }
  return {};
}

// The platform's key for a command, or `otherwise` where its theme has none.
QKeySequence StandardKey(QKeySequence::StandardKey key, QKeyCombination otherwise) {
  const QKeySequence standard(key);
  return standard.isEmpty() ? QKeySequence(otherwise) : standard;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), document_(new Document(this)), navigator_(new Navigator(this)) {
  setObjectName("mainWindow");
  setWindowTitle(QString(kCaption) + "[*]");
  // The desktop matches the window to its entry by this name (the app id on
  // Wayland; on X11 the class, Tolvane, is the entry's StartupWMClass).
  if (QGuiApplication::desktopFileName().isEmpty()) QGuiApplication::setDesktopFileName(kDesktopId);
  setWindowIcon(AppIcon());
  setAcceptDrops(true);

  MakeActions();
  MakePanes();
  MakeDocks();
  MakeMenus();
  MakeToolBar();
  MakeStatusBar();
  ConnectDocument();
  // After the window's own handling of a load, so that its questions come last.
  editor_ = new ProjectEditor(*document_, *listingPane_, *sync_, *this);
  editor_->AddTo(*menuBar()->findChild<QMenu*>("editMenu"));

  // The device dialog lives as long as the window and keeps its state.
  deviceDialog_ = new DeviceDialog(this);
  watcher_ = new QFileSystemWatcher(this);
  changedDelay_ = new QTimer(this);
  changedDelay_->setSingleShot(true);
  changedDelay_->setInterval(kChangedDelayMs);
  connect(watcher_, &QFileSystemWatcher::fileChanged, changedDelay_, qOverload<>(&QTimer::start));
  connect(changedDelay_, &QTimer::timeout, this, &MainWindow::FileChangedOnDisk);
  RestoreState();
}

void MainWindow::ConnectDocument() {
  connect(document_, &Document::LoadStarted, this, &MainWindow::LoadStarted);
  connect(document_, &Document::Replacing, this, &MainWindow::Replacing);
  connect(document_, &Document::Loaded, this, &MainWindow::Loaded);
  connect(document_, &Document::LoadFailed, this, &MainWindow::LoadFailed);
  connect(document_, &Document::LoadCancelled, this, &MainWindow::LoadCancelled);
  connect(document_, &Document::Closed, this, [this] { Loaded(); });
  connect(document_, &Document::LoadProgress, progress_, &QProgressBar::setValue);
  connect(document_, &Document::AnalysisChanged, this, [this] {
    FillSource();
    ShowCounts();
    TellCaret(true);
  });
  connect(document_, &Document::ListingChanged, this, &MainWindow::ListingChanged);
  connect(document_, &Document::Renamed, this, [this] {
    if (!ListingShown()) sourcePane_->Rewritten(document_->SourceIndex());
    TellCaret(true);
  });
  connect(navigator_, &Navigator::Moved, this, &MainWindow::ShowLocation);
  connect(navigator_, &Navigator::HistoryChanged, this, [this] {
    act_.back->setEnabled(navigator_->CanGoBack());
    act_.forward->setEnabled(navigator_->CanGoForward());
  });
  act_.back->setEnabled(false);
  act_.forward->setEnabled(false);
}

MainWindow::~MainWindow() {
  // A load still running ends on its own; the parts it would tell are going,
  // and so does its busy cursor.
  document_->disconnect(this);
  if (document_->IsLoading()) QApplication::restoreOverrideCursor();
  // The docks outlive this part of the window (and the document) by a little:
  // they show nothing from here on.
  for (DockPanel* panel : panels_) panel->Detach();
}

QAction* MainWindow::MakeAction(const char* name, const QString& text, const QKeySequence& key) {
  auto* action = new QAction(text, this);
  action->setObjectName(name);
  if (!key.isEmpty()) action->setShortcut(key);
  addAction(action);
  return action;
}

void MainWindow::MakeActions() {
  auto on = [this](QAction* action, auto slot) {
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  MakeFileActions();
  act_.copy = on(MakeAction("copy", tr("&Copy"), QKeySequence::Copy), [this] { FindTarget()->Copy(); });
  act_.selectAll =
      on(MakeAction("selectAll", tr("Select &All"), QKeySequence::SelectAll), [this] { FindTarget()->SelectAll(); });
  act_.find = on(MakeAction("find", tr("&Find..."), QKeySequence::Find), [this] { OpenFindBar(); });
  act_.findNext = on(MakeAction("findNext", tr("Find &Next"), QKeySequence::FindNext), [this] { FindNext(false); });
  act_.findPrevious =
      on(MakeAction("findPrevious", tr("Find Pre&vious"), QKeySequence::FindPrevious), [this] { FindNext(true); });
  act_.findAll =
      on(MakeAction("findAll", tr("Find a&ll"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)), [this] { FindAll(); });
  act_.goTo = on(MakeAction("goTo", tr("&Go to address or label..."), QKeySequence(Qt::CTRL | Qt::Key_G)),
                 [this] { GoToDialog(); });
  act_.follow = on(MakeAction("follow", tr("&Follow the reference"), {}), [this] { Follow(CodePane()->Caret().line); });
  QStyle* s = style();
  act_.back = on(MakeAction("back", tr("&Back"), QKeySequence::Back), [this] { Back(); });
  act_.back->setIcon(s->standardIcon(QStyle::SP_ArrowBack));
  act_.forward = on(MakeAction("forward", tr("For&ward"), QKeySequence::Forward), [this] { Forward(); });
  act_.forward->setIcon(s->standardIcon(QStyle::SP_ArrowForward));
  act_.toggleBookmark = on(MakeAction("toggleBookmark", tr("Toggle boo&kmark..."), QKeySequence(Qt::CTRL | Qt::Key_D)),
                           [this] { ToggleBookmark(); });
  act_.nextBookmark = on(MakeAction("nextBookmark", tr("Ne&xt bookmark"), QKeySequence(Qt::CTRL | Qt::Key_B)),
                         [this] { NextBookmark(false); });
  act_.previousBookmark =
      on(MakeAction("previousBookmark", tr("Pre&vious bookmark"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B)),
         [this] { NextBookmark(true); });
  MakeViewActions();
  act_.about = on(MakeAction("about", tr("&About Tolvane"), {}), [this] { About(); });
  act_.shortcuts =
      on(MakeAction("shortcuts", tr("&Keyboard shortcuts"), QKeySequence::HelpContents), [this] { Shortcuts(); });
}

void MainWindow::MakeFileActions() {
  auto on = [this](QAction* action, auto slot) {
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  QStyle* s = style();
  act_.open = on(MakeAction("open", tr("&Open..."), QKeySequence::Open), [this] { OpenFlow(QString()); });
  act_.open->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
  act_.reload =
      on(MakeAction("reload", tr("&Reload"), StandardKey(QKeySequence::Refresh, Qt::Key_F5)), [this] { Reload(); });
  // Ctrl+W on every platform (some themes give Close Ctrl+F4 alone).
  act_.close = on(MakeAction("close", tr("&Close"), QKeySequence(Qt::CTRL | Qt::Key_W)), [this] { CloseFile(); });
  act_.save = on(MakeAction("save", tr("&Save"), QKeySequence::Save), [this] { Save(); });
  act_.save->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
  act_.save->setToolTip(
      tr("Save the project: the names, comments and marks (and the listing where it was typed into)"));
  act_.saveAs =
      on(MakeAction("saveAs", tr("Save &As..."), StandardKey(QKeySequence::SaveAs, Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
         [this] { SaveAs(); });
  act_.saveAs->setToolTip(tr("Save what the code view shows: the annotated source, or the listing"));
  act_.saveListing = on(MakeAction("saveListing", tr("Save &listing"), {}), [this] { SaveListing(); });
  act_.saveListingAs =
      on(MakeAction("saveListingAs", tr("Save listing as..."), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)),
         [this] { SaveListingAs(); });
  act_.saveSource = on(MakeAction("saveSource", tr("Save s&ource as..."), {}), [this] { SaveSource(); });
  act_.importUlist =
      on(MakeAction("importUlist", tr("&Names from a label file (.ulist)..."), {}), [this] { ImportUlist(); });
  act_.exportUlist =
      on(MakeAction("exportUlist", tr("Names as a &label file (.ulist)..."), {}), [this] { ExportUlist(); });
  act_.exportJson = on(MakeAction("exportJson", tr("The analysis as &JSON..."), {}), [this] { ExportJson(); });
  act_.quit =
      on(MakeAction("quit", tr("&Quit"), StandardKey(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q)), [this] { close(); });
}

void MainWindow::MakeViewActions() {
  auto on = [this](QAction* action, auto slot) {
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  act_.zoomIn = on(MakeAction("zoomIn", tr("Zoom &in"), QKeySequence::ZoomIn), [this] { SetZoom(zoom_ + 1); });
  act_.zoomOut = on(MakeAction("zoomOut", tr("Zoom &out"), QKeySequence::ZoomOut), [this] { SetZoom(zoom_ - 1); });
  act_.zoomReset =
      on(MakeAction("zoomReset", tr("&Normal size"), QKeySequence(Qt::CTRL | Qt::Key_0)), [this] { SetZoom(0); });
  act_.showHex = on(MakeAction("showHex", tr("&HEX pane"), {}), [this](bool shown) { hexSide_->setVisible(shown); });
  act_.showWords =
      on(MakeAction("showWords", tr("&Word pane"), {}), [this](bool shown) { wordPane_->setVisible(shown); });
  act_.showListing =
      on(MakeAction("showListing", tr("&Listing in place of the annotated code"), QKeySequence(Qt::CTRL | Qt::Key_U)),
         [this](bool shown) { ShowListing(shown); });
  act_.showListing->setCheckable(true);
  act_.showAddresses = on(MakeAction("showAddresses", tr("&Addresses beside the code"), {}), [this](bool shown) {
    SetGutter();
    QSettings().setValue(kShowAddressesKey, shown);
  });
  act_.showInstructionWords =
      on(MakeAction("showInstructionWords", tr("Instruction w&ords beside the code"), {}), [this](bool shown) {
        SetGutter();
        QSettings().setValue(kShowInstructionWordsKey, shown);
      });
  for (QAction* a : {act_.showHex, act_.showWords, act_.showAddresses, act_.showInstructionWords}) {
    a->setCheckable(true);
    a->setChecked(a != act_.showInstructionWords);
  }
  auto* sets = new QActionGroup(this);
  act_.setAuto = on(MakeAction("setAuto", tr("As the project or the image's &XINST bit says"), {}),
                    [this] { SetInstructionSet(InstructionSetChoice::kAuto); });
  act_.setStandard = on(MakeAction("setStandard", tr("&Standard"), {}),
                        [this] { SetInstructionSet(InstructionSetChoice::kStandard); });
  act_.setExtended = on(MakeAction("setExtended", tr("&Extended"), {}),
                        [this] { SetInstructionSet(InstructionSetChoice::kExtended); });
  for (QAction* a : {act_.setAuto, act_.setStandard, act_.setExtended}) {
    a->setCheckable(true);
    // The listing's header is a fixed text that names the standard set
    // only: the words below it are decoded with the set chosen here.
    a->setToolTip(
        tr("The set the code is decoded with, in both views (the listing's header always names the "
           "standard set: it is a fixed text of the listing)"));
    sets->addAction(a);
  }
  act_.setAuto->setChecked(true);
}

void MainWindow::MakeMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("menuBar");
  QMenu* file = bar->addMenu(tr("&File"));
  file->setObjectName("fileMenu");
  file->addAction(act_.open);
  recentMenu_ = file->addMenu(tr("Open &Recent"));
  recentMenu_->setObjectName("recentMenu");
  file->addAction(act_.reload);
  file->addSeparator();
  file->addActions({act_.save, act_.saveAs, act_.saveListing, act_.saveListingAs, act_.saveSource});
  file->addSeparator();
  QMenu* import = file->addMenu(tr("&Import"));
  import->setObjectName("importMenu");
  import->addAction(act_.importUlist);
  QMenu* exports = file->addMenu(tr("&Export"));
  exports->setObjectName("exportMenu");
  exports->addActions({act_.exportUlist, act_.exportJson});
  file->addSeparator();
  file->addAction(act_.close);
  file->addAction(act_.quit);
  QMenu* edit = bar->addMenu(tr("&Edit"));
  edit->setObjectName("editMenu");
  edit->addActions({act_.copy, act_.selectAll});
  edit->addSeparator();
  edit->addActions({act_.find, act_.findNext, act_.findPrevious, act_.findAll});
  QMenu* go = bar->addMenu(tr("&Go"));
  go->setObjectName("goMenu");
  go->addActions({act_.goTo, act_.follow, act_.back, act_.forward});
  go->addSeparator();
  go->addActions({act_.toggleBookmark, act_.nextBookmark, act_.previousBookmark});
  QMenu* view = bar->addMenu(tr("&View"));
  view->setObjectName("viewMenu");
  view->addActions({act_.zoomIn, act_.zoomOut, act_.zoomReset});
  view->addSeparator();
  view->addAction(act_.showListing);
  view->addSeparator();
  view->addActions({act_.showHex, act_.showWords});
  for (QDockWidget* dock : docks_) view->addAction(dock->toggleViewAction());
  view->addActions({act_.showAddresses, act_.showInstructionWords});
  view->addSeparator();
  QMenu* sets = view->addMenu(tr("&Instruction set"));
  sets->setObjectName("instructionSetMenu");
  sets->setToolTipsVisible(true);
  sets->addActions({act_.setAuto, act_.setStandard, act_.setExtended});
  QMenu* graphs = bar->addMenu(tr("&Graphs"));
  graphs->setObjectName("graphsMenu");
  for (const GraphPanel* panel : findChildren<GraphPanel*>()) graphs->addAction(panel->OpenAction());
  addActions(graphs->actions());
  QMenu* help = bar->addMenu(tr("&Help"));
  help->addActions({act_.shortcuts, act_.about});
}

void MainWindow::MakeToolBar() {
  QToolBar* tools = addToolBar(tr("File"));
  tools->setObjectName("fileToolBar");
  tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tools->setMovable(false);
  tools->addAction(act_.open);
  tools->addAction(act_.save);
  tools->addSeparator();
  tools->addAction(act_.back);
  tools->addAction(act_.forward);
  tools->addSeparator();
  fileLabel_ = new QLabel(tools);
  fileLabel_->setObjectName("fileName");
  fileLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The label takes the rest of the tool bar; a long file name is cut at the
  // window's edge rather than widening it.
  fileLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  fileLabel_->setMinimumWidth(1);
  fileLabel_->setContentsMargins(8, 0, 8, 0);
  tools->addWidget(fileLabel_);
}

void MainWindow::MakePanes() {
  auto* central = new QWidget(this);
  central->setObjectName("panes");
  outerSplitter_ = new QSplitter(Qt::Horizontal, central);
  outerSplitter_->setObjectName("outerSplitter");
  outerSplitter_->setChildrenCollapsible(false);

  hexSide_ = new QWidget(outerSplitter_);
  hexSide_->setObjectName("hexSide");
  hexPane_ = MakePane(hexSide_, "hexPane", 9);
  hexPane_->SetReadOnly(true);
  hexPane_->setEnabled(false);
  auto* left = new QVBoxLayout(hexSide_);
  left->setContentsMargins(0, 0, 0, 0);
  left->addWidget(hexPane_);

  innerSplitter_ = new QSplitter(Qt::Horizontal, outerSplitter_);
  innerSplitter_->setObjectName("innerSplitter");
  innerSplitter_->setChildrenCollapsible(false);
  codeStack_ = new QStackedWidget(innerSplitter_);
  codeStack_->setObjectName("codeStack");
  sourcePane_ = MakeCodePane("sourcePane");
  sourcePane_->SetReadOnly(true);
  sourcePane_->SetUtf8(true);  // the reader's names and comments
  listingPane_ = MakeCodePane("listingPane");
  wordPane_ = MakePane(innerSplitter_, "wordPane", 8);
  wordPane_->SetReadOnly(true);
  innerSplitter_->addWidget(codeStack_);
  innerSplitter_->addWidget(wordPane_);
  innerSplitter_->setStretchFactor(0, 1);
  innerSplitter_->setStretchFactor(1, 0);
  innerSplitter_->setSizes({600, 224});

  hexPane_->setMinimumWidth(80);
  wordPane_->setMinimumWidth(80);

  outerSplitter_->addWidget(hexSide_);
  outerSplitter_->addWidget(innerSplitter_);
  outerSplitter_->setStretchFactor(0, 0);
  outerSplitter_->setStretchFactor(1, 1);
  // The HEX pane is 328 pixels wide, or as wide as a full HEX line needs in the
  // font at hand, whichever is more.
  const int hexNeeds =
      static_cast<int>(kHexLineChars * QFontMetricsF(hexPane_->font()).horizontalAdvance(QLatin1Char('0'))) +
      2 * hexPane_->frameWidth() + 8 + hexPane_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
  const int hexWidth = std::max(328, hexNeeds);
  outerSplitter_->setSizes({hexWidth, 1206 - hexWidth});

  findBar_ = new FindBar(central);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(outerSplitter_, 1);
  layout->addWidget(findBar_);
  setCentralWidget(central);
  connect(findBar_, &FindBar::FindRequested, this, [this](bool backward) { FindNext(backward); });
  connect(findBar_, &FindBar::FindAllRequested, this, [this] { FindAll(); });
  connect(findBar_, &FindBar::Closed, this, [this] { FindTarget()->setFocus(Qt::OtherFocusReason); });

  sync_ = new PaneSync(*document_, *hexPane_, *wordPane_, *sourcePane_, document_->Source(), this);
  connect(listingPane_, &LineView::ModificationChanged, this, &QWidget::setWindowModified);
  lastPane_ = sourcePane_;
  for (LineView* pane : {hexPane_, wordPane_, listingPane_, sourcePane_}) pane->installEventFilter(this);
}

LineView* MainWindow::MakeCodePane(const char* name) {
  LineView* pane = MakePane(codeStack_, name, 9);
  codeStack_->addWidget(pane);
  pane->SetCurrentLineShown(true);
  pane->SetPainter([pane](std::size_t line, std::string_view text, const QPalette& palette) {
    if (!pane->RowOf(line)) return std::vector<Span>{};  // typed in: plain text
    return ListingSpans(pane->InfoOf(line).kind, text, palette);
  });
  // The code keeps its room when the window narrows; the other panes give
  // way first.
  const qreal charWidth = QFontMetricsF(pane->font()).horizontalAdvance(QLatin1Char('0'));
  pane->setMinimumWidth(static_cast<int>(kListingMinChars * charWidth));
  pane->SetActivatable([pane](std::size_t line) { return pane->InfoOf(line).target >= 0; });
  pane->SetToolTipper([this](std::size_t line, std::size_t column) { return ReferenceTip(line, column); });
  connect(pane, &LineView::LineActivated, this, [this](std::size_t line) { Follow(line); });
  connect(pane, &LineView::CaretLineChanged, this, [this, pane] {
    if (pane == CodePane()) TellCaret();
  });
  return pane;
}

void MainWindow::MakeDocks() {
  AddDock<MemoryMapStrip>();
  // Routines and labels beside the references, bookmarks and found places
  // (one tab each) below the panes.
  auto* labels = AddDock<LabelList>();
  connect(labels, &LabelList::Left, this, [this] { CodePane()->setFocus(Qt::OtherFocusReason); });
  AddDock<ReferenceList>();
  bookmarks_ = AddDock<BookmarkList>();
  found_ = AddDock<FoundList>();
  splitDockWidget(docks_[1], docks_[2], Qt::Horizontal);
  tabifyDockWidget(docks_[2], docks_[3]);
  tabifyDockWidget(docks_[3], docks_[4]);
  docks_[2]->raise();
  foundDock_ = docks_[4];
  resizeDocks({docks_[1]}, {170}, Qt::Vertical);
  connect(found_, &FoundList::PlaceChosen, this, &MainWindow::ShowFound);
  // The graphs at the right, one above the other (two hidden docks in one
  // tab group would still widen the window), and the strings beside the
  // found places: hidden until the Graphs or the View menu shows them.
  AddDock<FlowGraphPanel>();
  docks_.back()->hide();
  AddDock<CallGraphPanel>();
  docks_.back()->hide();
  AddDock<StringsPanel>();
  tabifyDockWidget(foundDock_, docks_.back());
  docks_.back()->hide();
  docks_[2]->raise();
}

bool MainWindow::PushEdit(const ProjectEdit& edit, const QString& text) const { return editor_->Push(edit, text); }

QDockWidget* MainWindow::Dock(DockPanel* panel, const DockPanel::Placement& placement) {
  auto* dock = new QDockWidget(QCoreApplication::translate("DockPanel", placement.title), this);
  dock->setObjectName(placement.dockName);
  dock->setAllowedAreas(placement.allowed);
  dock->setWidget(panel);
  dock->toggleViewAction()->setObjectName(placement.toggleName);
  dock->toggleViewAction()->setText(QCoreApplication::translate("DockPanel", placement.toggleText));
  addDockWidget(placement.area, dock);
  connect(panel, &DockPanel::AddressChosen, this, &MainWindow::GoToAddress);
  connect(panel, &DockPanel::AddressShown, this, [this](std::uint32_t address) {
    if (sync_->ShowAddress(address)) ShowStatus(tr("Address %1").arg(AddressText(address)), 5000);
  });
  panels_.push_back(panel);
  docks_.push_back(dock);
  return dock;
}

void MainWindow::MakeStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("statusBar");
  bar->setSizeGripEnabled(false);
  auto label = [bar](const char* name) {
    auto* l = new QLabel(bar);
    l->setObjectName(name);
    // Cut rather than widen the window (a small window, a large scale).
    l->setMinimumWidth(1);
    bar->addWidget(l);
    return l;
  };
  deviceLabel_ = label("deviceStatus");
  setLabel_ = label("instructionSetStatus");
  countsLabel_ = label("countsStatus");
  loadTimeLabel_ = label("loadTimeStatus");
  checksumLabel_ = label("checksumStatus");
  checksumLabel_->hide();
  progress_ = new QProgressBar(bar);
  progress_->setObjectName("loadProgress");
  progress_->setRange(0, 100);
  progress_->setMaximumWidth(160);
  progress_->hide();
  cancelLoad_ = new QPushButton(tr("Cancel"), bar);
  cancelLoad_->setObjectName("cancelLoad");
  cancelLoad_->hide();
  bar->addPermanentWidget(progress_);
  bar->addPermanentWidget(cancelLoad_);
  progressDelay_ = new QTimer(this);
  progressDelay_->setSingleShot(true);
  progressDelay_->setInterval(kProgressDelayMs);
  connect(progressDelay_, &QTimer::timeout, this, [this] {
    progress_->show();
    cancelLoad_->show();
  });
  connect(cancelLoad_, &QPushButton::clicked, document_, &Document::CancelLoad);
  ShowDevice();
}

// --- view ---

void MainWindow::SetZoom(int steps) {
  zoom_ = std::clamp(steps, -4, 20);
  for (LineView* pane : {hexPane_, wordPane_, listingPane_, sourcePane_}) pane->SetZoom(zoom_);
  QSettings().setValue(kZoomKey, zoom_);
}

void MainWindow::SetGutter() {
  // Six hex digits hold every address below 16 MB, the EEPROM's included.
  const auto& ranges = document_->Map().ranges;
  const bool wide = std::any_of(ranges.begin(), ranges.end(), [](const MemoryRange& r) { return r.end > 0x1000000; });
  gutterDigits_ = act_.showAddresses->isChecked() ? (wide ? 8 : 6) : 0;
  gutterWords_ = act_.showInstructionWords->isChecked();
  // Room for a bookmark's sign after the address.
  const int columns =
      gutterDigits_ + (gutterWords_ ? (gutterDigits_ > 0 ? 2 : 0) + 9 : 0) + (gutterDigits_ > 0 ? 2 : 0);
  for (LineView* pane : {listingPane_, sourcePane_})
    pane->SetGutter(columns > 0
                        ? LineView::GutterText([this, pane](std::size_t line) { return GutterText(*pane, line); })
                        : LineView::GutterText(),
                    columns);
}

// --- recent files and state ---

QStringList MainWindow::RecentFiles() const { return QSettings().value(kRecentKey).toStringList(); }

void MainWindow::AddRecent(const QString& fileName) {
  QStringList files = RecentFiles();
  if (!files.isEmpty() && files.first() == fileName) return;  // as it was: nothing to write
  files.removeAll(fileName);
  files.prepend(fileName);
  while (files.size() > kRecentFiles) files.removeLast();
  QSettings().setValue(kRecentKey, files);
  FillRecentMenu();
}

void MainWindow::FillRecentMenu() {
  recentMenu_->clear();
  const QStringList files = RecentFiles();
  for (const QString& file : files) {
    QAction* a = recentMenu_->addAction(file);
    connect(a, &QAction::triggered, this, [this, file] { OpenRecent(file); });
  }
  recentMenu_->setEnabled(!files.isEmpty() && !document_->IsLoading());
}

void MainWindow::OpenRecent(const QString& fileName) {
  if (!QFileInfo::exists(fileName)) {
    Dialogs::Get().Error(this, kCaption, tr("%1: the file is no longer there").arg(fileName));
    QStringList files = RecentFiles();
    files.removeAll(fileName);
    QSettings().setValue(kRecentKey, files);
    FillRecentMenu();
    return;
  }
  OpenFlow(fileName);
}

void MainWindow::FitToScreen() {
  QScreen* screen = QGuiApplication::screenAt(geometry().center());
  if (!screen) screen = this->screen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  const QSize size = this->size().boundedTo(available.size());
  if (size != this->size()) resize(size);
  QRect frame = geometry();
  if (!available.contains(frame)) {
    frame.moveLeft(std::clamp(frame.left(), available.left(), available.right() - frame.width() + 1));
    frame.moveTop(std::clamp(frame.top(), available.top(), available.bottom() - frame.height() + 1));
    move(frame.topLeft());
  }
}

void MainWindow::RestoreState() {
  QSettings settings;
  if (!restoreGeometry(settings.value(kGeometryKey).toByteArray())) resize(1206, 727);
  FitToScreen();
  restoreState(settings.value(kStateKey).toByteArray());
  outerSplitter_->restoreState(settings.value(kSplitterKey).toByteArray());
  innerSplitter_->restoreState(settings.value(kPanesSplitterKey).toByteArray());
  act_.showHex->setChecked(settings.value(kShowHexKey, true).toBool());
  act_.showWords->setChecked(settings.value(kShowWordsKey, true).toBool());
  act_.showAddresses->setChecked(settings.value(kShowAddressesKey, true).toBool());
  act_.showInstructionWords->setChecked(settings.value(kShowInstructionWordsKey, false).toBool());
  act_.showListing->setChecked(settings.value(kShowListingKey, false).toBool());
  ShowListing(act_.showListing->isChecked());
  hexSide_->setVisible(act_.showHex->isChecked());
  wordPane_->setVisible(act_.showWords->isChecked());
  SetGutter();
  const int zoom = settings.value(kZoomKey, 0).toInt();
  if (zoom != 0) SetZoom(zoom);
  FillRecentMenu();
}

void MainWindow::SaveState() {
  QSettings settings;
  settings.setValue(kGeometryKey, saveGeometry());
  settings.setValue(kStateKey, saveState());
  settings.setValue(kSplitterKey, outerSplitter_->saveState());
  settings.setValue(kPanesSplitterKey, innerSplitter_->saveState());
  settings.setValue(kShowHexKey, act_.showHex->isChecked());
  settings.setValue(kShowWordsKey, act_.showWords->isChecked());
  settings.setValue(kShowListingKey, act_.showListing->isChecked());
  settings.setValue(kZoomKey, zoom_);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!MayDiscardEdits()) {
    event->ignore();
    return;
  }
  document_->CancelLoad();
  SaveState();
  event->accept();
}

// --- help ---

void MainWindow::About() {
  Dialogs::Get().Info(this, tr("About Tolvane"),
                      tr("<h3>Tolvane %1</h3>"
                         "<p>A disassembler for PIC18F firmware: it shows an Intel HEX image as annotated "
                         "gpasm source and as an assembler-style listing, with the SFR, bit and configuration "
                         "names of the device's include file and the reader's own names and comments.</p>"
                         "<p>Licence: Tolvane is free software under the MIT licence.</p>"
                         "<p>Built with Qt %2.</p>")
                          .arg(tolvane::kVersion, qVersion()));
}

void MainWindow::Shortcuts() {
  QString rows;
  QList<QAction*> actions{act_.open,
                          act_.reload,
                          act_.close,
                          act_.save,
                          act_.saveAs,
                          act_.saveListingAs,
                          act_.quit,
                          act_.copy,
                          act_.selectAll,
                          act_.find,
                          act_.findNext,
                          act_.findPrevious,
                          act_.findAll,
                          act_.goTo,
                          act_.back,
                          act_.forward,
                          act_.toggleBookmark,
                          act_.nextBookmark,
                          act_.previousBookmark,
                          act_.showListing,
                          act_.zoomIn,
                          act_.zoomOut,
                          act_.zoomReset};
  actions += editor_->Actions();
  for (QAction* a : actions) {
    if (a->shortcut().isEmpty()) continue;
    rows += QString("<tr><td>%1</td><td>&nbsp;&nbsp;%2</td></tr>")
                .arg(a->shortcut().toString(QKeySequence::NativeText).toHtmlEscaped(),
                     a->text().remove('&').toHtmlEscaped());
  }
  rows += QString("<tr><td>%1</td><td>&nbsp;&nbsp;%2</td></tr>")
              .arg(tr("Ctrl+click, Enter"),
                   tr("Follow a branch, call or jump, or a word of a table of addresses, to its target "
                      "(Shift+Enter breaks the line)"));
  Dialogs::Get().Info(this, tr("Keyboard shortcuts"), "<table>" + rows + "</table>");
}

// --- drag and drop, pane focus ---

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!document_->IsLoading() && !DroppedHexFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (!document_->IsLoading() && !DroppedHexFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QString file = DroppedHexFile(event->mimeData());
  if (file.isEmpty() || document_->IsLoading()) return;
  event->acceptProposedAction();
  // The drop returns first; the open flow with its modal dialog runs after it.
  QMetaObject::invokeMethod(
      this, [this, file] { OpenFlow(file); }, Qt::QueuedConnection);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Once the window's layout has taken the new size.
  QMetaObject::invokeMethod(this, &MainWindow::FitDocks, Qt::QueuedConnection);
}

void MainWindow::FitDocks() {
  if (auto* map = findChild<MemoryMapStrip*>("memoryMap")) map->SetCompact(height() < kSmallHeight);
  // The docks below the panes get at most a third of the window's height,
  // a quarter of a small one (their own smallest height where that is more):
  // at small sizes the code keeps most of the room.
  const int most = height() / (height() < 600 ? 4 : 3);
  QList<QDockWidget*> tall;
  QList<int> sizes;
  for (QDockWidget* dock : docks_) {
    if (dock->isFloating() || !dock->isVisible() || dockWidgetArea(dock) != Qt::BottomDockWidgetArea) continue;
    if (dock->height() <= most) continue;
    tall << dock;
    sizes << std::max(most, dock->minimumSizeHint().height());
  }
  if (!tall.isEmpty()) resizeDocks(tall, sizes, Qt::Vertical);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (auto* pane = qobject_cast<LineView*>(watched)) lastPane_ = pane;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace tolvane::gui
