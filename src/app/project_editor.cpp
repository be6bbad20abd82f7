#include "project_editor.h"

#include <QAction>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>
#include <exception>

#include "dialogs.h"
#include "document.h"
#include "names/referents.h"
#include "pane_sync.h"

namespace tolvane::gui {

namespace {

constexpr const char* kTitle = QT_TRANSLATE_NOOP("tolvane::gui::ProjectEditor", "Project");

// One edit of the project on the undo stack. It is made before it is pushed
// (so that a refused edit never reaches the stack); after that, undo and redo
// swap it with the edit that undoes it.
class EditCommand : public QUndoCommand {
 public:
  EditCommand(ProjectEditor& editor, ProjectEdit edit, ProjectEdit undo, const QString& text)
      : QUndoCommand(text), editor_(editor), edit_(std::move(edit)), undo_(std::move(undo)) {}

  void redo() override {
    if (made_) {
      made_ = false;
      return;
    }
    if (auto undo = editor_.Perform(edit_)) undo_ = std::move(*undo);
  }
  void undo() override {
    if (auto redo = editor_.Perform(undo_)) edit_ = std::move(*redo);
  }

 private:
  ProjectEditor& editor_;
  ProjectEdit edit_, undo_;
  bool made_ = true;
};

// A whole project put in place of another: undo and redo swap them.
class ReplaceCommand : public QUndoCommand {
 public:
  ReplaceCommand(ProjectEditor& editor, Project other, const QString& text)
      : QUndoCommand(text), editor_(editor), other_(std::move(other)) {}
  void redo() override {
    if (made_) {
      made_ = false;
      return;
    }
    other_ = editor_.Replace(std::move(other_));
  }
  void undo() override { other_ = editor_.Replace(std::move(other_)); }

 private:
  ProjectEditor& editor_;
  Project other_;  // the project not shown now
  bool made_ = true;
};

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ProjectEditor::ProjectEditor(Document& document, LineView& listing, PaneSync& sync, QMainWindow& window)
    : QObject(&window),
      document_(document),
      listing_(listing),
      sync_(sync),
      window_(window),
      stack_(new QUndoStack(this)) {
  act_.rename = MakeAction("rename", tr("&Rename..."), QKeySequence(Qt::Key_N));
  act_.renameAddress = MakeAction("renameAddress", tr("&Name the address..."), QKeySequence(Qt::SHIFT | Qt::Key_N));
  act_.comment = MakeAction("comment", tr("Co&mment..."), QKeySequence(Qt::Key_Semicolon));
  act_.headerComment = MakeAction("headerComment", tr("&Header comment..."), {});
  // Shift+; gives ':' on most layouts; some platforms report the Shift with it.
  act_.headerComment->setShortcuts({QKeySequence(Qt::Key_Colon), QKeySequence(Qt::SHIFT | Qt::Key_Colon)});
  act_.markCode = MakeAction("markCode", tr("Mark as &code"), QKeySequence(Qt::Key_C));
  act_.markData = MakeAction("markData", tr("Mark as &data"), QKeySequence(Qt::Key_D));
  act_.markText = MakeAction("markText", tr("Mark as &text"), QKeySequence(Qt::Key_A));
  act_.markBytes = MakeAction("markBytes", tr("Mark as &bytes"), QKeySequence(Qt::Key_B));
  act_.markTable = MakeAction("markTable", tr("Mark as a table of addre&sses"), QKeySequence(Qt::Key_T));
  act_.undo = MakeAction("undo", tr("&Undo"), QKeySequence::Undo);
  act_.redo = MakeAction("redo", tr("&Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  act_.typeInListing = MakeAction("typeInListing", tr("T&ype in the listing"), {});
  act_.typeInListing->setCheckable(true);

  connect(act_.rename, &QAction::triggered, this, &ProjectEditor::Rename);
  connect(act_.renameAddress, &QAction::triggered, this, &ProjectEditor::RenameAddress);
  connect(act_.comment, &QAction::triggered, this, &ProjectEditor::Comment);
  connect(act_.headerComment, &QAction::triggered, this, &ProjectEditor::HeaderComment);
  connect(act_.markCode, &QAction::triggered, this, [this] { Mark(RangeMark::kCode, tr("code")); });
  connect(act_.markData, &QAction::triggered, this, [this] { Mark(RangeMark::kWords, tr("data")); });
  connect(act_.markText, &QAction::triggered, this, [this] { Mark(RangeMark::kText, tr("text")); });
  connect(act_.markBytes, &QAction::triggered, this, [this] { Mark(RangeMark::kBytes, tr("bytes")); });
  connect(act_.markTable, &QAction::triggered, this,
          [this] { Mark(RangeMark::kAddressTable, tr("a table of addresses")); });
  connect(act_.undo, &QAction::triggered, this, &ProjectEditor::Undo);
  connect(act_.redo, &QAction::triggered, this, &ProjectEditor::Redo);
  connect(act_.typeInListing, &QAction::toggled, this, [this](bool on) { listing_.SetReadOnly(!on); });
  listing_.SetReadOnly(true);

  connect(stack_, &QUndoStack::indexChanged, this, &ProjectEditor::UpdateActions);
  connect(stack_, &QUndoStack::cleanChanged, this, &ProjectEditor::UpdateModified);
  connect(&listing_, &LineView::ModificationChanged, this, &ProjectEditor::UpdateModified);
  connect(&document_, &Document::LoadStarted, this, &ProjectEditor::UpdateActions);
  // The history goes with the file it was made on, not with a load that
  // fails or is cancelled.
  connect(&document_, &Document::Replacing, this, [this] {
    stack_->clear();
    UpdateActions();
  });
  connect(&document_, &Document::Loaded, this, &ProjectEditor::LoadEnded);
  connect(&document_, &Document::LoadFailed, this, &ProjectEditor::UpdateActions);
  connect(&document_, &Document::LoadCancelled, this, &ProjectEditor::UpdateActions);
  UpdateActions();
}

QAction* ProjectEditor::MakeAction(const char* name, const QString& text, const QKeySequence& key) {
  auto* action = new QAction(text, &window_);
  action->setObjectName(name);
  if (!key.isEmpty()) action->setShortcut(key);
  window_.addAction(action);
  return action;
}

QList<QAction*> ProjectEditor::Actions() const {
  return {act_.undo,     act_.redo,     act_.rename,    act_.renameAddress, act_.comment,   act_.headerComment,
          act_.markCode, act_.markData, act_.markBytes, act_.markText,      act_.markTable, act_.typeInListing};
}

void ProjectEditor::AddTo(QMenu& menu) const {
  menu.addSeparator();
  menu.addActions({act_.undo, act_.redo});
  menu.addSeparator();
  menu.addActions({act_.rename, act_.renameAddress, act_.comment, act_.headerComment});
  menu.addActions({act_.markCode, act_.markData, act_.markBytes, act_.markText, act_.markTable});
  menu.addSeparator();
  menu.addAction(act_.typeInListing);
}

// --- the edits ---

void ProjectEditor::Rename() {
  if (const auto reg = CursorRegister())
    RenameRegister(*reg);
  else
    RenameAddress();
}

void ProjectEditor::RenameRegister(std::uint16_t address) {
  const Session& core = document_.Core();
  const std::string* now = core.project().NameAt(NameKind::kRegister, address);
  const Referent reg{Referent::Kind::kRegister, address};
  const QString where = tr("register 0x%1").arg(QString("%1").arg(address, 3, 16, QLatin1Char('0')).toUpper());
  const QString shown = FromUtf8(ReferentName(reg, document_.Labels(), core.sfrTable(), core.deviceSelected()));
  const QString label = shown.startsWith("0x") ? tr("Name of %1 (empty: none):").arg(where)
                                               : tr("Name of %1 (%2) (empty: none):").arg(where, shown);
  const QString typed =
      Dialogs::Get().Text(&window_, tr("Rename register"), label, now ? FromUtf8(*now) : QString()).trimmed();
  if (typed.isNull()) return;  // cancelled
  if (typed.isEmpty()) {
    if (now) Push(ProjectEdit::RemoveName(NameKind::kRegister, address), tr("Remove the name of %1").arg(where));
    return;
  }
  if (now && FromUtf8(*now) == typed) return;
  Push(ProjectEdit::SetName(NameKind::kRegister, address, Utf8(typed)), tr("Name %1 %2").arg(where, typed));
}

void ProjectEditor::RenameAddress() {
  const auto address = CursorAddress();
  if (!address) return;
  const Session& core = document_.Core();
  const Project& project = core.project();
  // A name it has keeps its kind; else what the analysis says the address is.
  NameKind kind = NameKind::kCode;
  if (project.NameAt(NameKind::kData, *address)) {
    kind = NameKind::kData;
  } else if (!project.NameAt(NameKind::kCode, *address) && core.analyzed()) {
    const WordRole role = core.analysis().RoleAt(*address);
    if (role == WordRole::kData || role == WordRole::kText || role == WordRole::kErased) kind = NameKind::kData;
  }
  const std::string* now = project.NameAt(kind, *address);
  const QString where = AddressText(*address);
  const QString typed =
      Dialogs::Get()
          .Text(&window_, tr("Rename"), tr("Name of %1 (empty: none):").arg(where), now ? FromUtf8(*now) : QString())
          .trimmed();
  if (typed.isNull()) return;  // cancelled
  if (typed.isEmpty()) {
    if (now) Push(ProjectEdit::RemoveName(kind, *address), tr("Remove the name of %1").arg(where));
    return;
  }
  if (now && FromUtf8(*now) == typed) return;
  Push(ProjectEdit::SetName(kind, *address, Utf8(typed)), tr("Rename %1 to %2").arg(where, typed));
}

void ProjectEditor::Comment() {
  if (const auto address = CursorAddress())
    AskText(document_.Core().project().Comments(), *address,
            {tr("Comment"), tr("Comment at %1"), tr("Remove the comment at %1")}, AddressText(*address),
            &ProjectEdit::SetComment);
}

void ProjectEditor::AskText(const std::map<std::uint32_t, std::string>& texts, std::uint32_t address,
                            const TextWords& words, const QString& place,
                            ProjectEdit (*edit)(std::uint32_t, std::optional<std::string>)) {
  const auto it = texts.find(address);
  const QString now = it == texts.end() ? QString() : FromUtf8(it->second);
  QString typed = Dialogs::Get().Text(&window_, words.caption, tr("%1 (empty: none):").arg(words.edit.arg(place)), now);
  if (typed.isNull()) return;
  typed = typed.trimmed();
  if (typed == now) return;
  if (typed.isEmpty())
    Push(edit(address, std::nullopt), words.remove.arg(place));
  else
    Push(edit(address, Utf8(typed)), words.edit.arg(place));
}

void ProjectEditor::HeaderComment() {
  const LineView& view = sync_.Code();
  const RowInfo info = view.InfoOf(view.Caret().line);
  std::optional<std::uint32_t> address;
  if (info.address >= 0 && info.kind == LineKind::kLabel) {
    address = static_cast<std::uint32_t>(info.address);
  } else if (info.address >= 0) {
    if (const Routine* routine = RoutineHolding(document_.Analysis(), static_cast<std::uint32_t>(info.address)))
      address = routine->entry;
  }
  const Label* label = address ? document_.Labels().At(*address) : nullptr;
  if (!label) {
    Status(tr("No routine here: put the cursor on a label or on an instruction of a routine"));
    return;
  }
  AskText(document_.Core().project().Headers(), *address,
          {tr("Header comment"), tr("Header comment of %1"), tr("Remove the header comment of %1")},
          tr("%1 at %2").arg(FromUtf8(document_.Labels().Name(*label)), AddressText(*address)),
          &ProjectEdit::SetHeader);
}

void ProjectEditor::Mark(RangeMark mark, const QString& what) {
  const auto span = MarkedSpan();
  if (!span) {
    Status(tr("Nothing to mark here: put the cursor on an instruction or a data word, or select lines"));
    return;
  }
  const auto [start, end] = *span;
  Push(ProjectEdit::Mark(start, end, mark), tr("Mark %1-%2 as %3").arg(AddressText(start), AddressText(end - 1), what));
}

bool ProjectEditor::Push(const ProjectEdit& edit, const QString& text) {
  if (const std::string why = document_.Refusal(edit); !why.empty()) {
    Dialogs::Get().Error(&window_, tr(kTitle), tr("%1: %2").arg(text, FromUtf8(why)));
    return false;
  }
  if (!MayRelist()) return false;
  const auto undo = Perform(edit);
  if (!undo) return false;
  stack_->push(new EditCommand(*this, edit, *undo, text));
  Status(text);
  return true;
}

std::optional<ProjectEdit> ProjectEditor::Perform(const ProjectEdit& edit) {
  const Place place = Keep();
  try {
    ProjectEdit undo = document_.Apply(edit);
    Restore(place);
    return undo;
  } catch (const std::exception& e) {
    Dialogs::Get().Error(&window_, tr(kTitle), QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

Project ProjectEditor::Replace(Project project) {
  const Place place = Keep();
  Project old = document_.ReplaceProject(std::move(project));
  Restore(place);
  return old;
}

bool ProjectEditor::PushReplace(Project project, const QString& text) {
  if (!MayRelist()) return false;
  Project old = Replace(std::move(project));
  stack_->push(new ReplaceCommand(*this, std::move(old), text));
  Status(text);
  return true;
}

void ProjectEditor::Undo() {
  if (stack_->canUndo() && MayRelist()) stack_->undo();
}

void ProjectEditor::Redo() {
  if (stack_->canRedo() && MayRelist()) stack_->redo();
}

std::optional<std::uint32_t> ProjectEditor::CursorAddress() {
  // The view shown (the listing or the source) says where the cursor is.
  const LineView& view = sync_.Code();
  const std::int64_t address = view.InfoOf(view.Caret().line).address;
  if (address < 0) {
    Status(tr("This line shows no address: put the cursor on an instruction, a data word or a label"));
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(address);
}

std::optional<std::uint16_t> ProjectEditor::CursorRegister() const {
  const LineView& view = sync_.Code();
  const RowInfo info = view.InfoOf(view.Caret().line);
  if (info.address < 0 || info.kind != LineKind::kInstruction || !document_.IsOpen()) return std::nullopt;
  const auto referent = ReferentAt(document_.Image(), document_.Analysis(), document_.Decode(),
                                   static_cast<std::uint32_t>(info.address), false);
  if (!referent || referent->kind != Referent::Kind::kRegister) return std::nullopt;
  return static_cast<std::uint16_t>(referent->address);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> ProjectEditor::MarkedSpan() const {
  const LineView& view = sync_.Code();
  const CodeModel& model = sync_.Model();
  LineView::Pos from = std::min(view.Anchor(), view.Caret());
  LineView::Pos to = std::max(view.Anchor(), view.Caret());
  // Lines selected down to the start of the next one end on the line before.
  if (to.line > from.line && to.column == 0) --to.line;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> span;
  for (std::size_t line = from.line; line <= to.line && line < view.LineCount(); ++line) {
    const auto row = view.RowOf(line);
    const auto items = row ? model.ItemsOf(*row) : std::nullopt;
    if (!items) continue;
    const std::int64_t first = document_.Words().Info(items->first).address;
    const std::int64_t last = document_.Words().Info(items->second).address;
    if (first < 0 || last < 0) continue;  // a record's label or a section's marker
    // Whole words: a lone byte stands for the word it is half of.
    const auto start = static_cast<std::uint32_t>(first) & ~1u;
    const auto end = (static_cast<std::uint32_t>(last) + 2) & ~1u;
    if (!span)
      span.emplace(start, end);
    else
      span = {std::min(span->first, start), std::max(span->second, end)};
  }
  return span;
}

// --- saving and the questions ---

bool ProjectEditor::HasUnsavedEdits() const { return !stack_->isClean(); }

bool ProjectEditor::Save() {
  if (stack_->isClean() || document_.FileName().isEmpty()) return true;
  const QString file = document_.ProjectFileName();
  if (document_.ProjectFileSetAside() && QFileInfo::exists(file) &&
      !Dialogs::Get().Ask(
          &window_, tr(kTitle),
          tr("%1 was not used when the image was opened. Write the window's project over it?").arg(file)))
    return false;
  try {
    document_.SaveProject();
  } catch (const std::exception& e) {
    Dialogs::Get().Error(&window_, tr(kTitle), tr("%1: %2").arg(file, QString::fromLocal8Bit(e.what())));
    return false;
  }
  stack_->setClean();
  Status(tr("Project saved to %1").arg(file));
  return true;
}

bool ProjectEditor::MayDiscardEdits() {
  if (stack_->isClean()) return true;
  switch (Dialogs::Get().AskUnsaved(
      &window_, tr(kTitle),
      tr("The project (names, comments, marks) has unsaved edits. Save them before they are lost?"))) {
    case Dialogs::Unsaved::Save: return Save();
    case Dialogs::Unsaved::Discard: return true;
    case Dialogs::Unsaved::Cancel: break;
  }
  return false;
}

bool ProjectEditor::MayRelist() {
  if (!listing_.IsModified()) return true;
  switch (Dialogs::Get().AskUnsaved(&window_, tr(kTitle),
                                    tr("The listing is made again with the project's change, and the text typed "
                                       "into it goes. Save the listing first?"))) {
    case Dialogs::Unsaved::Save:
      if (auto* save = window_.findChild<QAction*>("saveListing")) save->trigger();
      return !listing_.IsModified();
    case Dialogs::Unsaved::Discard: return true;
    case Dialogs::Unsaved::Cancel: break;
  }
  return false;
}

void ProjectEditor::LoadEnded() {
  stack_->clear();
  UpdateActions();
  if (!document_.ProjectRefusal().isEmpty()) {
    Dialogs::Get().Error(
        &window_, tr(kTitle),
        tr("%1\n\nThe image is shown without its project; the file is left as it is.").arg(document_.ProjectRefusal()));
    return;
  }
  if (!document_.ProjectForOtherImage()) return;
  const std::uint64_t made = document_.Core().project().identity->size;
  const QString question = tr("%1 was made for another image (%2 bytes; this one has %3 bytes). "
                              "Use its names, comments and marks with this image?")
                               .arg(document_.ProjectFileName())
                               .arg(made)
                               .arg(IdentityOf(document_.Image()).size);
  if (Dialogs::Get().Ask(&window_, tr(kTitle), question)) return;
  const Place place = Keep();
  document_.DropProject();
  Restore(place);
}

void ProjectEditor::UpdateActions() {
  const bool listed = document_.IsOpen() && !document_.IsLoading();
  for (QAction* a : {act_.rename, act_.renameAddress, act_.comment, act_.headerComment, act_.markCode, act_.markData,
                     act_.markBytes, act_.markText, act_.markTable})
    a->setEnabled(listed);
  act_.undo->setEnabled(listed && stack_->canUndo());
  act_.redo->setEnabled(listed && stack_->canRedo());
  act_.undo->setText(stack_->canUndo() ? tr("&Undo %1").arg(stack_->undoText()) : tr("&Undo"));
  act_.redo->setText(stack_->canRedo() ? tr("&Redo %1").arg(stack_->redoText()) : tr("&Redo"));
}

void ProjectEditor::UpdateModified() { window_.setWindowModified(!stack_->isClean() || listing_.IsModified()); }

// --- the view's place ---

ProjectEditor::Place ProjectEditor::Keep() const {
  const LineView& view = sync_.Code();
  return {view.Anchor(),
          view.Caret(),
          view.verticalScrollBar()->value(),
          view.horizontalScrollBar()->value(),
          sync_.LocationOf(view.Caret().line),
          view.LineCount()};
}

void ProjectEditor::Restore(const Place& place) {
  // Text typed into the listing went with the edit (MayRelist asked).
  if (listing_.IsModified() && document_.HasListing())
    listing_.SetModel(&document_.Listing(), document_.ListingIndex());
  // The view shown keeps its place: the caret by its line where the lines
  // stayed, else by the address it was at.
  LineView& view = sync_.Code();
  view.verticalScrollBar()->setValue(place.top);
  view.horizontalScrollBar()->setValue(place.left);
  const std::size_t lines = view.LineCount();
  if (lines == place.lines && place.caret.line < lines && place.anchor.line < lines &&
      sync_.LocationOf(place.caret.line) == place.location) {
    // The same lines: the same caret and selection (a line may have become
    // shorter).
    const auto within = [&view](LineView::Pos p) {
      return LineView::Pos{p.line, std::min(p.column, view.Line(p.line).size())};
    };
    view.SetSelection(within(place.anchor), within(place.caret));
    view.verticalScrollBar()->setValue(place.top);
  } else {
    sync_.Show(place.location);
  }
  sync_.FromCode(view.Caret().line);
}

void ProjectEditor::Status(const QString& message) { window_.statusBar()->showMessage(message, 10000); }

}  // namespace tolvane::gui
