// The main window's files: the open flow with its device dialog, the ends of a
// load, and the saves.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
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
#include "file_names.h"
#include "label_list.h"
#include "lineview.h"
#include "main_window.h"
#include "memorymap.h"
#include "pane_sync.h"
#include "project/project.h"
#include "project_editor.h"
#include "reference_list.h"
#include "text/errors.h"
#include "text/textfile.h"

namespace tolvane::gui {

namespace {

constexpr const char* kLastFolderKey = "Files/lastFolder";

}  // namespace

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  QMetaObject::invokeMethod(this, &MainWindow::FitDocks, Qt::QueuedConnection);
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
  switch (Dialogs::Get().AskUnsaved(this, kCaption,
                                    tr("The listing has been edited. Save the edits before they are lost?"))) {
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
    fileName = Dialogs::Get().OpenFileName(this, tr("Open"), start, tr(kHexFilter), kHexSuffix);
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
  const QString question = chosen.name().empty()
                               ? tr("%1 was saved with the device %2. List the image for the %2 without a device?")
                                     .arg(project, FromBytes(named))
                               : tr("%1 was saved with the device %2. List the image for the %2 instead of the %3?")
                                     .arg(project, FromBytes(named), FromBytes(chosen.name()));
  if (!Dialogs::Get().Ask(this, kCaption, question)) return chosen;
  const std::string folder = deviceDialog_->Choice().includeFolder;
  try {
    return DeviceSelection::Read(folder, named);
  } catch (const std::exception& e) {
    Dialogs::Get().Error(this, kCaption, ErrorText(FromPath(IncFilePath(folder, named)), e));
    return chosen;
  }
}

void MainWindow::LoadStarted() {
  // What is shown stays until the load has ended listed.
  lastBytes_.reset();
  statusBar()->clearMessage();
  SetBusy(true);
}

void MainWindow::Replacing() {
  // The document's lists go now; so do the panes showing them. The place of
  // a reload of the same file is kept.
  for (LineView* pane : {hexPane_, wordPane_, listingPane_, sourcePane_}) pane->Clear();
  sync_->SetCode(ListingShown() ? *listingPane_ : *sourcePane_,
                 ListingShown() ? static_cast<const CodeModel&>(document_->Listing()) : document_->Source());
}

void MainWindow::Loaded() {
  SetBusy(false);
  const Document& d = *document_;
  const bool open = d.IsOpen();
  hexPane_->setEnabled(open);
  hexPane_->SetModel(&d.Hex(), d.HexIndex());
  wordPane_->SetModel(&d.Words(), d.WordIndex());
  if (ListingShown() && open) {
    document_->MakeListing();  // also shows it (ListingChanged)
    sync_->SetCode(*listingPane_, d.Listing());
  } else {
    sourcePane_->SetModel(&document_->Source(), d.SourceIndex());
  }
  navigator_->Clear();
  SetGutter();
  fileLabel_->setText(open ? d.FileName() + d.ChecksumNote() : QString());
  checksumLabel_->setText(d.ChecksumNote().trimmed());
  checksumLabel_->setVisible(open && !d.ChecksumNote().isEmpty());
  setWindowTitle(open ? QFileInfo(d.FileName()).fileName() + "[*] - " + kCaption : QString(kCaption) + "[*]");
  if (open) AddRecent(d.FileName());
  ShowCounts();
  loadTimeLabel_->setText(open ? tr("loaded in %1 s").arg(d.LoadSeconds(), 0, 'f', 2) : QString());
  ShowDevice();
  WatchFile();
  if (reloadPlace_ && open) sync_->Show(*reloadPlace_);
  reloadPlace_.reset();
  EndStartUp();
}

void MainWindow::LoadFailed(const QString& message) {
  SetBusy(false);
  reloadPlace_.reset();
  // A file that cannot be read changes nothing: what was shown stays, and
  // so do the title, the tool bar and the status bar.
  Dialogs::Get().Error(this, kCaption, message);
  EndStartUp();
}

void MainWindow::LoadCancelled() {
  SetBusy(false);
  reloadPlace_.reset();
  ShowStatus(tr("Loading cancelled"), 5000);
  EndStartUp();
}

void MainWindow::SetBusy(bool busy) {
  for (QAction* a : {act_.open, act_.reload, act_.close, act_.save, act_.saveAs, act_.saveListing, act_.saveListingAs,
                     act_.saveSource, act_.importUlist, act_.exportUlist, act_.exportJson})
    a->setEnabled(!busy);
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
  deviceLabel_->setText(core.deviceSelected() ? tr("Device: %1").arg(FromBytes(core.deviceName()))
                                              : tr("No device (common SFR names)"));
  if (!document_->IsOpen()) {
    setLabel_->clear();
    return;
  }
  const InstructionSetDecision& set = core.usedInstructionSet();
  setLabel_->setText(set.extended ? tr("Extended instruction set") : tr("Standard instruction set"));
  setLabel_->setToolTip(
      tr("Both views are decoded with this set (View > Instruction set). The listing's header "
         "always says that it handles the standard set only: that is a fixed text of the "
         "listing, not the set its instructions were decoded with."));
}

void MainWindow::ShowCounts() {
  const Document& d = *document_;
  if (!d.IsOpen()) {
    countsLabel_->clear();
    return;
  }
  // What the view shown has: the annotated source's instructions and labels,
  // or the listing's lines with its own warnings (a change of the load
  // address), counted only when there are some.
  if (ListingShown() && d.HasListing()) {
    const ListingSummary& s = d.Summary();
    QString text = tr("%1 words, %2 instruction lines, %3 label lines in the listing")
                       .arg(s.words)
                       .arg(s.instructions)
                       .arg(s.labels);
    if (s.warnings > 0)
      text += s.warnings == 1 ? tr(", 1 load-address warning") : tr(", %1 load-address warnings").arg(s.warnings);
    countsLabel_->setText(text);
    return;
  }
  const Document::Counts& c = d.Count();
  countsLabel_->setText(
      tr("%1 program words, %2 instructions, %3 labels").arg(c.words).arg(c.instructions).arg(c.labels));
}

void MainWindow::SetInstructionSet(InstructionSetChoice choice) {
  QAction* const action = choice == InstructionSetChoice::kStandard   ? act_.setStandard
                          : choice == InstructionSetChoice::kExtended ? act_.setExtended
                                                                      : act_.setAuto;
  const InstructionSetChoice current = document_->InstructionSet();
  const bool relist = document_->IsOpen() && !document_->IsLoading();
  if (current != choice && relist && !MayDiscardEdits()) {
    // The edits stay, and so does the set they were made in.
    SetInstructionSet(current);
    return;
  }
  action->setChecked(true);
  if (current == choice) return;
  document_->SetInstructionSet(choice);
  if (relist) {
    reloadPlace_ = Here();
    document_->Load(document_->FileName());
  }
}

void MainWindow::CloseFile() {
  if (document_->IsLoading()) {
    document_->CancelLoad();
    return;
  }
  if (!document_->IsOpen() || !MayDiscardEdits()) return;
  document_->Close();
  ShowStatus(tr("Closed"), 5000);
}

void MainWindow::Reload() {
  if (document_->IsLoading() || !document_->IsOpen() || !MayDiscardEdits()) return;
  reloadPlace_ = Here();
  document_->Load(document_->FileName());
}

void MainWindow::WatchFile() {
  if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
  if (document_->IsOpen()) watcher_->addPath(document_->FileName());
}

void MainWindow::FileChangedOnDisk() {
  const QString file = document_->FileName();
  if (file.isEmpty() || askingReload_ || document_->IsLoading()) return;
  // A file written by rename is a new file: watched again.
  if (QFileInfo::exists(file) && !watcher_->files().contains(file)) watcher_->addPath(file);
  if (!QFileInfo::exists(file)) {
    ShowStatus(tr("%1 is no longer there; the window keeps what it shows").arg(file), 10000);
    return;
  }
  askingReload_ = true;
  const bool again = Dialogs::Get().Ask(this, kCaption, tr("%1 has changed on disk. Load it again?").arg(file));
  askingReload_ = false;
  if (again) Reload();
}

}  // namespace tolvane::gui
