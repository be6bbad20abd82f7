// The main window's saves, imports and exports: the project (Save), what the
// code view shows (Save As), the listing and the source, the reader's names
// as a label file in and out, and the analysis as JSON.
#include <QAction>
#include <QFileInfo>
#include <QStatusBar>

#include "dialogs.h"
#include "document.h"
#include "file_names.h"
#include "lineview.h"
#include "main_window.h"
#include "project/project.h"
#include "project/ulist.h"
#include "project_editor.h"
#include "session/outputs.h"
#include "text/textfile.h"

namespace tolvane::gui {

namespace {

// Whether `target` is the HEX file shown: a save there would destroy it.
bool IsFile(const QString& target, const QString& hexFile) {
  if (hexFile.isEmpty()) return false;
  const QFileInfo a(target), b(hexFile);
  return a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath();
}

}  // namespace

void MainWindow::Save() {
  const bool project = editor_->HasUnsavedEdits();
  const bool typed = listingPane_->IsModified();
  if (!project && !typed) {
    ShowStatus(document_->IsOpen() ? tr("Nothing to save: the project has no unsaved edits")
                                   : tr("Nothing to save: no file is open"),
               5000);
    return;
  }
  if (typed) SaveListing();
  if (project) editor_->Save();
}

void MainWindow::SaveAs() {
  if (ListingShown())
    SaveListingAs();
  else
    SaveSource();
}

bool MainWindow::WriteListing(const QString& fileName) {
  if (IsFile(fileName, document_->FileName())) {
    Dialogs::Get().Error(this, kCaption, tr("%1: is the HEX file being listed; it is not overwritten").arg(fileName));
    return false;
  }
  try {
    // What the pane shows where it was typed into, else the listing itself
    // (made now when it was not shown yet).
    if (listingPane_->IsEdited()) {
      SaveLines(ToPath(fileName), listingPane_->Lines());
    } else {
      document_->MakeListing();
      SaveLines(ToPath(fileName), document_->Core().listing());
    }
  } catch (const std::exception& e) {
    Dialogs::Get().Error(this, kCaption, ErrorText(fileName, e));
    return false;
  }
  listingPane_->SetModified(false);
  ShowStatus(tr("Saved to %1").arg(fileName), 10000);
  return true;
}

void MainWindow::SaveListing() { WriteListing(FromPath(SavePath(ToPath(chosenFile_), OutputKind::kListing))); }

void MainWindow::SaveListingAs() {
  const QString start =
      chosenFile_.isEmpty() ? QString() : FromPath(SavePath(ToPath(chosenFile_), OutputKind::kListing));
  const QString name =
      Dialogs::Get().SaveFileName(this, tr("Save listing as"), start, tr("Listings (*.txt);;All files (*)"));
  if (!name.isEmpty()) WriteListing(name);
}

QString MainWindow::AskTarget(const QString& caption, const std::filesystem::path& start, const QString& filter) {
  const QString hexFile = document_->FileName();
  if (!document_->IsOpen()) {
    Dialogs::Get().Error(this, kCaption, tr("Open a HEX file first: %1 is made from it.").arg(caption));
    return {};
  }
  const QString name = Dialogs::Get().SaveFileName(this, caption, FromPath(start), filter);
  if (name.isEmpty()) return {};
  if (IsFile(name, hexFile)) {
    Dialogs::Get().Error(this, kCaption, tr("%1: is the HEX file being listed; it is not overwritten").arg(name));
    return {};
  }
  return name;
}

void MainWindow::SaveSource() {
  const QString hexFile = document_->FileName();
  const QString name = AskTarget(tr("Save as source"), SavePath(ToPath(hexFile), OutputKind::kSource),
                                 tr("Assembler source (*.asm);;All files (*)"));
  if (name.isEmpty()) return;
  try {
    const auto lines = document_->SourceLines(QFile::encodeName(QFileInfo(hexFile).fileName()).toStdString());
    WriteLinesAtomic(ToPath(name), lines, "\n");
  } catch (const std::exception& e) {
    Dialogs::Get().Error(this, kCaption, ErrorText(name, e));
    return;
  }
  ShowStatus(tr("Saved to %1").arg(name), 10000);
}

void MainWindow::ImportUlist() {
  if (!document_->IsOpen()) {
    Dialogs::Get().Error(this, kCaption, tr("Open a HEX file first: the names are the image's."));
    return;
  }
  const QString name = Dialogs::Get().OpenFileName(this, tr("Names from a label file"),
                                                   QFileInfo(document_->FileName()).absolutePath() + '/',
                                                   tr("Label files (*.ulist);;All files (*)"), "ulist");
  if (name.isEmpty()) return;
  Project project = document_->Core().project();
  try {
    tolvane::ImportUlist(project, ReadTextLines(ToPath(name)), &document_->Core().reservedNames());
  } catch (const std::exception& e) {
    Dialogs::Get().Error(this, kCaption, ErrorText(name, e));
    return;
  }
  if (project == document_->Core().project()) {
    ShowStatus(tr("%1 holds no name the project lacks").arg(name), 10000);
    return;
  }
  editor_->PushReplace(std::move(project), tr("Import the names of %1").arg(QFileInfo(name).fileName()));
}

void MainWindow::ExportUlist() {
  std::filesystem::path start = ToPath(document_->FileName());
  start += ".ulist";
  const QString name = AskTarget(tr("Names as a label file"), start, tr("Label files (*.ulist);;All files (*)"));
  if (name.isEmpty()) return;
  // Only what gpdasm reads back, and only names the image has a place for.
  std::vector<std::string> warnings;
  try {
    WriteLinesAtomic(ToPath(name), FormatUlist(document_->Core().project(), &document_->Image(), &warnings), "\n");
  } catch (const std::exception& e) {
    Dialogs::Get().Error(this, kCaption, ErrorText(name, e));
    return;
  }
  if (warnings.empty()) {
    ShowStatus(tr("Saved to %1").arg(name), 10000);
    return;
  }
  QStringList said;
  for (const std::string& w : warnings) said << QString::fromStdString(w);
  Dialogs::Get().Error(this, kCaption, tr("Saved to %1, with changes:\n%2").arg(name, said.join('\n')));
}

void MainWindow::ExportJson() {
  const QString hexFile = document_->FileName();
  const QString name = AskTarget(tr("The analysis as JSON"), SavePath(ToPath(hexFile), OutputKind::kJson),
                                 tr("JSON documents (*.json);;All files (*)"));
  if (name.isEmpty()) return;
  const std::string shownName = QFile::encodeName(QFileInfo(hexFile).fileName()).toStdString();
  try {
    WriteLineBlocksAtomic(
        ToPath(name), [&](const LineBlockSink& sink) { WriteJson(document_->Core(), shownName, sink); },
        FormatOf(OutputKind::kJson).lineEnd);
  } catch (const std::exception& e) {
    Dialogs::Get().Error(this, kCaption, ErrorText(name, e));
    return;
  }
  ShowStatus(tr("Saved to %1").arg(name), 10000);
}

}  // namespace tolvane::gui
