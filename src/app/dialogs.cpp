#include "dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace tolvane::gui {

namespace {
Dialogs* installed = nullptr;
}  // namespace

QString Dialogs::OpenFileName(QWidget* parent, const QString& caption, const QString& fileName, const QString& filter,
                              const QString& defaultSuffix) {
  QFileDialog dialog(parent, caption);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(filter);
  dialog.setDefaultSuffix(defaultSuffix);
  if (!fileName.isEmpty()) dialog.selectFile(fileName);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

QString Dialogs::SaveFileName(QWidget* parent, const QString& caption, const QString& fileName, const QString& filter) {
  return QFileDialog::getSaveFileName(parent, caption, fileName, filter);
}

QString Dialogs::Text(QWidget* parent, const QString& caption, const QString& label, const QString& text) {
  bool ok = false;
  const QString answer = QInputDialog::getText(parent, caption, label, QLineEdit::Normal, text, &ok);
  // An empty answer is an answer (an empty note), not a cancel.
  if (ok && answer.isNull()) return QStringLiteral("");
  return ok ? answer : QString();
}

bool Dialogs::Ask(QWidget* parent, const QString& title, const QString& text) {
  return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
         QMessageBox::Yes;
}

Dialogs::Unsaved Dialogs::AskUnsaved(QWidget* parent, const QString& title, const QString& text) {
  const auto button = QMessageBox::warning(
      parent, title, text, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
  if (button == QMessageBox::Save) return Unsaved::Save;
  if (button == QMessageBox::Discard) return Unsaved::Discard;
  return Unsaved::Cancel;
}

void Dialogs::Info(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::RichText);
  box.exec();
}

QString Dialogs::ExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) {
  return QFileDialog::getExistingDirectory(parent, caption, dir);
}

void Dialogs::Error(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::critical(parent, title, text);
}

int Dialogs::Exec(QDialog& dialog) { return dialog.exec(); }

Dialogs& Dialogs::Get() {
  static Dialogs real;
  return installed ? *installed : real;
}

void Dialogs::Install(Dialogs* dialogs) { installed = dialogs; }

}  // namespace tolvane::gui
