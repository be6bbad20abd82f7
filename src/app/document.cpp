#include "document.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

#include "names/reserved_names.h"
#include "text/errors.h"
#include "text/textfile.h"

namespace tolvane::gui {

// One load. Its thread works on the job alone; the document takes the result
// over when the thread has ended.
struct Document::Job {
  QString fileName;
  Session core;
  Session::FileLists old;  // the lists of the file shown before, freed by the thread
  LoadTables tables;
  PaneIndex listingIndex, wordIndex, hexIndex;
  MemoryMap map;
  ListingSummary summary;
  tolvane::Labels labels;
  QString checksumNote;
  QString projectRefusal;
  bool otherImage = false;
  std::exception_ptr error;
  QElapsedTimer clock;
};

namespace {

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

std::filesystem::path ToPath(const QString& fileName) {
  return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

QString FromPath(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// "FILE:LINE: message", or "FILE: message" where no line is known.
QString ErrorText(const QString& file, const std::exception& e) {
  QString text = file;
  if (const auto* input = dynamic_cast<const InputError*>(&e); input && input->line() > 0)
    text += ':' + QString::number(input->line());
  return text + ": " + QString::fromLocal8Bit(e.what());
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
}  // namespace

Document::Document(QObject* parent) : QObject(parent) {
  // Loads run one after the other on one thread: a load started while a
  // cancelled one ends its step waits for it, so two files' lists are never
  // made at once, and each load frees the lists of the file before on the
  // thread that makes the new ones.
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
  if (!sourceMade_ && HasListing()) {
    std::vector<SourceLineRef> refs;
    TextLines lines =
        tolvane::SourceLines(core_, QFile::encodeName(QFileInfo(fileName_).fileName()).toStdString(), nullptr, &refs);
    source_.Set(std::move(lines), std::move(refs));
    sourceIndex_ = PaneIndex::Of(source_);
    sourceMade_ = true;
  }
  return source_;
}

void Document::Load(QString fileName) {
  if (IsLoading()) return;
  emit LoadStarted();
  // The lists of the file on view go to the thread to be freed there; the
  // load works on a copy of the rest (the device, the instruction set).
  Session::FileLists old = core_.TakeLists();
  Session state = core_;
  state.SetInstructionSet(instructionSet_);
  Start(std::move(fileName), std::move(state), std::move(old));
}

void Document::Load(QString fileName, DeviceSelection device) {
  if (IsLoading()) return;
  emit LoadStarted();
  Session::FileLists old = core_.TakeLists();
  Session state;
  state.SetDevice(std::move(device));
  state.SetInstructionSet(instructionSet_);
  Start(std::move(fileName), std::move(state), std::move(old));
}

void Document::Start(QString fileName, Session state, Session::FileLists old) {
  tables_ = {};
  source_.Clear();
  sourceIndex_ = {};
  sourceMade_ = false;
  labels_ = {};
  listingIndex_ = wordIndex_ = hexIndex_ = {};
  map_ = {};
  summary_ = {};
  fileName_.clear();
  checksumNote_.clear();
  projectRefusal_.clear();
  otherImage_ = setAside_ = false;

  auto job = std::make_shared<Job>();
  job->fileName = std::move(fileName);
  job->core = std::move(state);
  job->old = std::move(old);  // before the thread starts: it frees them first
  job->clock.start();
  job_ = job;
  watcher_ = new QFutureWatcher<void>(this);
  connect(watcher_, &QFutureWatcher<void>::progressValueChanged, this, &Document::LoadProgress);
  connect(watcher_, &QFutureWatcher<void>::finished, this, [this, job] { Finish(job); });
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
  if (Abandon()) emit LoadCancelled();
}

void Document::Finish(const std::shared_ptr<Job>& job) {
  if (job != job_) return;
  watcher_->deleteLater();
  watcher_ = nullptr;
  job_.reset();
  core_ = std::move(job->core);
  fileName_ = job->fileName;
  loadSeconds_ = static_cast<double>(job->clock.elapsed()) / 1000.0;
  hexIndex_ = std::move(job->hexIndex);
  if (job->error) {
    // The HEX lines that were read stay on view; the rest of the load goes.
    core_.DropDecoded();
    QString message = job->fileName;
    try {
      std::rethrow_exception(job->error);
    } catch (const std::exception& e) {
      message = ErrorText(job->fileName, e);
    }
    emit LoadFailed(message);
    return;
  }
  tables_ = std::move(job->tables);
  listingIndex_ = std::move(job->listingIndex);
  wordIndex_ = std::move(job->wordIndex);
  map_ = std::move(job->map);
  summary_ = job->summary;
  checksumNote_ = job->checksumNote;
  labels_ = std::move(job->labels);
  projectRefusal_ = job->projectRefusal;
  otherImage_ = job->otherImage;
  setAside_ = !projectRefusal_.isEmpty();
  emit Loaded();
  emit AnalysisChanged();
}

void Document::Run(QPromise<void>& promise, Job& job) {
  job.old = {};
  promise.setProgressRange(0, 100);
  try {
    promise.setProgressValue(5);
    auto lines = ReadTextLines(ToPath(job.fileName));
    if (promise.isCanceled()) return;
    promise.setProgressValue(30);
    // The project beside the image, with the device chosen: one the window
    // cannot read is set aside and said why.
    OpenOptions open;
    open.incDir = job.core.includeFolder();
    open.set = job.core.instructionSetChoice();
    open.projectRequired = false;
    open.strictInstructionSet = false;
    OpenReport report = job.core.OpenProject(ToPath(job.fileName), open);
    job.projectRefusal = QString::fromStdString(report.projectRefusal);
    job.core.OpenLines(std::move(lines), Session::LoadOptions{}, report);
    job.otherImage = report.otherImage;
    job.checksumNote = WarningNote(job.core.warnings());
    if (promise.isCanceled()) return;
    job.core.Analyze();
    if (promise.isCanceled()) return;
    promise.setProgressValue(90);
    const Session& core = job.core;
    job.tables.itemAddresses = ItemAddresses(core.items());
    job.tables.rowsWithItem = RowsWithItem(core.lineTable());
    job.hexIndex = IndexOf<HexModel>(core, job.tables);
    job.wordIndex = IndexOf<WordModel>(core, job.tables);
    job.listingIndex = IndexOf<ListingModel>(core, job.tables);
    job.summary = core.summary();
    job.labels = CollectLabels(core);
    job.map = BuildMemoryMap(core.items());
  } catch (...) {
    job.error = std::current_exception();
    // What was read is shown; the word list and the listing of a load that
    // failed are not.
    job.hexIndex = IndexOf<HexModel>(job.core, job.tables);
  }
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
  // The listing (the seed's) takes nothing from the analysis and of the
  // project only the names beside its label lines.
  if (edit.kind == ProjectEdit::Kind::kName && edit.nameKind != NameKind::kRegister) {
    RelabelListing(edit.address);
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
  core_.BuildListing();
  if (analyze) core_.Analyze();
  tables_.rowsWithItem = RowsWithItem(core_.lineTable());
  listingIndex_ = PaneIndex::Of(listing_);
  summary_ = core_.summary();
  labels_ = CollectLabels(core_);
  sourceMade_ = false;  // made again, with the new names, when next shown
  emit Relisted();
  emit AnalysisChanged();
}

}  // namespace tolvane::gui
