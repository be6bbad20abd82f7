#include "umain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

#include "convert/errors.h"
#include "convert/textfile.h"
#include "device/discovery.h"
#include "dialogs.h"
#include "highlight.h"
#include "lineview.h"
#include "listing/memory_map.h"
#include "listing/summary.h"
#include "listing_lookup.h"
#include "memorymap.h"
#include "udevice.h"
#include "version.h"

namespace tolvane::gui {

// One load, run on a thread of its own. The thread works on `dis` alone; the
// window takes the result over when the thread has ended.
struct LoadJob {
  QString fileName;
  Disassembler dis;
  Disassembler::FileLists old;  // the lists of the file shown before, freed by the thread
  PaneIndex hex, words, out;
  ListingSummary summary;
  tolvane::MemoryMap map;
  std::vector<std::int32_t> wordOfLine;
  std::vector<std::uint32_t> linesWithWord;
  QString checksumNote;
  std::exception_ptr error;
  std::atomic<int> stage{0};  // 0 reading, 1 listing, 2 preparing the panes
  std::atomic<bool> cancelled{false};
  QElapsedTimer clock;
  std::thread thread;
};

namespace {

constexpr const char* kCaption = "18F Tolvane";
// The widest line a HEX file of 16-byte records has: ":10AAAA00" + 32 + "CC".
constexpr int kHexLineChars = 43;
// The listing pane keeps room for this many characters when the window narrows.
constexpr int kListingMinChars = 48;

// Settings kept between runs.
constexpr const char* kGeometryKey = "Window/geometry";
constexpr const char* kSplitterKey = "Window/splitter";
constexpr const char* kPanesSplitterKey = "Window/panesSplitter";
constexpr const char* kShowHexKey = "View/showHex";
constexpr const char* kShowWordsKey = "View/showWords";
constexpr const char* kShowMapKey = "View/showMap";
constexpr const char* kZoomKey = "View/zoom";
constexpr const char* kLastFolderKey = "Files/lastFolder";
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
  if (installed.contains("Courier New") && EvenAscii(QFont("Courier New", points)))
    return QFont("Courier New", points);
  if (EvenAscii(fixed)) return fixed;
  for (const char* family : {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "Noto Mono"}) {
    if (installed.contains(family) && EvenAscii(QFont(family, points))) return QFont(family, points);
  }
  fixed.setStyleHint(QFont::TypeWriter);
  return fixed;
}

// The file is listed as far as it is sound; what was wrong with its lines is
// pointed out beside its name: how many, and the first few.
QString WarningNote(const std::vector<HexWarning>& warnings) {
  constexpr std::size_t kShown = 3;
  if (warnings.empty()) return {};
  QString note = QString("    warning: %1 line(s) with a problem").arg(warnings.size());
  for (std::size_t i = 0; i < warnings.size() && i < kShown; ++i)
    note += QString("; line %1: %2").arg(warnings[i].line).arg(QString::fromStdString(warnings[i].Message()));
  if (warnings.size() > kShown) note += "; ...";
  return note;
}

LineView* MakePane(QWidget* parent, const char* name, int points) {
  auto* pane = new LineView(parent);
  pane->setObjectName(name);
  pane->setFont(PaneFont(points));
  return pane;
}

std::filesystem::path ToPath(const QString& fileName) {
  return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

QString FromPath(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QString FromBytes(const std::string& text) { return QFile::decodeName(QByteArray::fromStdString(text)); }

// The first local file among the dropped ones whose extension is .hex in any case.
QString DroppedHexFile(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    const QString file = url.toLocalFile();
    if (QFileInfo(file).suffix().compare("hex", Qt::CaseInsensitive) == 0) return file;
  }
  return {};
}

// The platform's key for a command, or `otherwise` where its theme has none.
QKeySequence StandardKey(QKeySequence::StandardKey key, QKeyCombination otherwise) {
  const QKeySequence standard(key);
  return standard.isEmpty() ? QKeySequence(otherwise) : standard;
}

void RunLoad(LoadJob& job) {
  job.old = {};
  try {
    auto lines = ReadTextLines(ToPath(job.fileName));
    if (job.cancelled) return;
    job.stage = 1;
    job.dis.LoadHexLines(std::move(lines));
    job.checksumNote = WarningNote(job.dis.warnings());
    if (job.cancelled) return;
    job.stage = 2;
    const Disassembler& dis = job.dis;
    job.hex = PaneIndex::Of(dis.hexLines());
    job.words = PaneIndex::Of(dis.words().items);
    job.out = PaneIndex::Of(dis.listing());
    job.summary = dis.summary();
    job.map = dis.memoryMap();
    job.wordOfLine.reserve(dis.lineTable().size());
    for (const ListingLineRef& ref : dis.lineTable()) job.wordOfLine.push_back(ref.item);
    for (std::size_t i = 0; i < job.wordOfLine.size(); ++i)
      if (job.wordOfLine[i] >= 0) job.linesWithWord.push_back(static_cast<std::uint32_t>(i));
  } catch (...) {
    job.error = std::current_exception();
    // What was read is shown; the word list and the listing of a load that
    // failed are not.
    job.hex = PaneIndex::Of(job.dis.hexLines());
  }
}

// A hex address as typed: 0x4C, $004C or 4C.
std::optional<long long> ParseAddress(QString text) {
  text = text.trimmed();
  if (text.startsWith("0x", Qt::CaseInsensitive))
    text = text.mid(2);
  else if (text.startsWith('$'))
    text = text.mid(1);
  static const QRegularExpression hex("^[0-9A-Fa-f]{1,8}$");
  if (!hex.match(text).hasMatch()) return std::nullopt;
  return text.toLongLong(nullptr, 16);
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setObjectName("Form1");
  setWindowTitle(QString(kCaption) + "[*]");
  setAcceptDrops(true);

  MakeActions();
  MakeMenus();

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(33);
  btnOpen = new QPushButton("Open...", Panel1);
  btnOpen->setObjectName("btnOpen");
  btnOpen->setFixedSize(75, 25);
  btnSave = new QPushButton("Save...", Panel1);
  btnSave->setObjectName("btnSave");
  btnSave->setFixedSize(75, 25);
  Label1 = new QLabel(Panel1);
  Label1->setObjectName("Label1");
  Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long file name is cut at the window's edge rather than widening it.
  Label1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* top = new QHBoxLayout(Panel1);
  top->setContentsMargins(8, 4, 8, 4);
  top->setSpacing(8);
  top->addWidget(btnOpen);
  top->addWidget(btnSave);
  top->addSpacing(8);
  top->addWidget(Label1, 1);

  Panel2 = new QWidget(this);
  Panel2->setObjectName("Panel2");
  Splitter2 = new QSplitter(Qt::Horizontal, Panel2);
  Splitter2->setObjectName("Splitter2");
  Splitter2->setChildrenCollapsible(false);

  Panel3 = new QWidget(Splitter2);
  Panel3->setObjectName("Panel3");
  meHex = MakePane(Panel3, "meHex", 9);
  meHex->SetReadOnly(true);
  meHex->setEnabled(false);
  auto* left = new QVBoxLayout(Panel3);
  left->setContentsMargins(0, 0, 0, 0);
  left->addWidget(meHex);

  Panel4 = new QWidget(Splitter2);
  Panel4->setObjectName("Panel4");
  auto* panes = new QSplitter(Qt::Horizontal, Panel4);
  panes->setObjectName("SplitterPanes");
  panes->setChildrenCollapsible(false);
  meOut = MakePane(panes, "meOut", 9);
  meWords = MakePane(panes, "meWords", 8);
  meWords->SetReadOnly(true);
  panes->addWidget(meOut);
  panes->addWidget(meWords);
  panes->setStretchFactor(0, 1);
  panes->setStretchFactor(1, 0);
  panes->setSizes({600, 224});
  MemoryMap = new MemoryMapStrip(Panel4);
  auto* right = new QVBoxLayout(Panel4);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(2);
  right->addWidget(MemoryMap);
  right->addWidget(panes, 1);
  connect(MemoryMap, &MemoryMapStrip::AddressClicked, this, &TForm1::ShowAddress);

  highlighter_ = std::make_unique<ListingHighlighter>();
  meOut->SetPainter([this](std::size_t line, std::string_view text, const QPalette& palette) {
    return highlighter_->Spans(line, text, palette);
  });
  // The listing keeps its room when the window narrows; the other panes give
  // way first.
  const qreal charWidth = QFontMetricsF(meOut->font()).horizontalAdvance(QLatin1Char('0'));
  meOut->setMinimumWidth(static_cast<int>(kListingMinChars * charWidth));
  meHex->setMinimumWidth(80);
  meWords->setMinimumWidth(80);

  Splitter2->addWidget(Panel3);
  Splitter2->addWidget(Panel4);
  Splitter2->setStretchFactor(0, 0);
  Splitter2->setStretchFactor(1, 1);
  // The HEX pane is 328 pixels wide, or as wide as a full HEX line needs in the
  // font at hand, whichever is more.
  const int hexNeeds =
      static_cast<int>(kHexLineChars * QFontMetricsF(meHex->font()).horizontalAdvance(QLatin1Char('0'))) +
      2 * meHex->frameWidth() + 8 + meHex->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
  const int hexWidth = std::max(328, hexNeeds);
  Splitter2->setSizes({hexWidth, 1206 - hexWidth});
  auto* middle = new QVBoxLayout(Panel2);
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  middle->addWidget(Splitter2, 1);

  MakeFindBar();
  middle->addWidget(FindBar);
  MakeStatusBar();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(MenuBar);
  layout->addWidget(Panel1);
  layout->addWidget(Panel2, 1);
  layout->addWidget(StatusBar);

  connect(btnOpen, &QPushButton::clicked, actOpen, &QAction::trigger);
  connect(btnSave, &QPushButton::clicked, actSave, &QAction::trigger);

  meOut->SetActivatable([this](std::size_t line) { return TargetOf(line).has_value(); });
  meOut->SetToolTipper([this](std::size_t line) { return ReferenceTip(line); });
  connect(meOut, &LineView::LineActivated, this, [this](std::size_t line) { Follow(line); });
  connect(meWords, &LineView::CaretLineChanged, this, &TForm1::SyncFromWords);
  connect(meHex, &LineView::CaretLineChanged, this, &TForm1::SyncFromHex);
  connect(meOut, &LineView::CaretLineChanged, this, &TForm1::SyncFromListing);
  lastPane_ = meOut;
  for (LineView* pane : {meHex, meWords, meOut}) pane->installEventFilter(this);
  connect(meOut, &LineView::ModificationChanged, this, &QWidget::setWindowModified);

  // The device dialog is created after the window's own state, and lives as
  // long as the window.
  fDevice = new TfDevice(this);

  RestoreState();
}

TForm1::~TForm1() {
  if (job_) abandoned_.push_back(job_);
  for (const auto& job : abandoned_) {
    job->cancelled = true;
    if (job->thread.joinable()) job->thread.join();
  }
}

void TForm1::MakeActions() {
  auto make = [this](const char* name, const QString& text, const QKeySequence& key,
                     auto slot) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    if (!key.isEmpty()) action->setShortcut(key);
    connect(action, &QAction::triggered, this, slot);
    addAction(action);
    return action;
  };
  actOpen = make("actOpen", "&Open...", QKeySequence::Open, [this] { btnOpenClick(); });
  actSave = make("actSave", "&Save listing", QKeySequence::Save, [this] { btnSaveClick(); });
  actSaveAsSource = make("actSaveAsSource", "Save as s&ource...",
                         StandardKey(QKeySequence::SaveAs, Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                         [this] { SaveAsSource(); });
  actQuit = make("actQuit", "&Quit", StandardKey(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q), [this] { close(); });
  actCopy = make("actCopy", "&Copy", QKeySequence::Copy, [this] { FindTarget()->Copy(); });
  actSelectAll = make("actSelectAll", "Select &All", QKeySequence::SelectAll,
                      [this] { FindTarget()->SelectAll(); });
  actFind = make("actFind", "&Find...", QKeySequence::Find, [this] { ShowFindBar(); });
  actFindNext = make("actFindNext", "Find &Next", QKeySequence::FindNext, [this] { FindNext(false); });
  actFindPrevious = make("actFindPrevious", "Find Pre&vious", QKeySequence::FindPrevious,
                         [this] { FindNext(true); });
  actGoTo = make("actGoTo", "&Go to address or label...", QKeySequence(Qt::CTRL | Qt::Key_G),
                 [this] { GoToDialog(); });
  actBack = make("actBack", "&Back", QKeySequence::Back, [this] { Back(); });
  actForward = make("actForward", "For&ward", QKeySequence::Forward, [this] { Forward(); });
  actZoomIn = make("actZoomIn", "Zoom &in", QKeySequence::ZoomIn, [this] { SetZoom(zoom_ + 1); });
  actZoomOut = make("actZoomOut", "Zoom &out", QKeySequence::ZoomOut, [this] { SetZoom(zoom_ - 1); });
  actZoomReset = make("actZoomReset", "&Normal size", QKeySequence(Qt::CTRL | Qt::Key_0),
                      [this] { SetZoom(0); });
  actShowHex = make("actShowHex", "&HEX pane", {}, [this](bool on) { Panel3->setVisible(on); });
  actShowWords = make("actShowWords", "&Word pane", {}, [this](bool on) { meWords->setVisible(on); });
  actShowMap = make("actShowMap", "&Memory map", {}, [this](bool on) { MemoryMap->setVisible(on); });
  for (QAction* a : {actShowHex, actShowWords, actShowMap}) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  auto* sets = new QActionGroup(this);
  actSetAuto = make("actSetAuto", "As the image's &XINST bit says", {},
                    [this] { SetInstructionSet(InstructionSetChoice::kAuto); });
  actSetStandard = make("actSetStandard", "&Standard", {},
                        [this] { SetInstructionSet(InstructionSetChoice::kStandard); });
  actSetExtended = make("actSetExtended", "&Extended", {},
                        [this] { SetInstructionSet(InstructionSetChoice::kExtended); });
  for (QAction* a : {actSetAuto, actSetStandard, actSetExtended}) {
    a->setCheckable(true);
    sets->addAction(a);
  }
  actSetAuto->setChecked(true);
  actAbout = make("actAbout", "&About Tolvane", {}, [this] { About(); });
  actShortcuts = make("actShortcuts", "&Keyboard shortcuts", QKeySequence::HelpContents,
                      [this] { Shortcuts(); });
}

void TForm1::MakeMenus() {
  MenuBar = new QMenuBar(this);
  MenuBar->setObjectName("MenuBar");
  QMenu* file = MenuBar->addMenu("&File");
  file->addAction(actOpen);
  mnRecent = file->addMenu("Open &Recent");
  mnRecent->setObjectName("mnRecent");
  file->addAction(actSave);
  file->addAction(actSaveAsSource);
  file->addSeparator();
  file->addAction(actQuit);
  QMenu* edit = MenuBar->addMenu("&Edit");
  edit->addAction(actCopy);
  edit->addAction(actSelectAll);
  edit->addSeparator();
  edit->addAction(actFind);
  edit->addAction(actFindNext);
  edit->addAction(actFindPrevious);
  edit->addAction(actGoTo);
  edit->addAction(actBack);
  edit->addAction(actForward);
  QMenu* view = MenuBar->addMenu("&View");
  view->addAction(actZoomIn);
  view->addAction(actZoomOut);
  view->addAction(actZoomReset);
  view->addSeparator();
  view->addAction(actShowHex);
  view->addAction(actShowWords);
  view->addAction(actShowMap);
  view->addSeparator();
  QMenu* sets = view->addMenu("&Instruction set");
  sets->setObjectName("mnInstructionSet");
  sets->addAction(actSetAuto);
  sets->addAction(actSetStandard);
  sets->addAction(actSetExtended);
  QMenu* help = MenuBar->addMenu("&Help");
  help->addAction(actShortcuts);
  help->addAction(actAbout);
}

void TForm1::MakeFindBar() {
  FindBar = new QWidget(Panel2);
  FindBar->setObjectName("FindBar");
  auto* label = new QLabel("Find:", FindBar);
  edFind = new QLineEdit(FindBar);
  edFind->setObjectName("edFind");
  edFind->setClearButtonEnabled(true);
  edFind->setAcceptDrops(false);
  edFind->installEventFilter(this);
  label->setBuddy(edFind);
  auto* previous = new QPushButton("Previous", FindBar);
  auto* next = new QPushButton("Next", FindBar);
  for (QPushButton* b : {previous, next}) b->setAutoDefault(false);
  cbMatchCase = new QCheckBox("Match case", FindBar);
  cbMatchCase->setObjectName("cbMatchCase");
  lblFind = new QLabel(FindBar);
  lblFind->setObjectName("lblFind");
  auto* close = new QToolButton(FindBar);
  close->setText(QString::fromUtf8("\u2715"));
  close->setToolTip("Close the find bar (Esc)");
  close->setAutoRaise(true);
  auto* row = new QHBoxLayout(FindBar);
  row->setContentsMargins(8, 2, 8, 2);
  row->addWidget(label);
  row->addWidget(edFind, 1);
  row->addWidget(previous);
  row->addWidget(next);
  row->addWidget(cbMatchCase);
  row->addWidget(lblFind, 1);
  row->addWidget(close);
  connect(previous, &QPushButton::clicked, this, [this] { FindNext(true); });
  connect(next, &QPushButton::clicked, this, [this] { FindNext(false); });
  connect(close, &QToolButton::clicked, FindBar, &QWidget::hide);
  FindBar->hide();
}

void TForm1::MakeStatusBar() {
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  lblDevice = new QLabel(StatusBar);
  lblCounts = new QLabel(StatusBar);
  lblLoadTime = new QLabel(StatusBar);
  lblChecksums = new QLabel(StatusBar);
  lblChecksums->setObjectName("lblChecksums");
  lblChecksums->hide();
  pbLoad = new QProgressBar(StatusBar);
  pbLoad->setObjectName("pbLoad");
  pbLoad->setRange(0, 100);
  pbLoad->setMaximumWidth(160);
  pbLoad->hide();
  btnCancel = new QPushButton("Cancel", StatusBar);
  btnCancel->setObjectName("btnCancel");
  btnCancel->hide();
  StatusBar->addWidget(lblDevice);
  StatusBar->addWidget(lblCounts);
  StatusBar->addWidget(lblLoadTime);
  StatusBar->addWidget(lblChecksums);
  StatusBar->addPermanentWidget(pbLoad);
  StatusBar->addPermanentWidget(btnCancel);
  connect(btnCancel, &QPushButton::clicked, this, [this] { CancelLoad(); });
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(50);
  connect(progressTimer_, &QTimer::timeout, this, [this] {
    if (!job_) return;
    static constexpr int kStageStart[] = {5, 30, 90};
    pbLoad->setValue(kStageStart[std::clamp(job_->stage.load(), 0, 2)]);
  });
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!firstShow_) return;
  firstShow_ = false;
  // The first showing starts the open flow. It runs once the window is on the
  // screen, so that the dialogs have a visible window to sit over.
  if (!startFile_.isEmpty() || openFileName_.isEmpty())
    QMetaObject::invokeMethod(this, [this] { StartUp(); }, Qt::QueuedConnection);
}

void TForm1::StartUp() {
  startUpRunning_ = true;
  if (!startFile_.isEmpty())
    OpenFlow(startFile_);
  else
    btnOpenClick();
  // A load that was started reports the end of the start-up when it ends.
  if (!IsLoading()) {
    startUpRunning_ = false;
    emit StartUpFinished();
  }
}

void TForm1::btnOpenClick() {
  if (IsLoading()) return;
  OpenFlow(QString());
}

bool TForm1::MayDiscardEdits() {
  if (!meOut->IsModified()) return true;
  switch (Dialogs::Get().AskUnsaved(this, kCaption,
                                    "The listing has been edited. Save the edits before they are lost?")) {
    case Dialogs::Unsaved::Save:
      btnSaveClick();
      return !meOut->IsModified();
    case Dialogs::Unsaved::Discard:
      return true;
    case Dialogs::Unsaved::Cancel:
      break;
  }
  return false;
}

void TForm1::ChooseDevice() {
  DeviceChoice choice;
  if (hasStartDevice_) {
    hasStartDevice_ = false;
    choice = {fDevice->MpasmDir(), QFile::encodeName(startDevice_).toStdString()};
  } else {
    fDevice->SetChoice({dis_.includeFolder(), dis_.deviceName()});
    Dialogs::Get().Exec(*fDevice);
    choice = fDevice->Choice();
  }
  dis_.SelectDevice(choice.includeFolder, choice.device);
  if (dis_.deviceSelected()) QSettings().setValue(TfDevice::kLastDeviceKey, FromBytes(dis_.deviceName()));
}

void TForm1::OpenFlow(const QString& knownFile) {
  if (IsLoading() || !MayDiscardEdits()) return;
  try {
    ChooseDevice();
  } catch (const std::exception& e) {
    ShowError(FromPath(IncFilePath(dis_.includeFolder(), dis_.deviceName())), e);
    return;
  }
  ShowCounts();

  QString fileName = knownFile;
  if (fileName.isEmpty()) {
    QString start = openFileName_;
    if (start.isEmpty()) {
      const QString folder = QSettings().value(kLastFolderKey).toString();
      if (!folder.isEmpty()) start = folder + '/';
    }
    fileName = Dialogs::Get().OpenFileName(this, "Open", start, kHexFilter, kHexSuffix);
    if (fileName.isEmpty()) return;
  }
  openFileName_ = fileName;
  QSettings().setValue(kLastFolderKey, QFileInfo(fileName).absolutePath());
  StartLoad(fileName);
}

void TForm1::StartLoad(const QString& fileName) {
  if (job_) return;
  auto job = std::make_shared<LoadJob>();
  job->fileName = fileName;
  job->clock.start();
  // As the load starts, the panes and the lists of the file on view go: the
  // thread frees the lists, and works on a copy of the device state.
  meHex->Clear();
  meWords->Clear();
  meOut->Clear();
  MemoryMap->SetMap({});
  highlighter_->SetHeaderLines(0);
  job->old = dis_.TakeLists();
  job->dis = dis_;
  lblCounts->clear();
  lblLoadTime->clear();

  job_ = job;
  SetBusy(true);
  StatusBar->clearMessage();
  job->thread = std::thread([this, job] {
    RunLoad(*job);
    QMetaObject::invokeMethod(this, [this, job] { LoadDone(job); }, Qt::QueuedConnection);
  });
}

void TForm1::CancelLoad() {
  if (!job_) return;
  job_->cancelled = true;
  abandoned_.push_back(job_);
  job_.reset();
  SetBusy(false);
  // The panes were emptied when the load started.
  Label1->clear();
  setWindowTitle(QString(kCaption) + "[*]");
  StatusBar->showMessage("Loading cancelled", 5000);
  emit LoadFinished(false);
  if (startUpRunning_) {
    startUpRunning_ = false;
    emit StartUpFinished();
  }
}

void TForm1::LoadDone(const std::shared_ptr<LoadJob>& job) {
  if (job->thread.joinable()) job->thread.join();
  if (job != job_) {  // a cancelled load: its result goes
    std::erase(abandoned_, job);
    return;
  }
  job_.reset();
  SetBusy(false);
  bool shown = false;
  if (job->error) {
    // The HEX lines that were read stay on view; the rest of the load goes.
    dis_ = std::move(job->dis);
    dis_.DropDecoded();
    meHex->setEnabled(true);
    meHex->SetItems(&dis_.hexLines(), std::move(job->hex));
    meWords->Clear();
    meOut->Clear();
    highlighter_->SetHeaderLines(0);
    lblCounts->clear();
    lblLoadTime->clear();
    try {
      std::rethrow_exception(job->error);
    } catch (const std::exception& e) {
      ShowError(job->fileName, e);
    }
  } else {
    dis_ = std::move(job->dis);
    meHex->setEnabled(true);
    meHex->SetItems(&dis_.hexLines(), std::move(job->hex));
    meWords->SetItems(&dis_.words().items, std::move(job->words));
    meOut->SetItems(&dis_.listing(), std::move(job->out));
    back_.clear();
    forward_.clear();
    wordOfLine_ = std::move(job->wordOfLine);
    linesWithWord_ = std::move(job->linesWithWord);
    MemoryMap->SetMap(std::move(job->map));
    highlighter_->SetHeaderLines(ListingHighlighter::HeaderLines(*meOut));
    Label1->setText(job->fileName + job->checksumNote);
    SetChecksumWarnings(job->checksumNote.trimmed());
    setWindowTitle(QFileInfo(job->fileName).fileName() + "[*] - " + kCaption);
    AddRecent(job->fileName);
    const ListingSummary& s = job->summary;
    lblCounts->setText(QString("%1 words, %2 instructions, %3 labels, %4 warnings")
                           .arg(s.words)
                           .arg(s.instructions)
                           .arg(s.labels)
                           .arg(s.warnings));
    lblLoadTime->setText(QString("loaded in %1 s").arg(job->clock.elapsed() / 1000.0, 0, 'f', 2));
    shown = true;
  }
  ShowCounts();
  emit LoadFinished(shown);
  if (startUpRunning_) {
    startUpRunning_ = false;
    emit StartUpFinished();
  }
}

void TForm1::LoadHexFile(const QString& fileName) {
  bool done = false;
  QMetaObject::Connection c = connect(this, &TForm1::LoadFinished, this, [&done] { done = true; });
  StartLoad(fileName);
  const std::shared_ptr<LoadJob> job = job_;
  if (!job) {
    disconnect(c);
    return;
  }
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  disconnect(c);
  if (job && job->error) std::rethrow_exception(job->error);
}

void TForm1::SetBusy(bool busy) {
  for (QWidget* w : std::initializer_list<QWidget*>{btnOpen, btnSave}) w->setEnabled(!busy);
  for (QAction* a : {actOpen, actSave, actSaveAsSource}) a->setEnabled(!busy);
  mnRecent->setEnabled(!busy);
  pbLoad->setVisible(busy);
  btnCancel->setVisible(busy);
  if (busy) {
    pbLoad->setValue(0);
    progressTimer_->start();
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    progressTimer_->stop();
    QApplication::restoreOverrideCursor();
  }
}

void TForm1::ShowCounts() {
  lblDevice->setText(dis_.deviceSelected() ? "Device: " + FromBytes(dis_.deviceName())
                                           : QString("No device (common SFR names)"));
}

void TForm1::SetChecksumWarnings(const QString& text) {
  lblChecksums->setText(text);
  lblChecksums->setVisible(!text.isEmpty());
}

void TForm1::btnSaveClick() {
  const std::filesystem::path target = Disassembler::ListingPath(ToPath(openFileName_));
  try {
    Disassembler::SaveListing(target, meOut->Lines());
  } catch (const std::exception& e) {
    ShowError(FromPath(target), e);
    return;
  }
  meOut->SetModified(false);
  StatusBar->showMessage("Saved to " + FromPath(target), 10000);
}

void TForm1::SaveAsSource() {
  if (openFileName_.isEmpty() || dis_.hexLines().empty()) {
    Dialogs::Get().Error(this, kCaption, "Open a HEX file first: the source is made from it.");
    return;
  }
  const QString start = QString::fromStdString(Disassembler::SourcePath(ToPath(openFileName_)).string());
  const QString name = Dialogs::Get().SaveFileName(this, "Save as source", start,
                                                    "Assembler source (*.asm);;All files (*)");
  if (name.isEmpty()) return;
  try {
    const auto lines = dis_.SourceLines(QFileInfo(openFileName_).fileName().toStdString());
    WriteTextLinesAtomic(ToPath(name), lines, "\n");
  } catch (const std::exception& e) {
    ShowError(name, e);
    return;
  }
  StatusBar->showMessage("Saved to " + name, 10000);
}

void TForm1::SetInstructionSet(InstructionSetChoice choice) {
  QAction* const action = choice == InstructionSetChoice::kStandard   ? actSetStandard
                          : choice == InstructionSetChoice::kExtended ? actSetExtended
                                                                      : actSetAuto;
  const bool relist = !openFileName_.isEmpty() && !IsLoading() && !dis_.hexLines().empty();
  if (dis_.instructionSetChoice() != choice && relist && !MayDiscardEdits()) {
    // The edits stay, and so does the set they were made in.
    SetInstructionSet(dis_.instructionSetChoice());
    return;
  }
  action->setChecked(true);
  if (dis_.instructionSetChoice() == choice) return;
  dis_.SetInstructionSet(choice);
  if (relist) StartLoad(openFileName_);
}

void TForm1::ShowError(const QString& file, const std::exception& e) {
  QString text = file;
  if (const auto* ie = dynamic_cast<const InputError*>(&e); ie && ie->line() > 0)
    text += ':' + QString::number(ie->line());
  text += ": " + QString::fromLocal8Bit(e.what());
  Dialogs::Get().Error(this, kCaption, text);
}

namespace {

// The lines as the pane shows them, parted by line feeds.
template <class Lines>
QString ShownText(const Lines& lines) {
  std::size_t total = 0;
  for (const std::string_view line : lines) total += line.size() + 1;
  std::string text;
  text.reserve(total);
  for (const auto& line : lines) AppendShownLine(text, line);
  if (!text.empty()) text.pop_back();  // no line end after the last line
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString TForm1::PaneText(const std::vector<std::string>& lines) { return ShownText(lines); }

QString TForm1::PaneText(const TextLines& lines) { return ShownText(lines); }

// --- find and go to ---

LineView* TForm1::FindTarget() const { return lastPane_ ? lastPane_ : meOut; }

void TForm1::ShowFindBar() {
  FindBar->show();
  edFind->setFocus(Qt::ShortcutFocusReason);
  edFind->selectAll();
}

bool TForm1::FindNext(bool backward) {
  const QString text = edFind->text();
  if (text.isEmpty()) {
    ShowFindBar();
    return false;
  }
  bool wrapped = false;
  const bool found = FindTarget()->Find(text, backward, cbMatchCase->isChecked(), &wrapped);
  lblFind->setText(!found ? "Not found" : wrapped ? (backward ? "Continued from the end" : "Continued from the top")
                                                  : QString());
  return found;
}

bool TForm1::GoTo(const QString& where) {
  const QString target = where.trimmed();
  if (target.isEmpty()) return false;
  std::optional<std::size_t> found;
  if (const auto address = ParseAddress(target)) found = LineOfAddress(static_cast<std::uint32_t>(*address), true);
  if (!found) found = LabelLineNamed(*meOut, QFile::encodeName(target).toStdString());
  if (!found) {
    StatusBar->showMessage("No line for " + target, 10000);
    return false;
  }
  MoveTo(*found);
  meOut->setFocus(Qt::OtherFocusReason);
  return true;
}

void TForm1::MoveTo(std::size_t line) {
  back_.push_back(meOut->Caret().line);
  forward_.clear();
  meOut->GoToLine(line);
}

std::optional<std::uint32_t> TForm1::TargetOf(std::size_t line) const {
  // The core's table while the listing is as listed; the label operand's text
  // once it was edited.
  if (meOut->IsEdited()) return ReferencedAddress(meOut->Line(line));
  const std::size_t item = meOut->ItemOf(line);
  const auto& refs = dis_.lineTable();
  if (item >= refs.size() || refs[item].target < 0) return std::nullopt;
  return static_cast<std::uint32_t>(refs[item].target);
}

std::optional<std::size_t> TForm1::LineOfAddress(std::uint32_t address, bool exact) const {
  const auto& refs = dis_.lineTable();
  if (meOut->IsEdited() || refs.empty()) {
    std::optional<std::size_t> line = LabelLineOf(*meOut, address);
    if (!line && !exact) line = LineAtOrBefore(*meOut, address);
    return line;
  }
  // The first line showing the address (a label line comes before its
  // instruction), else the line with the highest address below it.
  std::optional<std::size_t> best;
  std::int32_t bestAddress = -1;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    const std::int32_t a = refs[i].address;
    if (a < 0) continue;
    if (static_cast<std::uint32_t>(a) == address) return meOut->LineOfItem(i);
    if (!exact && static_cast<std::uint32_t>(a) < address && a > bestAddress) {
      best = i;
      bestAddress = a;
    }
  }
  if (best) return meOut->LineOfItem(*best);
  return std::nullopt;
}

bool TForm1::Follow(std::size_t line) {
  const auto target = TargetOf(line);
  if (!target) return false;
  const std::optional<std::size_t> to = LineOfAddress(*target, false);
  if (!to) {
    StatusBar->showMessage(QString("No line for $%1").arg(*target, 4, 16, QLatin1Char('0')).toUpper(), 10000);
    return false;
  }
  meOut->GoToLine(line);
  MoveTo(*to);
  return true;
}

void TForm1::Back() {
  if (back_.empty()) return;
  forward_.push_back(meOut->Caret().line);
  meOut->GoToLine(back_.back());
  back_.pop_back();
}

void TForm1::Forward() {
  if (forward_.empty()) return;
  back_.push_back(meOut->Caret().line);
  meOut->GoToLine(forward_.back());
  forward_.pop_back();
}

QString TForm1::ReferenceTip(std::size_t line) const {
  const auto target = TargetOf(line);
  if (!target) return {};
  QString tip = QString("$%1").arg(*target, 4, 16, QLatin1Char('0')).toUpper();
  if (const auto at = LineOfAddress(*target, true)) {
    const bool instruction = meOut->Line(*at).starts_with('\t');
    if (const auto first = instruction ? at : NextInstructionLine(*meOut, *at)) {
      const std::string_view text = meOut->Line(*first);
      QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())).trimmed();
      shown.replace('\t', ' ');
      tip += ": " + shown.simplified();
    }
  }
  return tip;
}

void TForm1::GoToDialog() {
  const QString where = Dialogs::Get().Text(this, "Go to", "Address (0x4C, $004C, 4C) or label name:", QString());
  if (!where.isEmpty()) GoTo(where);
}

void TForm1::ShowAddress(std::uint32_t address) {
  if (const auto line = LineOfAddress(address, false)) meOut->GoToLine(*line);
  if (MemoryMap->Map().At(address)) {
    const std::size_t item = MemoryMap->Map().ItemAt(dis_.items(), address);
    const std::size_t wordLine = meWords->LineOfItem(item);
    meWords->SelectLines(wordLine, wordLine);
  }
  StatusBar->showMessage(QString("Address $%1").arg(address, 4, 16, QLatin1Char('0')).toUpper(), 5000);
}

void TForm1::SyncFromWords(std::size_t line) {
  const auto& hexLineOf = dis_.words().lines;
  const std::size_t item = meWords->ItemOf(line);
  if (syncing_ || item >= hexLineOf.size() || hexLineOf[item] == 0) return;
  syncing_ = true;
  const std::size_t hex = meHex->LineOfItem(hexLineOf[item] - 1);
  meHex->SelectLines(hex, hex);
  SelectListingOfWord(item);
  syncing_ = false;
}

void TForm1::SelectListingOfWord(std::size_t wordItem) {
  if (linesWithWord_.empty() || meOut->IsEdited()) return;
  // The last listing line whose instruction starts at or before the word.
  const auto after = std::upper_bound(linesWithWord_.begin(), linesWithWord_.end(), wordItem,
                                      [this](std::size_t w, std::uint32_t line) {
                                        return w < static_cast<std::size_t>(wordOfLine_[line]);
                                      });
  if (after == linesWithWord_.begin()) return;
  const std::size_t line = meOut->LineOfItem(*(after - 1));
  meOut->SelectLines(line, line);
}

void TForm1::SyncFromListing(std::size_t line) {
  if (syncing_ || meOut->IsEdited()) return;
  const std::size_t item = meOut->ItemOf(line);
  if (item >= wordOfLine_.size() || wordOfLine_[item] < 0) return;
  const auto& words = dis_.words();
  const auto first = static_cast<std::size_t>(wordOfLine_[item]);
  if (first >= words.size()) return;
  // The instruction's words: its first, and a second word item before the
  // next instruction's first.
  const auto next = std::upper_bound(linesWithWord_.begin(), linesWithWord_.end(), static_cast<std::uint32_t>(item));
  const std::size_t end = next == linesWithWord_.end() ? words.size() : static_cast<std::size_t>(wordOfLine_[*next]);
  std::size_t last = first;
  for (std::size_t i = first + 1; i < end && i < words.size(); ++i) {
    if (!dis_.items()[i].IsCode()) continue;
    last = i;
    break;
  }
  syncing_ = true;
  meWords->SelectLines(meWords->LineOfItem(first), meWords->LineOfItem(last));
  if (words.lines[first] > 0) {
    const std::size_t hex = meHex->LineOfItem(words.lines[first] - 1);
    meHex->SelectLines(hex, meHex->LineOfItem(words.lines[last] - 1));
  }
  syncing_ = false;
}

void TForm1::SyncFromHex(std::size_t line) {
  const auto& hexLineOf = dis_.words().lines;
  if (syncing_ || hexLineOf.empty()) return;
  // The word list keeps the file's order, so the items of one HEX line stand
  // together.
  const auto hexLine = static_cast<std::uint32_t>(meHex->ItemOf(line) + 1);
  const auto [from, to] = std::equal_range(hexLineOf.begin(), hexLineOf.end(), hexLine);
  if (from == to) return;
  syncing_ = true;
  const auto firstItem = static_cast<std::size_t>(from - hexLineOf.begin());
  meWords->SelectLines(meWords->LineOfItem(firstItem),
                       meWords->LineOfItem(static_cast<std::size_t>(to - hexLineOf.begin()) - 1));
  SelectListingOfWord(firstItem);
  syncing_ = false;
}

// --- view ---

void TForm1::SetZoom(int steps) {
  zoom_ = std::clamp(steps, -4, 20);
  for (LineView* pane : {meHex, meWords, meOut}) pane->SetZoom(zoom_);
  QSettings().setValue(kZoomKey, zoom_);
}

// --- recent files and state ---

QStringList TForm1::RecentFiles() const { return QSettings().value(kRecentKey).toStringList(); }

void TForm1::AddRecent(const QString& fileName) {
  QStringList files = RecentFiles();
  files.removeAll(fileName);
  files.prepend(fileName);
  while (files.size() > kRecentFiles) files.removeLast();
  QSettings().setValue(kRecentKey, files);
  FillRecentMenu();
}

void TForm1::FillRecentMenu() {
  mnRecent->clear();
  const QStringList files = RecentFiles();
  for (const QString& file : files) {
    QAction* a = mnRecent->addAction(file);
    connect(a, &QAction::triggered, this, [this, file] { OpenRecent(file); });
  }
  mnRecent->setEnabled(!files.isEmpty() && !IsLoading());
}

void TForm1::OpenRecent(const QString& fileName) {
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

void TForm1::FitToScreen() {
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

void TForm1::RestoreState() {
  QSettings settings;
  if (!restoreGeometry(settings.value(kGeometryKey).toByteArray())) resize(1206, 727);
  FitToScreen();
  Splitter2->restoreState(settings.value(kSplitterKey).toByteArray());
  findChild<QSplitter*>("SplitterPanes")->restoreState(settings.value(kPanesSplitterKey).toByteArray());
  actShowHex->setChecked(settings.value(kShowHexKey, true).toBool());
  actShowWords->setChecked(settings.value(kShowWordsKey, true).toBool());
  actShowMap->setChecked(settings.value(kShowMapKey, true).toBool());
  MemoryMap->setVisible(actShowMap->isChecked());
  Panel3->setVisible(actShowHex->isChecked());
  meWords->setVisible(actShowWords->isChecked());
  const int zoom = settings.value(kZoomKey, 0).toInt();
  if (zoom != 0) SetZoom(zoom);
  FillRecentMenu();
}

void TForm1::SaveState() {
  QSettings settings;
  settings.setValue(kGeometryKey, saveGeometry());
  settings.setValue(kSplitterKey, Splitter2->saveState());
  settings.setValue(kPanesSplitterKey, findChild<QSplitter*>("SplitterPanes")->saveState());
  settings.setValue(kShowHexKey, actShowHex->isChecked());
  settings.setValue(kShowWordsKey, actShowWords->isChecked());
  settings.setValue(kShowMapKey, actShowMap->isChecked());
  settings.setValue(kZoomKey, zoom_);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!MayDiscardEdits()) {
    event->ignore();
    return;
  }
  CancelLoad();
  SaveState();
  event->accept();
}

// --- help ---

void TForm1::About() {
  Dialogs::Get().Info(
      this, "About Tolvane",
      QString("<h3>Tolvane %1</h3>"
              "<p>A disassembler for PIC18F firmware: it lists an Intel HEX image as "
              "assembler-style instructions, with the SFR, bit and configuration names "
              "of the device's include file.</p>"
              "<p>Licence: no licence has been chosen for Tolvane yet; until one is, "
              "all rights are reserved by its authors.</p>"
              "<p>Built with Qt %2.</p>")
          .arg(tolvane::kVersion, qVersion()));
}

void TForm1::Shortcuts() {
  QString rows;
  for (QAction* a : {actOpen, actSave, actSaveAsSource, actQuit, actCopy, actSelectAll, actFind,
                     actFindNext, actFindPrevious, actGoTo, actBack, actForward, actZoomIn, actZoomOut,
                     actZoomReset}) {
    if (a->shortcut().isEmpty()) continue;
    rows += QString("<tr><td>%1</td><td>&nbsp;&nbsp;%2</td></tr>")
                .arg(a->shortcut().toString(QKeySequence::NativeText).toHtmlEscaped(),
                     a->text().remove('&').toHtmlEscaped());
  }
  rows += "<tr><td>Ctrl+click, Enter</td><td>&nbsp;&nbsp;Follow a branch, call or jump to its target "
          "(Shift+Enter breaks the line)</td></tr>";
  Dialogs::Get().Info(this, "Keyboard shortcuts", "<table>" + rows + "</table>");
}

// --- drag and drop, pane focus ---

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!IsLoading() && !DroppedHexFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (!IsLoading() && !DroppedHexFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString file = DroppedHexFile(event->mimeData());
  if (file.isEmpty() || IsLoading()) return;
  event->acceptProposedAction();
  // The drop returns first; the open flow with its modal dialog runs after it.
  QMetaObject::invokeMethod(this, [this, file] { OpenFlow(file); }, Qt::QueuedConnection);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (auto* pane = qobject_cast<LineView*>(watched)) lastPane_ = pane;
  }
  if (watched == edFind && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      FindNext(key->modifiers() & Qt::ShiftModifier);
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      FindBar->hide();
      FindTarget()->setFocus(Qt::OtherFocusReason);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tolvane::gui
