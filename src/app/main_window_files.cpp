// The main window's files: the open flow with its device dialog, the ends of a
// load, and the saves.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>

#include "device/discovery.h"
#include "device_dialog.h"
#include "dialogs.h"
#include "document.h"
#include "label_list.h"
#include "lineview.h"
#include "main_window.h"
#include "memorymap.h"
#include "project/project.h"
#include "project_editor.h"
#include "reference_list.h"
#include "text/errors.h"
#include "text/textfile.h"

namespace tolvane::gui {

namespace {

constexpr const char* kLastFolderKey = "Files/lastFolder";

std::filesystem::path ToPath(const QString& fileName) {
  return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

QString FromPath(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QString FromBytes(const std::string& text) { return QFile::decodeName(QByteArray::fromStdString(text)); }

// "FILE:LINE: message", or "FILE: message" where no line is known.
QString ErrorText(const QString& file, const std::exception& e) {
  QString text = file;
  if (const auto* input = dynamic_cast<const InputError*>(&e); input && input->line() > 0)
    text += ':' + QString::number(input->line());
  return text + ": " + QString::fromLocal8Bit(e.what());
}

}  // namespace

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!firstShow_) return;
  firstShow_ = false;
  // The first showing starts the open flow. It runs once the window is on the
  // screen, so that the dialogs have a visible window to sit over.
  if (!startFile_.isEmpty() || chosenFile_.isEmpty())
    QMetaObject::invokeMethod(
        this, [this] { StartUp(); }, Qt::QueuedConnection);
}

void MainWindow::StartUp() {
  startUpRunning_ = true;
  OpenFlow(startFile_);
  // A load that was started ends the start-up when it ends.
  if (!document_->IsLoading()) EndStartUp();
}

void MainWindow::EndStartUp() {
  if (!startUpRunning_) return;
  startUpRunning_ = false;
  emit StartUpFinished();
}

bool MainWindow::MayDiscardEdits() {
  if (!editor_->MayDiscardEdits()) return false;
  if (!listingPane_->IsModified()) return true;
  switch (
      Dialogs::Get().AskUnsaved(this, kCaption, "The listing has been edited. Save the edits before they are lost?")) {
    case Dialogs::Unsaved::Save: SaveListing(); return !listingPane_->IsModified();
    case Dialogs::Unsaved::Discard: return true;
    case Dialogs::Unsaved::Cancel: break;
  }
  return false;
}

std::optional<DeviceSelection> MainWindow::ChooseDevice(const std::string& preselected) {
  DeviceChoice choice;
  if (hasStartDevice_) {
    hasStartDevice_ = false;
    choice = {deviceDialog_->IncludeFolder(), QFile::encodeName(startDevice_).toStdString()};
  } else {
    const Session& core = document_->Core();
    deviceDialog_->SetChoice({core.includeFolder(), preselected.empty() ? core.deviceName() : preselected});
    const int result = Dialogs::Get().Exec(*deviceDialog_);
    activateWindow();  // the keys go to the window again, not to the dialog gone
    if (result != QDialog::Accepted) return std::nullopt;
    choice = deviceDialog_->Choice();
  }
  try {
    return DeviceSelection::Read(choice.includeFolder, choice.device);
  } catch (const std::exception& e) {
    Dialogs::Get().Error(this, kCaption, ErrorText(FromPath(IncFilePath(choice.includeFolder, choice.device)), e));
    return std::nullopt;
  }
}

void MainWindow::OpenFlow(const QString& knownFile) {
  if (document_->IsLoading() || !MayDiscardEdits()) return;
  // The device read here is used by the load of the file chosen next; without
  // a file it goes, and the window stays as it was.
  const bool deviceNamed = hasStartDevice_;  // by the command line, which goes before the project
  std::optional<DeviceSelection> device =
      ChooseDevice(knownFile.isEmpty() ? std::string() : Document::ProjectDevice(knownFile));
  if (!device) return;
  QString fileName = knownFile;
  if (fileName.isEmpty()) {
    QString start = chosenFile_;
    if (start.isEmpty()) {
      const QString folder = QSettings().value(kLastFolderKey).toString();
      if (!folder.isEmpty()) start = folder + '/';
    }
    fileName = Dialogs::Get().OpenFileName(this, "Open", start, kHexFilter, kHexSuffix);
    if (fileName.isEmpty()) return;
    if (!deviceNamed) device = OfferProjectDevice(fileName, std::move(*device));
  }
  chosenFile_ = fileName;
  QSettings settings;
  settings.setValue(kLastFolderKey, QFileInfo(fileName).absolutePath());
  if (!device->name().empty()) settings.setValue(DeviceDialog::kLastDeviceKey, FromBytes(device->name()));
  document_->Load(fileName, std::move(*device));
}

DeviceSelection MainWindow::OfferProjectDevice(const QString& file, DeviceSelection chosen) {
  const std::string named = Document::ProjectDevice(file);
  if (named.empty() || QString::fromStdString(named).compare(FromBytes(chosen.name()), Qt::CaseInsensitive) == 0)
    return chosen;
  const QString project = FromPath(ProjectPath(ToPath(file)));
  const QString instead =
      chosen.name().empty() ? QString("without a device") : "instead of the " + FromBytes(chosen.name());
  if (!Dialogs::Get().Ask(this, kCaption,
                          QString("%1 was saved with the device %2. List the image for the %2 %3?")
                              .arg(project, FromBytes(named), instead)))
    return chosen;
  const std::string folder = deviceDialog_->Choice().includeFolder;
  try {
    return DeviceSelection::Read(folder, named);
  } catch (const std::exception& e) {
    Dialogs::Get().Error(this, kCaption, ErrorText(FromPath(IncFilePath(folder, named)), e));
    return chosen;
  }
}

void MainWindow::LoadStarted() {
  // The document's lists go as the load starts; so do the panes showing them.
  for (LineView* pane : {hexPane_, wordPane_, listingPane_, sourcePane_}) pane->Clear();
  countsLabel_->clear();
  loadTimeLabel_->clear();
  lastBytes_.reset();
  statusBar()->clearMessage();
  SetBusy(true);
}

void MainWindow::Loaded() {
  SetBusy(false);
  const Document& d = *document_;
  hexPane_->setEnabled(true);
  hexPane_->SetModel(&d.Hex(), d.HexIndex());
  wordPane_->SetModel(&d.Words(), d.WordIndex());
  listingPane_->SetModel(&d.Listing(), d.ListingIndex());
  navigator_->Clear();
  SetGutter();
  fileLabel_->setText(d.FileName() + d.ChecksumNote());
  checksumLabel_->setText(d.ChecksumNote().trimmed());
  checksumLabel_->setVisible(!d.ChecksumNote().isEmpty());
  setWindowTitle(QFileInfo(d.FileName()).fileName() + "[*] - " + kCaption);
  AddRecent(d.FileName());
  const ListingSummary& s = d.Summary();
  countsLabel_->setText(QString("%1 words, %2 instructions, %3 labels, %4 warnings")
                            .arg(s.words)
                            .arg(s.instructions)
                            .arg(s.labels)
                            .arg(s.warnings));
  loadTimeLabel_->setText(QString("loaded in %1 s").arg(d.LoadSeconds(), 0, 'f', 2));
  ShowDevice();
  EndStartUp();
}

void MainWindow::LoadFailed(const QString& message) {
  SetBusy(false);
  // The HEX lines that were read stay on view, with the caption of the last
  // file listed.
  hexPane_->setEnabled(true);
  hexPane_->SetModel(&document_->Hex(), document_->HexIndex());
  ShowDevice();
  Dialogs::Get().Error(this, kCaption, message);
  EndStartUp();
}

void MainWindow::LoadCancelled() {
  SetBusy(false);
  // The panes were emptied when the load started.
  fileLabel_->clear();
  checksumLabel_->hide();
  setWindowTitle(QString(kCaption) + "[*]");
  ShowStatus("Loading cancelled", 5000);
  ShowDevice();
  EndStartUp();
}

void MainWindow::SetBusy(bool busy) {
  for (QAction* a : {act_.open, act_.saveListing, act_.saveListingAs, act_.saveSource}) a->setEnabled(!busy);
  recentMenu_->setEnabled(!busy && !recentMenu_->actions().isEmpty());
  if (busy) {
    // The progress bar and Cancel come up once a load takes long enough to
    // watch: a quick one shows no flicker (and no repaint of the bar).
    progress_->setValue(0);
    progressDelay_->start();
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    progressDelay_->stop();
    progress_->hide();
    cancelLoad_->hide();
    QApplication::restoreOverrideCursor();
  }
}

void MainWindow::ShowDevice() {
  const Session& core = document_->Core();
  deviceLabel_->setText(core.deviceSelected() ? "Device: " + FromBytes(core.deviceName())
                                              : QString("No device (common SFR names)"));
}

namespace {

// Whether `target` is the HEX file shown: a save there would destroy it.
bool IsFile(const QString& target, const QString& hexFile) {
  if (hexFile.isEmpty()) return false;
  const QFileInfo a(target), b(hexFile);
  return a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath();
}

}  // namespace

bool MainWindow::WriteListing(const QString& fileName) {
  if (IsFile(fileName, document_->FileName())) {
    Dialogs::Get().Error(this, kCaption, fileName + ": is the HEX file being listed; it is not overwritten");
    return false;
  }
  try {
    SaveLines(ToPath(fileName), listingPane_->Lines());
  } catch (const std::exception& e) {
    Dialogs::Get().Error(this, kCaption, ErrorText(fileName, e));
    return false;
  }
  listingPane_->SetModified(false);
  ShowStatus("Saved to " + fileName, 10000);
  return true;
}

void MainWindow::SaveListing() {
  WriteListing(FromPath(SavePath(ToPath(chosenFile_), OutputKind::kListing)));
  editor_->Save();
}

void MainWindow::SaveListingAs() {
  const QString start =
      chosenFile_.isEmpty() ? QString() : FromPath(SavePath(ToPath(chosenFile_), OutputKind::kListing));
  const QString name = Dialogs::Get().SaveFileName(this, "Save listing as", start, "Listings (*.txt);;All files (*)");
  if (!name.isEmpty()) WriteListing(name);
}

void MainWindow::SaveSource() {
  const QString hexFile = document_->FileName();
  if (hexFile.isEmpty() || document_->Core().hexLines().empty()) {
    Dialogs::Get().Error(this, kCaption, "Open a HEX file first: the source is made from it.");
    return;
  }
  const QString start = FromPath(SavePath(ToPath(hexFile), OutputKind::kSource));
  const QString name =
      Dialogs::Get().SaveFileName(this, "Save as source", start, "Assembler source (*.asm);;All files (*)");
  if (name.isEmpty()) return;
  if (IsFile(name, hexFile)) {
    Dialogs::Get().Error(this, kCaption, name + ": is the HEX file being listed; it is not overwritten");
    return;
  }
  try {
    const auto lines = document_->SourceLines(QFileInfo(hexFile).fileName().toStdString());
    WriteLinesAtomic(ToPath(name), lines, "\n");
  } catch (const std::exception& e) {
    Dialogs::Get().Error(this, kCaption, ErrorText(name, e));
    return;
  }
  ShowStatus("Saved to " + name, 10000);
}

void MainWindow::SetInstructionSet(InstructionSetChoice choice) {
  QAction* const action = choice == InstructionSetChoice::kStandard   ? act_.setStandard
                          : choice == InstructionSetChoice::kExtended ? act_.setExtended
                                                                      : act_.setAuto;
  const InstructionSetChoice current = document_->InstructionSet();
  const bool relist =
      !document_->FileName().isEmpty() && !document_->IsLoading() && !document_->Core().hexLines().empty();
  if (current != choice && relist && !MayDiscardEdits()) {
    // The edits stay, and so does the set they were made in.
    SetInstructionSet(current);
    return;
  }
  action->setChecked(true);
  if (current == choice) return;
  document_->SetInstructionSet(choice);
  if (relist) document_->Load(document_->FileName());
}

}  // namespace tolvane::gui
