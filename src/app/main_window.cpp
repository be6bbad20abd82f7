#include "main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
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

#include "device_dialog.h"
#include "dialogs.h"
#include "document.h"
#include "find_bar.h"
#include "highlight.h"
#include "label_list.h"
#include "lineview.h"
#include "memorymap.h"
#include "pane_sync.h"
#include "project_editor.h"
#include "reference_list.h"
#include "version.h"

namespace tolvane::gui {

namespace {

// The widest line a HEX file of 16-byte records has: ":10AAAA00" + 32 + "CC".
constexpr int kHexLineChars = 43;
// The listing pane keeps room for this many characters when the window narrows.
constexpr int kListingMinChars = 48;

// Settings kept between runs.
constexpr const char* kGeometryKey = "Window/geometry";
constexpr const char* kStateKey = "Window/state";  // tool bar and docks
constexpr const char* kSplitterKey = "Window/splitter";
constexpr const char* kPanesSplitterKey = "Window/panesSplitter";
constexpr const char* kShowHexKey = "View/showHex";
constexpr const char* kShowWordsKey = "View/showWords";
constexpr const char* kShowSourceKey = "View/showSource";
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
  setAcceptDrops(true);

  MakeActions();
  MakePanes();
  MakeDocks();
  MakeMenus();
  MakeToolBar();
  MakeStatusBar();

  connect(document_, &Document::LoadStarted, this, &MainWindow::LoadStarted);
  connect(document_, &Document::Loaded, this, &MainWindow::Loaded);
  connect(document_, &Document::LoadFailed, this, &MainWindow::LoadFailed);
  connect(document_, &Document::LoadCancelled, this, &MainWindow::LoadCancelled);
  connect(document_, &Document::LoadProgress, progress_, &QProgressBar::setValue);
  connect(document_, &Document::AnalysisChanged, this, [this] {
    FillSource();
    TellCaret(true);
  });
  connect(document_, &Document::Renamed, this, [this] {
    if (act_.showSource->isChecked()) sourcePane_->Rewritten(document_->SourceIndex());
    TellCaret(true);
  });
  connect(navigator_, &Navigator::Moved, this, &MainWindow::ShowLocation);
  connect(navigator_, &Navigator::HistoryChanged, this, [this] {
    act_.back->setEnabled(navigator_->CanGoBack());
    act_.forward->setEnabled(navigator_->CanGoForward());
  });
  act_.back->setEnabled(false);
  act_.forward->setEnabled(false);
  // After the window's own handling of a load, so that its questions come last.
  editor_ = new ProjectEditor(*document_, *listingPane_, *sync_, *this);
  editor_->AddTo(*menuBar()->findChild<QMenu*>("editMenu"));

  // The device dialog lives as long as the window and keeps its state.
  deviceDialog_ = new DeviceDialog(this);
  RestoreState();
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
  QStyle* s = style();
  act_.open = on(MakeAction("open", "&Open...", QKeySequence::Open), [this] { OpenFlow(QString()); });
  act_.open->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
  act_.saveListing = on(MakeAction("saveListing", "&Save listing", QKeySequence::Save), [this] { SaveListing(); });
  act_.saveListing->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
  act_.saveListingAs = on(MakeAction("saveListingAs", "Save listing &as...", {}), [this] { SaveListingAs(); });
  act_.saveSource = on(MakeAction("saveSource", "Save as s&ource...",
                                  StandardKey(QKeySequence::SaveAs, Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
                       [this] { SaveSource(); });
  act_.quit =
      on(MakeAction("quit", "&Quit", StandardKey(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q)), [this] { close(); });
  act_.copy = on(MakeAction("copy", "&Copy", QKeySequence::Copy), [this] { FindTarget()->Copy(); });
  act_.selectAll =
      on(MakeAction("selectAll", "Select &All", QKeySequence::SelectAll), [this] { FindTarget()->SelectAll(); });
  act_.find = on(MakeAction("find", "&Find...", QKeySequence::Find), [this] { OpenFindBar(); });
  act_.findNext = on(MakeAction("findNext", "Find &Next", QKeySequence::FindNext), [this] { FindNext(false); });
  act_.findPrevious =
      on(MakeAction("findPrevious", "Find Pre&vious", QKeySequence::FindPrevious), [this] { FindNext(true); });
  act_.goTo = on(MakeAction("goTo", "&Go to address or label...", QKeySequence(Qt::CTRL | Qt::Key_G)),
                 [this] { GoToDialog(); });
  act_.follow = on(MakeAction("follow", "&Follow the reference", {}), [this] { Follow(CodePane()->Caret().line); });
  act_.back = on(MakeAction("back", "&Back", QKeySequence::Back), [this] { Back(); });
  act_.back->setIcon(s->standardIcon(QStyle::SP_ArrowBack));
  act_.forward = on(MakeAction("forward", "For&ward", QKeySequence::Forward), [this] { Forward(); });
  act_.forward->setIcon(s->standardIcon(QStyle::SP_ArrowForward));
  act_.zoomIn = on(MakeAction("zoomIn", "Zoom &in", QKeySequence::ZoomIn), [this] { SetZoom(zoom_ + 1); });
  act_.zoomOut = on(MakeAction("zoomOut", "Zoom &out", QKeySequence::ZoomOut), [this] { SetZoom(zoom_ - 1); });
  act_.zoomReset =
      on(MakeAction("zoomReset", "&Normal size", QKeySequence(Qt::CTRL | Qt::Key_0)), [this] { SetZoom(0); });
  act_.showHex = on(MakeAction("showHex", "&HEX pane", {}), [this](bool shown) { hexSide_->setVisible(shown); });
  act_.showWords = on(MakeAction("showWords", "&Word pane", {}), [this](bool shown) { wordPane_->setVisible(shown); });
  act_.showSource = on(MakeAction("showSource", "&Source in place of the listing", QKeySequence(Qt::CTRL | Qt::Key_U)),
                       [this](bool shown) { ShowSource(shown); });
  act_.showSource->setCheckable(true);
  act_.showAddresses = on(MakeAction("showAddresses", "&Addresses beside the listing", {}), [this](bool shown) {
    SetGutter();
    QSettings().setValue(kShowAddressesKey, shown);
  });
  act_.showInstructionWords =
      on(MakeAction("showInstructionWords", "Instruction w&ords beside the listing", {}), [this](bool shown) {
        SetGutter();
        QSettings().setValue(kShowInstructionWordsKey, shown);
      });
  for (QAction* a : {act_.showHex, act_.showWords, act_.showAddresses, act_.showInstructionWords}) {
    a->setCheckable(true);
    a->setChecked(a != act_.showInstructionWords);
  }
  auto* sets = new QActionGroup(this);
  act_.setAuto = on(MakeAction("setAuto", "As the project or the image's &XINST bit says", {}),
                    [this] { SetInstructionSet(InstructionSetChoice::kAuto); });
  act_.setStandard =
      on(MakeAction("setStandard", "&Standard", {}), [this] { SetInstructionSet(InstructionSetChoice::kStandard); });
  act_.setExtended =
      on(MakeAction("setExtended", "&Extended", {}), [this] { SetInstructionSet(InstructionSetChoice::kExtended); });
  for (QAction* a : {act_.setAuto, act_.setStandard, act_.setExtended}) {
    a->setCheckable(true);
    sets->addAction(a);
  }
  act_.setAuto->setChecked(true);
  act_.about = on(MakeAction("about", "&About Tolvane", {}), [this] { About(); });
  act_.shortcuts =
      on(MakeAction("shortcuts", "&Keyboard shortcuts", QKeySequence::HelpContents), [this] { Shortcuts(); });
}

void MainWindow::MakeMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("menuBar");
  QMenu* file = bar->addMenu("&File");
  file->addAction(act_.open);
  recentMenu_ = file->addMenu("Open &Recent");
  recentMenu_->setObjectName("recentMenu");
  file->addSeparator();
  file->addAction(act_.saveListing);
  file->addAction(act_.saveListingAs);
  file->addAction(act_.saveSource);
  file->addSeparator();
  file->addAction(act_.quit);
  QMenu* edit = bar->addMenu("&Edit");
  edit->setObjectName("editMenu");
  edit->addAction(act_.copy);
  edit->addAction(act_.selectAll);
  edit->addSeparator();
  edit->addAction(act_.find);
  edit->addAction(act_.findNext);
  edit->addAction(act_.findPrevious);
  QMenu* go = bar->addMenu("&Go");
  go->addAction(act_.goTo);
  go->addAction(act_.follow);
  go->addAction(act_.back);
  go->addAction(act_.forward);
  QMenu* view = bar->addMenu("&View");
  view->addAction(act_.zoomIn);
  view->addAction(act_.zoomOut);
  view->addAction(act_.zoomReset);
  view->addSeparator();
  view->addAction(act_.showSource);
  view->addSeparator();
  view->addAction(act_.showHex);
  view->addAction(act_.showWords);
  for (QDockWidget* dock : docks_) view->addAction(dock->toggleViewAction());
  view->addAction(act_.showAddresses);
  view->addAction(act_.showInstructionWords);
  view->addSeparator();
  QMenu* sets = view->addMenu("&Instruction set");
  sets->setObjectName("instructionSetMenu");
  sets->addAction(act_.setAuto);
  sets->addAction(act_.setStandard);
  sets->addAction(act_.setExtended);
  QMenu* help = bar->addMenu("&Help");
  help->addAction(act_.shortcuts);
  help->addAction(act_.about);
}

void MainWindow::MakeToolBar() {
  QToolBar* tools = addToolBar("File");
  tools->setObjectName("fileToolBar");
  tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tools->setMovable(false);
  tools->addAction(act_.open);
  tools->addAction(act_.saveListing);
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
  listingPane_ = MakeCodePane("listingPane");
  sourcePane_ = MakeCodePane("sourcePane");
  sourcePane_->SetReadOnly(true);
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
  connect(findBar_, &FindBar::Closed, this, [this] { FindTarget()->setFocus(Qt::OtherFocusReason); });

  sync_ = new PaneSync(*document_, *hexPane_, *wordPane_, *listingPane_, document_->Listing(), this);
  connect(listingPane_, &LineView::ModificationChanged, this, &QWidget::setWindowModified);
  lastPane_ = listingPane_;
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
  // Routines and labels, and the references of the caret's line, side by
  // side below the panes.
  AddDock<LabelList>();
  AddDock<ReferenceList>();
  splitDockWidget(docks_[1], docks_[2], Qt::Horizontal);
  resizeDocks({docks_[1]}, {170}, Qt::Vertical);
}

QDockWidget* MainWindow::Dock(DockPanel* panel, const DockPanel::Placement& placement) {
  auto* dock = new QDockWidget(placement.title, this);
  dock->setObjectName(placement.dockName);
  dock->setAllowedAreas(placement.allowed);
  dock->setWidget(panel);
  dock->toggleViewAction()->setObjectName(placement.toggleName);
  dock->toggleViewAction()->setText(placement.toggleText);
  addDockWidget(placement.area, dock);
  connect(panel, &DockPanel::AddressChosen, this, &MainWindow::GoToAddress);
  connect(panel, &DockPanel::AddressShown, this, [this](std::uint32_t address) {
    if (sync_->ShowAddress(address)) ShowStatus("Address " + AddressText(address), 5000);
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
    bar->addWidget(l);
    return l;
  };
  deviceLabel_ = label("deviceStatus");
  countsLabel_ = label("countsStatus");
  loadTimeLabel_ = label("loadTimeStatus");
  checksumLabel_ = label("checksumStatus");
  checksumLabel_->hide();
  progress_ = new QProgressBar(bar);
  progress_->setObjectName("loadProgress");
  progress_->setRange(0, 100);
  progress_->setMaximumWidth(160);
  progress_->hide();
  cancelLoad_ = new QPushButton("Cancel", bar);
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
  const int columns = gutterDigits_ + (gutterWords_ ? (gutterDigits_ > 0 ? 2 : 0) + 9 : 0);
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
    Dialogs::Get().Error(this, kCaption, fileName + ": the file is no longer there");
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
  act_.showSource->setChecked(settings.value(kShowSourceKey, false).toBool());
  ShowSource(act_.showSource->isChecked());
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
  settings.setValue(kShowSourceKey, act_.showSource->isChecked());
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
  Dialogs::Get().Info(this, "About Tolvane",
                      QString("<h3>Tolvane %1</h3>"
                              "<p>A disassembler for PIC18F firmware: it lists an Intel HEX image as "
                              "assembler-style instructions, with the SFR, bit and configuration names "
                              "of the device's include file.</p>"
                              "<p>Licence: Tolvane is free software under the MIT licence.</p>"
                              "<p>Built with Qt %2.</p>")
                          .arg(tolvane::kVersion, qVersion()));
}

void MainWindow::Shortcuts() {
  QString rows;
  QList<QAction*> actions{act_.open,         act_.saveListing, act_.saveSource, act_.quit,
                          act_.copy,         act_.selectAll,   act_.find,       act_.findNext,
                          act_.findPrevious, act_.goTo,        act_.back,       act_.forward,
                          act_.showSource,   act_.zoomIn,      act_.zoomOut,    act_.zoomReset};
  actions += editor_->Actions();
  for (QAction* a : actions) {
    if (a->shortcut().isEmpty()) continue;
    rows += QString("<tr><td>%1</td><td>&nbsp;&nbsp;%2</td></tr>")
                .arg(a->shortcut().toString(QKeySequence::NativeText).toHtmlEscaped(),
                     a->text().remove('&').toHtmlEscaped());
  }
  rows +=
      "<tr><td>Ctrl+click, Enter</td><td>&nbsp;&nbsp;Follow a branch, call or jump, or a word of a table of "
      "addresses, to its target (Shift+Enter breaks the line)</td></tr>";
  Dialogs::Get().Info(this, "Keyboard shortcuts", "<table>" + rows + "</table>");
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

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (auto* pane = qobject_cast<LineView*>(watched)) lastPane_ = pane;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace tolvane::gui
