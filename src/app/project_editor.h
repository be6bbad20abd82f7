#pragma once
// The reader's edits of the project, from the window: a name for what the
// line at the cursor names (N: a label line's label, the register an
// instruction's file operand addresses, else the line's address; Shift+N
// always the address), a comment there (;), a header comment of the label
// there or of the routine the instruction belongs to (:), and a mark of the
// instruction at the cursor or of the selected lines as code (C), data words
// (D), bytes (B), text (A) or a table of addresses (T). Each is a
// command on an undo stack (Ctrl+Z, Ctrl+Shift+Z) over the document's
// project; the document lists again, and the listing pane stays where it was.
//
// The editor also asks what a load's project file calls for (a refused file,
// a file made for another image), writes the project with the window's Save
// and asks before unsaved edits are lost. While the listing takes the edit
// keys, typing into it is a mode of its own ("Type in the listing").
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "lineview.h"
#include "navigator.h"
#include "project/project.h"

class QAction;
class QMainWindow;
class QMenu;
class QUndoStack;

namespace tolvane::gui {

class Document;
class PaneSync;

class ProjectEditor : public QObject {
  Q_OBJECT

 public:
  // The listing pane is made read-only: typing into it is the mode's.
  ProjectEditor(Document& document, LineView& listing, PaneSync& sync, QMainWindow& window);

  // Adds the edit actions, undo and redo and the typing mode to a menu.
  void AddTo(QMenu& menu) const;
  QList<QAction*> Actions() const;

  bool HasUnsavedEdits() const;
  // Writes the project file when the project has unsaved edits. False when
  // the write failed (said so) or the user kept a set-aside file.
  bool Save();
  // Asks what to do with unsaved edits of the project (Save, Discard,
  // Cancel); true when they may go.
  bool MayDiscardEdits();
  // Pushes the edit as a command (made at once) called `text`; false when it
  // was refused (said so) or the typed listing was kept.
  bool Push(const ProjectEdit& edit, const QString& text);

  // Makes an edit the undo stack holds, keeping the view at its place; the
  // edit that undoes it is returned. Refused edits end in a message and
  // nothing (the commands' way in).
  std::optional<ProjectEdit> Perform(const ProjectEdit& edit);
  // Puts a whole project in place of the one shown (an import) as one
  // command of the undo stack; the project it replaced is returned.
  Project Replace(Project project);
  // The same, pushed as a command called `text`; false when the typed
  // listing was kept.
  bool PushReplace(Project project, const QString& text);

 private:
  // The caret and selection of the code view shown and how it was scrolled.
  struct Place {
    LineView::Pos anchor, caret;
    int top = 0, left = 0;
    Location location;
    std::size_t lines = 0;
  };

  QAction* MakeAction(const char* name, const QString& text, const QKeySequence& key);
  void Rename();
  void RenameAddress();
  void RenameRegister(std::uint16_t address);
  void Comment();
  void HeaderComment();
  // What the dialog and the commands of a comment or a header are called:
  // the dialog's caption, the edit and the removal of the text at %1.
  struct TextWords {
    QString caption, edit, remove;
  };
  // Asks for the text of a comment or header at `address` (`texts`: those
  // the project has; `place` says where) and pushes `edit` of it; an empty
  // text removes it.
  void AskText(const std::map<std::uint32_t, std::string>& texts, std::uint32_t address, const TextWords& words,
               const QString& place, ProjectEdit (*edit)(std::uint32_t, std::optional<std::string>));
  void Mark(RangeMark mark, const QString& what);
  void Undo();
  void Redo();
  // The address of the caret's line; none (said so) on a line without one.
  std::optional<std::uint32_t> CursorAddress();
  // The register the file operand of the caret's instruction addresses, if any.
  std::optional<std::uint16_t> CursorRegister() const;
  // The bytes of the instruction or word at the caret, or of the selected
  // lines: [start, end).
  std::optional<std::pair<std::uint32_t, std::uint32_t>> MarkedSpan() const;
  // Text typed into the listing goes when it is made again: asked for first.
  bool MayRelist();
  void LoadEnded();
  void UpdateActions();
  void UpdateModified();
  Place Keep() const;
  void Restore(const Place& place);
  void Status(const QString& message);

  Document& document_;
  LineView& listing_;
  PaneSync& sync_;
  QMainWindow& window_;
  QUndoStack* stack_;
  struct Actions {
    QAction *rename, *renameAddress, *comment, *headerComment, *markCode, *markData, *markBytes, *markText, *markTable,
        *undo, *redo, *typeInListing;
  } act_{};
};

}  // namespace tolvane::gui
