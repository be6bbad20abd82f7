#pragma once
// The one door through which the windows reach modal dialogs: the file dialogs,
// the message boxes, the questions and the modal showing of the device dialog. The program
// uses the real dialogs; a test installs its own Dialogs whose answers it sets
// beforehand, so that nothing ever waits on a modal dialog.
#include <QString>

class QDialog;
class QWidget;

namespace tolvane::gui {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Asks for an existing file. `fileName` is the name the dialog starts with
  // (it may be empty); `filter` is a name filter such as "Hex files (*.hex)";
  // `defaultSuffix` is added to a typed name without an extension.
  // Returns the chosen full name, or an empty text when the user cancels.
  virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& fileName, const QString& filter,
                               const QString& defaultSuffix);

  // Asks for a file name to write to; an empty text when the user cancels.
  virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& fileName, const QString& filter);

  // Asks for a line of text; a null text when the user cancels (an empty
  // text, not null, when the user answers with none).
  virtual QString Text(QWidget* parent, const QString& caption, const QString& label, const QString& text);

  // Asks a question to be answered Yes or No; true for Yes.
  virtual bool Ask(QWidget* parent, const QString& title, const QString& text);

  // What to do with edits that would be lost.
  enum class Unsaved { Save, Discard, Cancel };
  virtual Unsaved AskUnsaved(QWidget* parent, const QString& title, const QString& text);

  // Shows a message (rich text allowed) and waits until the user dismisses it.
  virtual void Info(QWidget* parent, const QString& title, const QString& text);

  // Asks for a folder; an empty text when the user cancels.
  virtual QString ExistingDirectory(QWidget* parent, const QString& caption, const QString& dir);

  // Shows an error message and waits until the user dismisses it.
  virtual void Error(QWidget* parent, const QString& title, const QString& text);

  // Shows the dialog modally and returns its result code.
  virtual int Exec(QDialog& dialog);

  // The dialogs in use: the real ones unless a test has installed others.
  static Dialogs& Get();
  // Installs `dialogs` (not owned); nullptr brings back the real dialogs.
  static void Install(Dialogs* dialogs);
};

}  // namespace tolvane::gui
