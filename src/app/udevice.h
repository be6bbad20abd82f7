#pragma once
// The device dialog: lists the devices that have an include file in the include
// folder and writes the user's choice into the main window's state.
#include <QDialog>
#include <QListWidget>
#include <string>
#include <vector>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace tolvane {
class Disassembler;
}

namespace tolvane::gui {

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

  // `form` is the state the choice is written into (Device and IncPath). Reads
  // the include folder from the settings once.
  TfDevice(Disassembler& form, QWidget* parent = nullptr);
  ~TfDevice() override;

  // The include folder, ending with '/', or empty (then the current folder is
  // searched and the include file is looked for there).
  const std::string& MpasmDir() const { return mpasmDir_; }
  // The device names now listed.
  const std::vector<std::string>& IncFiles() const { return slIncFiles_; }

  QPlainTextEdit* Memo1;
  DeviceListBox* lbDevices;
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

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Disassembler& form_;
  std::string mpasmDir_;
  std::vector<std::string> slIncFiles_;
};

}  // namespace tolvane::gui
