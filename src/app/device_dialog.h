#pragma once
// The device dialog: lists the devices that have an include file in the include
// folder and holds the user's choice, which the main window then reads. Closed
// by "Open file..." (or a double click, or Enter on a match) it is accepted;
// closed any other way (Esc, Cancel, the close box) it is rejected, and the
// open flow that showed it ends.
#include <QDialog>
#include <QListWidget>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tolvane::gui {

// A device and the folder of its include file, as the dialog's user chose them.
struct DeviceChoice {
  std::string includeFolder;  // ending with '/', or empty: the current folder
  std::string device;         // as listed, e.g. "18f452"; empty: device unknown
  bool operator==(const DeviceChoice&) const = default;
};

// The device list: a list box that reports a double click anywhere in it, on
// an item or beside the items, after the click has selected what it selects.
class DeviceList : public QListWidget {
  Q_OBJECT

 public:
  using QListWidget::QListWidget;

 signals:
  void DoubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// Whether a device name matches what was typed into the filter: any part of
// it, without regard to case; a name as printed on the chip ("PIC18F87K",
// "P18F452") matches too.
bool DeviceMatches(const QString& device, const QString& typed);

class DeviceDialog : public QDialog {
  Q_OBJECT

 public:
  // The settings value that names a file in the include folder; its folder
  // part is the folder the dialog lists.
  static constexpr const char* kIncludeFileKey = "Tool Locations/T_MPASM.MPASM";
  // The settings value that holds the device last read; it is preselected when
  // no device has been chosen in this run.
  static constexpr const char* kLastDeviceKey = "Device/last";

  // The include folder the settings name (ending with '/'), else gputils'
  // header folder when it is installed, else empty: the current folder.
  static std::string FolderFromSettings();

  // Reads the include folder from the settings once.
  explicit DeviceDialog(QWidget* parent = nullptr);
  ~DeviceDialog() override;

  // The choice the next showing starts from: its device is shown selected.
  void SetChoice(DeviceChoice current) { choice_ = std::move(current); }
  // The user's choice. A click (or a selection by key) sets its device,
  // "Device unknown" empties it, and accepting the dialog sets its folder to
  // the folder listed.
  const DeviceChoice& Choice() const { return choice_; }

  // The include folder, ending with '/', or empty (then the current folder is
  // searched and the include file is looked for there).
  const std::string& IncludeFolder() const { return folder_; }
  // The device names now listed.
  const std::vector<std::string>& Devices() const { return devices_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillList();  // runs on every showing
  void Preselect();
  void ApplyFilter();
  // Enter in the filter: takes the device named exactly, else the single
  // match, else the selected one. False when there is none of them.
  bool TakeFilterMatch();
  // An arrow key in the filter: walks the shown devices.
  void Walk(QKeyEvent* key);
  void TakeSelection();
  void TakeAndOpen();
  void TickUnknown();
  void OpenFile();
  void ChooseFolder();

  QLabel* explanation_;
  QLineEdit* filter_;
  DeviceList* list_;
  QLabel* hint_;  // shown when the folder holds no include files
  QLabel* folderLabel_;
  QCheckBox* unknown_;
  QPushButton* openFile_;
  QPushButton* chooseFolder_;
  QPushButton* cancel_;

  DeviceChoice choice_;
  std::string folder_;
  std::vector<std::string> devices_;
};

}  // namespace tolvane::gui
