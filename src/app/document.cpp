#include "document.h"
#include "file_names.h"
#include "heap_setup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <future>

#include "names/reserved_names.h"
#include "text/errors.h"
#include "text/textfile.h"

namespace tolvane::gui {

// One load. Its thread works on the job alone; the document takes the result
// over when the thread has ended.
struct Document::Job {
  Document* document = nullptr;  // told when the file has been read
  std::uint64_t id = 0;          // which of the document's loads
  QString fileName;
  Session core;
  LoadTables tables;
  PaneIndex sourceIndex, wordIndex, hexIndex;
  MemoryMap map;
  tolvane::Labels labels;
  RegisterNames registers{nullptr};
  SourceModel source{core, labels, tables};
  QString checksumNote;
  QString projectRefusal;
  bool otherImage = false;
  std::exception_ptr error;
  QElapsedTimer clock;
};

namespace {

// The source's index is made of so many stretches of its rows at once.
constexpr unsigned kIndexThreads = 4;

// The file is listed as far as it is sound; what was wrong with its lines is
// pointed out beside its name: how many, and the first few.
QString WarningNote(const std::vector<HexWarning>& warnings) {
  constexpr std::size_t kShown = 3;
  if (warnings.empty()) return {};
  QString note = QCoreApplication::translate("Document", "    warning: %n line(s) with a problem", nullptr,
                                             static_cast<int>(warnings.size()));
  for (std::size_t i = 0; i < warnings.size() && i < kShown; ++i)
    note += QCoreApplication::translate("Document", "; line %1: %2")
                .arg(warnings[i].line)
                .arg(QString::fromStdString(warnings[i].Message()));
  if (warnings.size() > kShown) note += "; ...";
  return note;
}

// The byte address of every item: of a word its first byte, of a lone byte
// that byte; -1 for record items and markers.
std::vector<std::int64_t> ItemAddresses(const std::vector<ImageItem>& items) {
  std::vector<std::int64_t> addresses;
  addresses.reserve(items.size());
  for (const ImageItem& item : items) {
    if (!item.IsCode())
      addresses.push_back(-1);
    else
      addresses.push_back(std::int64_t{item.address} + (item.kind == ItemKind::kHighByte ? 1 : 0));
  }
  return addresses;
}

// Whether an edit changes what the analysis takes from the project.
bool Reanalyses(const ProjectEdit& edit) {
  return edit.kind == ProjectEdit::Kind::kRanges || edit.kind == ProjectEdit::Kind::kEntry ||
         edit.kind == ProjectEdit::Kind::kBsr;
}

// Whether an edit shows in the source alone: the listing shows neither
// comments nor register names.
bool OnlyInTheSource(const ProjectEdit& edit) {
  return edit.kind == ProjectEdit::Kind::kComment || edit.kind == ProjectEdit::Kind::kHeader ||
         (edit.kind == ProjectEdit::Kind::kName && edit.nameKind == NameKind::kRegister);
}

// The rows of the listing that show a word-list item, in order.
std::vector<std::uint32_t> RowsWithItem(const std::vector<ListingLineRef>& table) {
  std::vector<std::uint32_t> rows;
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].item >= 0) rows.push_back(static_cast<std::uint32_t>(i));
  return rows;
}

template <class Model>
PaneIndex IndexOf(const Session& core, const LoadTables& tables) {
  return PaneIndex::Of(Model(core, tables));
}

// The source's lines with what each gives back, as the pane's rows. Room
// for them is taken once, from the number of the image's items (a line a
// word at most, but for labels and headings; some 30 characters a line):
// grown line by line, the lists would be copied again and again.
void MakeSource(const Session& core, const QString& fileName, SourceModel& source) {
  const std::size_t items = core.items().size();
  std::vector<SourceLineRef> refs;
  refs.reserve(items + items / 4 + 256);
  TextLines lines;
  lines.reserve(items + items / 4 + 256, items * 40 + 65536);
  WriteSource(
      core, QFile::encodeName(QFileInfo(fileName).fileName()).toStdString(),
      [&](const TextLines& block) {
        for (const std::string_view line : block) lines.push_back(line);
      },
      nullptr, &refs);
  source.Set(std::move(lines), std::move(refs));
}

}  // namespace

Document::Document(QObject* parent) : QObject(parent) {
  // Loads run one after the other on one thread: a load started while a
  // cancelled one ends its step waits for it, so two files' lists are never
  // made at once, and the lists of a file replaced are freed on that thread.
  pool_.setMaxThreadCount(1);
  pool_.setExpiryTimeout(-1);
}

Document::~Document() {
  Abandon();  // nobody is told any more
  pool_.waitForDone();
}

const MemoryImage& Document::Image() const { return core_.image(); }

TextLines Document::SourceLines(const std::string& fileName) { return tolvane::SourceLines(core_, fileName); }

const SourceModel& Document::Source() {
  if (!sourceMade_ && IsOpen()) {
    MakeSource(core_, fileName_, source_);
    sourceIndex_ = PaneIndex::Of(source_);
    sourceMade_ = true;
    CountSource();
  }
  return source_;
}

void Document::CountSource() {
  counts_.instructions = 0;
  for (const SourceLineRef& ref : source_.Refs())
    if (ref.kind == SourceLineKind::kInstruction) ++counts_.instructions;
  counts_.labels = labels_.All().size();
}

bool Document::MakeListing() {
  if (HasListing()) return true;
  if (!IsOpen()) return false;
  BuildListing();
  return true;
}

void Document::BuildListing() {
  core_.BuildListing();
  tables_.rowsWithItem = RowsWithItem(core_.lineTable());
  tables_.firstRows.clear();
  listingIndex_ = PaneIndex::Of(listing_);
  summary_ = core_.summary();
  emit ListingChanged();
}

std::string Document::RegisterName(std::uint16_t address) const {
  if (const std::string* name = core_.project().NameAt(NameKind::kRegister, address);
      name && NameRefusal(*name).empty())
    return *name;
  if (const std::string* name = registers_.Find(address)) return *name;
  return "0x" + QString("%1").arg(address, 3, 16, QLatin1Char('0')).toUpper().toStdString();
}

void Document::Load(QString fileName) {
  if (IsLoading()) return;
  // The load works on a session of its own with the device and the set of
  // what is shown; what is shown stays until the load has ended.
  Session state;
  state.SetDevice(core_.device());
  state.SetInstructionSet(instructionSet_);
  Start(std::move(fileName), std::move(state));
}

void Document::Load(QString fileName, DeviceSelection device) {
  if (IsLoading()) return;
  Session state;
  state.SetDevice(std::move(device));
  state.SetInstructionSet(instructionSet_);
  Start(std::move(fileName), std::move(state));
}

void Document::Start(QString fileName, Session state) {
  PrepareHeapOnce(static_cast<std::uintmax_t>(std::max<qint64>(0, QFileInfo(fileName).size())));
  auto job = std::make_shared<Job>();
  job->document = this;
  job->id = ++loads_;
  job->fileName = std::move(fileName);
  job->core = std::move(state);
  job->clock.start();
  job_ = job;
  watcher_ = new QFutureWatcher<void>(this);
  connect(watcher_, &QFutureWatcher<void>::progressValueChanged, this, &Document::LoadProgress);
  connect(watcher_, &QFutureWatcher<void>::finished, this, [this, job] { Finish(job); });
  emit LoadStarted();
  watcher_->setFuture(QtConcurrent::run(&pool_, [job](QPromise<void>& promise) { Run(promise, *job); }));
}

bool Document::Abandon() {
  if (!job_) return false;
  watcher_->disconnect(this);
  watcher_->cancel();
  watcher_->deleteLater();
  watcher_ = nullptr;
  job_.reset();
  return true;
}

void Document::CancelLoad() {
  if (!Abandon()) return;
  if (replaced_) ShowNothing();  // the file shown was let go for the one abandoned
  emit LoadCancelled();
}

void Document::FileRead(std::uint64_t load) {
  if (!job_ || job_->id != load || replaced_) return;
  // The file is sound: what was shown goes now, so that the file shown and
  // the one coming are never in memory at once.
  replaced_ = true;
  const bool shown = IsOpen();
  emit Replacing();
  Session nothing;  // the device and the set stay for the file coming
  nothing.SetDevice(core_.device());
  nothing.SetInstructionSet(core_.instructionSetChoice());
  core_ = std::move(nothing);
  source_.Release();
  labels_ = {};
  tables_ = {};
  listingIndex_ = wordIndex_ = hexIndex_ = sourceIndex_ = {};
  map_ = {};
  if (shown) ReleaseFreedPages();
}

void Document::ShowNothing() {
  Job nothing;
  nothing.core.SetDevice(core_.device());
  nothing.core.SetInstructionSet(instructionSet_);
  Take(nothing);
  emit Closed();
  emit AnalysisChanged();
}

void Document::Close() {
  CancelLoad();
  if (fileName_.isEmpty() && !IsOpen()) return;
  emit Replacing();
  ShowNothing();
}

void Document::Finish(const std::shared_ptr<Job>& job) {
  if (job != job_) return;
  watcher_->deleteLater();
  watcher_ = nullptr;
  job_.reset();
  if (job->error) {
    // What is shown stays (unless it was let go: the file was read and its
    // analysis failed); the job's lists go with it.
    QString message = job->fileName;
    try {
      std::rethrow_exception(job->error);
    } catch (const std::exception& e) {
      message = ErrorText(job->fileName, e);
    }
    if (replaced_) ShowNothing();
    emit LoadFailed(message);
    return;
  }
  if (!replaced_) emit Replacing();
  Take(*job);
  loadSeconds_ = static_cast<double>(job->clock.elapsed()) / 1000.0;
  emit Loaded();
  emit AnalysisChanged();
}

void Document::Take(Job& job) {
  replaced_ = false;
  // The lists of the file shown before are freed on the pool's thread, after
  // the window has let go of them.
  struct Old {
    Session::FileLists lists;
    TextLines source;
    Session core;
  };
  auto old = std::make_shared<Old>(Old{core_.TakeLists(), source_.TakeLines(), {}});
  old->core = std::exchange(core_, std::move(job.core));
  (void)QtConcurrent::run(&pool_, [old]() mutable { old.reset(); });
  tables_ = std::move(job.tables);
  source_.Adopt(std::move(job.source));
  sourceIndex_ = std::move(job.sourceIndex);
  sourceMade_ = true;
  listingIndex_ = {};
  wordIndex_ = std::move(job.wordIndex);
  hexIndex_ = std::move(job.hexIndex);
  map_ = std::move(job.map);
  summary_ = {};
  labels_ = std::move(job.labels);
  registers_ = std::move(job.registers);
  fileName_ = job.fileName;
  checksumNote_ = job.checksumNote;
  projectRefusal_ = job.projectRefusal;
  otherImage_ = job.otherImage;
  setAside_ = !projectRefusal_.isEmpty();
  counts_ = {};
  for (const MemoryRun& run : core_.image().Runs())
    if (run.address < kProjectCodeEnd)
      counts_.words += (std::min<std::uint64_t>(run.end(), kProjectCodeEnd) - run.address) / 2;
  CountSource();
}

void Document::Run(QPromise<void>& promise, Job& job) {
  promise.setProgressRange(0, 100);
  try {
    promise.setProgressValue(5);
    auto lines = ReadTextLines(ToPath(job.fileName));
    if (promise.isCanceled()) return;
    promise.setProgressValue(20);
    // The project beside the image, with the device chosen: one the window
    // cannot read is set aside and said why.
    OpenOptions open;
    open.incDir = job.core.includeFolder();
    open.set = job.core.instructionSetChoice();
    open.projectRequired = false;
    open.strictInstructionSet = false;
    OpenReport report = job.core.OpenProject(ToPath(job.fileName), open);
    job.projectRefusal = QString::fromStdString(report.projectRefusal);
    Session::LoadOptions load;
    load.buildListing = false;  // made when first asked for
    job.core.OpenLines(std::move(lines), load, report);
    job.otherImage = report.otherImage;
    job.checksumNote = WarningNote(job.core.warnings());
    if (promise.isCanceled()) return;
    QMetaObject::invokeMethod(
        job.document, [document = job.document, id = job.id] { document->FileRead(id); }, Qt::QueuedConnection);
    promise.setProgressValue(40);
    Analyze(job);
    if (promise.isCanceled()) return;
    promise.setProgressValue(90);
    job.sourceIndex = PaneIndex::Of(job.source, kIndexThreads);
  } catch (...) {
    job.error = std::current_exception();
  }
}

void Document::Analyze(Job& job) {
  // The panes' tables of the HEX lines and the word list are made beside
  // the analysis (on one heap with it: the labels beside the source would
  // wait for the heap as long as they would take); the source's rows need
  // the items' addresses.
  const Session& core = job.core;
  auto tables = std::async(std::launch::async, [&job, &core] {
    job.tables.itemAddresses = ItemAddresses(core.items());
    job.hexIndex = IndexOf<HexModel>(core, job.tables);
    job.wordIndex = IndexOf<WordModel>(core, job.tables);
    job.registers = RegisterNames(core.deviceSelected() ? &core.sfrTable() : nullptr);
    job.map = BuildMemoryMap(core.items());
  });
  try {
    job.core.Analyze();
  } catch (...) {
    tables.wait();
    throw;
  }
  tables.get();
  job.labels = CollectLabels(core);
  MakeSource(core, job.fileName, job.source);
}

}  // namespace tolvane::gui

namespace tolvane::gui {

// --- the reader's project ---

QString Document::ProjectFileName() const {
  return fileName_.isEmpty() ? QString() : FromPath(ProjectPath(ToPath(fileName_)));
}

std::string Document::ProjectDevice(const QString& hexFile) {
  try {
    return ReadProject(ProjectPath(ToPath(hexFile))).device;
  } catch (const std::exception&) {
    return {};
  }
}

std::string Document::Refusal(const ProjectEdit& edit) const {
  return core_.project().Refusal(edit, &core_.reservedNames());
}

ProjectEdit Document::Apply(const ProjectEdit& edit) {
  Project project = core_.project();
  ProjectEdit undo = project.Apply(edit, &core_.reservedNames());
  core_.SetProject(std::move(project));
  // The listing (when made) takes nothing from the analysis and of the
  // project only the names beside its label lines.
  if (edit.kind == ProjectEdit::Kind::kName && edit.nameKind != NameKind::kRegister) {
    if (HasListing()) RelabelListing(edit.address);
    if (labels_.Rename(core_.project(), edit.address))
      Rename(edit.address);
    else
      Remake(false);  // the name places a label, takes one away or changes its kind
  } else if (OnlyInTheSource(edit)) {
    RemakeSource();
  } else {
    Remake(Reanalyses(edit));
  }
  return undo;
}

void Document::RemakeSource() {
  sourceMade_ = false;  // made again, with the new names, when next shown
  emit AnalysisChanged();
}

void Document::Remake(bool analyze) {
  if (analyze) core_.Analyze();
  labels_ = CollectLabels(core_);
  RemakeSource();
}

void Document::RelabelListing(std::uint32_t address) {
  const auto row = core_.LabelLineRow(address);
  if (!row) return;
  const int before = PaneIndex::Width(listing_.Text(*row));
  core_.RelabelListingLine(*row);
  listingIndex_.Rewritten(listing_, {static_cast<std::uint32_t>(*row)}, {before});
  emit ListingChanged();
}

void Document::Rename(std::uint32_t address) {
  if (sourceMade_) {
    std::vector<std::uint32_t> rows;
    std::vector<std::string> texts;
    std::vector<int> before;
    for (SourceLineEdit& line : RenamedSourceLines(core_, labels_, source_.Refs(), address)) {
      rows.push_back(static_cast<std::uint32_t>(line.row));
      before.push_back(PaneIndex::Width(source_.Text(line.row)));
      texts.push_back(std::move(line.text));
    }
    source_.Replace(rows, texts);
    sourceIndex_.Rewritten(source_, rows, before);
  }
  emit Renamed(address);
}

void Document::DropProject() {
  core_.SetProject({});
  setAside_ = true;
  Relist(true);
}

Project Document::ReplaceProject(Project project) {
  Project old = core_.project();
  // What the project file says of the image, the device and the set stays.
  project.identity = old.identity;
  project.device = old.device;
  project.extended = old.extended;
  core_.SetProject(std::move(project));
  Relist(true);
  return old;
}

void Document::SaveProject() {
  Project project = core_.project();
  project.identity = IdentityOf(core_.image());
  if (core_.deviceSelected()) project.device = core_.deviceName();
  switch (core_.instructionSetChoice()) {
    case InstructionSetChoice::kAuto: project.extended.reset(); break;
    case InstructionSetChoice::kStandard: project.extended = false; break;
    case InstructionSetChoice::kExtended: project.extended = true; break;
  }
  WriteProject(ProjectPath(ToPath(fileName_)), project);
  core_.SetProject(std::move(project));
  setAside_ = otherImage_ = false;
}

void Document::Relist(bool analyze) {
  if (analyze) core_.Analyze();
  labels_ = CollectLabels(core_);
  sourceMade_ = false;  // made again, with the new names, when next shown
  if (HasListing()) BuildListing();
  emit AnalysisChanged();
}

}  // namespace tolvane::gui
