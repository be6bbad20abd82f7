#pragma once
// The device dialog: lists the devices that have an include file in the include
// folder and holds the user's choice, which the main window then passes on.
#include <QDialog>
#include <QListWidget>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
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
class DeviceListBox : public QListWidget {
  Q_OBJECT

 public:
  using QListWidget::QListWidget;

 signals:
  void DoubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TfDevice : public QDialog {
  Q_OBJECT

 public:
  // The settings value that names a file in the include folder; its folder
  // part is the folder the dialog lists.
  static constexpr const char* kIncludeFileKey = "Tool Locations/T_MPASM.MPASM";
  // The settings value that holds the device last read; it is preselected when
  // no device has been chosen in this run.
  static constexpr const char* kLastDeviceKey = "Device/last";

  // Reads the include folder from the settings once.
  explicit TfDevice(QWidget* parent = nullptr);
  ~TfDevice() override;

  // The choice the next showing starts from: its device is shown selected, and
  // its folder stays when the dialog is closed without "Open file...".
  void SetChoice(DeviceChoice current) { choice_ = std::move(current); }
  // The user's choice. A click (or a selection by key) sets its device, "Device
  // unknown" empties it, "Open file..." (or a double click, or Enter in the
  // filter) sets its folder to the folder listed and closes the dialog. Closed
  // any other way, the device clicked last stands with the folder it started
  // with.
  const DeviceChoice& Choice() const { return choice_; }

  // The include folder, ending with '/', or empty (then the current folder is
  // searched and the include file is looked for there).
  const std::string& MpasmDir() const { return mpasmDir_; }
  // The device names now listed.
  const std::vector<std::string>& IncFiles() const { return slIncFiles_; }

  QPlainTextEdit* Memo1;
  QLineEdit* edFilter;  // typing narrows the list
  DeviceListBox* lbDevices;
  QLabel* lblFolder;    // the include folder listed
  QLabel* lblHint;      // shown when the folder holds no include files
  QCheckBox* CheckBox1;
  QPushButton* Button1;    // "Open file..."
  QPushButton* btnFolder;  // "Folder..."

  // Handlers, public so that the main window and the tests reach them as a
  // click would.
  void lbDevicesClick();
  void lbDevicesDblClick();
  void CheckBox1Click();
  void Button1Click();
  void btnFolderClick();
  // Rebuilds the list from the include folder; runs on every showing.
  void FillDeviceList();
  // Shows only the devices whose name holds the filter text (any case).
  void ApplyFilter();
  // Enter in the filter field: takes the single match, or the selected one.
  // False when neither is there.
  bool TakeFilterMatch();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Preselect();

  DeviceChoice choice_;
  std::string mpasmDir_;
  std::vector<std::string> slIncFiles_;
};

}  // namespace tolvane::gui
