// The device dialog on its own: where its include folder comes from, the
// "Folder..." button, the filter, and the layout of its texts.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QtTest/QTest>

#include "app_test_support.h"
#include "device/discovery.h"

namespace tolvane::gui::test {
namespace {

namespace fs = std::filesystem;

QLineEdit& Filter(DeviceDialog& dlg) { return Part<QLineEdit>(dlg, "deviceFilter"); }
QListWidget& List(DeviceDialog& dlg) { return Part<QListWidget>(dlg, "deviceList"); }

TEST_F(AppTest, IncludeFolderIsTheFolderOfTheSettingElseGputils) {
  {
    DeviceDialog dlg;
    EXPECT_EQ(dlg.IncludeFolder(), IncDir());
    dlg.show();
    EXPECT_EQ(Listed(dlg), (QStringList{"18f452", "18F4550"}));
  }
  QSettings().remove(DeviceDialog::kIncludeFileKey);
  {
    DeviceDialog dlg;
    EXPECT_EQ(dlg.IncludeFolder(), DefaultIncDir());
  }
  // A setting without a folder part: the current folder is listed.
  QSettings().setValue(DeviceDialog::kIncludeFileKey, "mpasmwin.exe");
  fs::copy_file(DataDir() / "inc" / "p18f452.inc", Cwd() / "p18f452.inc");
  {
    DeviceDialog dlg;
    dlg.SetChoice({IncDir(), ""});
    EXPECT_EQ(dlg.IncludeFolder(), "");
    dlg.show();
    EXPECT_EQ(Listed(dlg), (QStringList{"18f452"}));
    ClickDevice(dlg, "18f452");
    ClickOpenFile(dlg);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Choice(), (DeviceChoice{"", "18f452"})) << "the folder listed, not the one before";
  }
  // The setting is read once, when the dialog is made.
  DeviceDialog dlg;
  QSettings().setValue(DeviceDialog::kIncludeFileKey, QString::fromStdString(IncDir() + "x"));
  dlg.show();
  EXPECT_EQ(dlg.IncludeFolder(), "");
}

TEST_F(AppTest, FolderButtonChangesTheListedFolderAndSavesIt) {
  fs::create_directory(Cwd() / "other");
  fs::copy_file(DataDir() / "inc" / "P18F4550.INC", Cwd() / "other" / "p18f2550.inc");
  DeviceDialog dlg;
  dlg.SetChoice({IncDir(), "18f452"});
  dlg.show();
  ClickDevice(dlg, "18f452");
  auto& folder = Part<QPushButton>(dlg, "chooseFolder");

  dialogs.folderAnswers.push_back(QString());  // cancelled: nothing changes
  QTest::mouseClick(&folder, Qt::LeftButton);
  EXPECT_EQ(dlg.IncludeFolder(), IncDir());
  EXPECT_EQ(Listed(dlg), (QStringList{"18f452", "18F4550"}));

  const QString other = QString::fromStdString((Cwd() / "other").string());
  dialogs.folderAnswers.push_back(other);
  QTest::mouseClick(&folder, Qt::LeftButton);
  EXPECT_EQ(dialogs.events, (std::vector<std::string>{"folder", "folder"}));
  EXPECT_EQ(dlg.IncludeFolder(), other.toStdString() + "/");
  EXPECT_EQ(Listed(dlg), (QStringList{"18f2550"}));
  EXPECT_TRUE(List(dlg).selectedItems().isEmpty());
  EXPECT_EQ(dlg.Choice(), (DeviceChoice{IncDir(), "18f452"})) << "the choice is made by a click, not by the folder";
  EXPECT_TRUE(dlg.isVisible());

  // A dialog made later (the next start of the program) lists the new folder.
  DeviceDialog later;
  EXPECT_EQ(later.IncludeFolder(), other.toStdString() + "/");

  ClickOpenFile(dlg);
  EXPECT_EQ(dlg.Choice(), (DeviceChoice{other.toStdString() + "/", "18f452"}));
}

// A folder with the include files of several devices.
class DeviceFilterTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    folder_ = IncludeFolder({"p18f452.inc", "p18f4520.inc", "p18f4550.inc", "p18f45k20.inc", "p18f87k22.inc"});
  }
  std::string folder_;
};

TEST_F(DeviceFilterTest, TypingNarrowsTheListAndEnterTakesTheSingleMatch) {
  DeviceDialog dlg;
  dlg.show();
  QApplication::setActiveWindow(&dlg);
  EXPECT_EQ(QApplication::focusWidget(), &Filter(dlg)) << "the filter has the focus";
  EXPECT_EQ(Shown(dlg).size(), 5);

  QTest::keyClicks(&Filter(dlg), "F45");
  EXPECT_EQ(Shown(dlg), (QStringList{"18f452", "18f4520", "18f4550", "18f45k20"})) << "any case";
  QTest::keyClick(&Filter(dlg), Qt::Key_Return);
  EXPECT_TRUE(dlg.isVisible()) << "four matches and none selected: Enter waits";
  EXPECT_TRUE(dlg.Choice().device.empty());

  QTest::keyClicks(&Filter(dlg), "5");
  EXPECT_EQ(Shown(dlg), (QStringList{"18f4550"}));
  QTest::keyClick(&Filter(dlg), Qt::Key_Return);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Choice(), (DeviceChoice{folder_, "18f4550"}));
}

// The filter as a new user types into it: the exact name with longer names
// beside it, the name printed on the chip, and the arrow keys after the device
// chosen before was filtered out.
TEST_F(DeviceFilterTest, ExactNameChipNameAndArrowsFromAHiddenDevice) {
  struct Case {
    const char* typed;
    QStringList shown;
    std::string taken;  // by Enter; empty: Enter waits
  };
  const std::vector<Case> cases = {
      {"18f452", {"18f452", "18f4520"}, "18f452"},
      {"PIC18F87K", {"18f87k22"}, "18f87k22"},
      {"p18f4550", {"18f4550"}, "18f4550"},
      {"PIC18F45", {"18f452", "18f4520", "18f4550", "18f45k20"}, ""},
      {"18f9", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    DeviceDialog dlg;
    dlg.show();
    QTest::keyClicks(&Filter(dlg), c.typed);
    EXPECT_EQ(Shown(dlg), c.shown);
    QTest::keyClick(&Filter(dlg), Qt::Key_Return);
    EXPECT_EQ(dlg.isVisible(), c.taken.empty());
    EXPECT_EQ(dlg.Choice().device, c.taken);
  }
  // The device chosen before stands after the shown ones and is filtered out:
  // Down takes the first shown device, Up the last.
  for (const auto& [key, device] : {std::pair{Qt::Key_Down, "18f452"}, std::pair{Qt::Key_Up, "18f45k20"}}) {
    DeviceDialog dlg;
    dlg.SetChoice({folder_, "18f87k22"});
    dlg.show();
    ASSERT_EQ(List(dlg).currentItem()->text(), "18f87k22");
    QTest::keyClicks(&Filter(dlg), "45");
    QTest::keyClick(&Filter(dlg), key);
    EXPECT_EQ(dlg.Choice().device, device);
    QTest::keyClick(&Filter(dlg), Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
}

TEST_F(DeviceFilterTest, ArrowKeysInTheFilterWalkTheListAndEnterTakesTheSelection) {
  DeviceDialog dlg;
  dlg.show();
  QTest::keyClicks(&Filter(dlg), "452");
  EXPECT_EQ(Shown(dlg), (QStringList{"18f452", "18f4520"}));
  QTest::keyClick(&Filter(dlg), Qt::Key_Down);
  QTest::keyClick(&Filter(dlg), Qt::Key_Down);
  EXPECT_EQ(dlg.Choice().device, "18f4520") << "the selection chooses, as a click does";
  QTest::keyClick(&Filter(dlg), Qt::Key_Enter);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.Choice().device, "18f4520");
  // The next showing starts with an empty filter.
  dlg.show();
  EXPECT_TRUE(Filter(dlg).text().isEmpty());
  EXPECT_EQ(Shown(dlg).size(), 5);
}

TEST_F(DeviceFilterTest, EscAndCancelRejectTheDialog) {
  for (const bool byKey : {true, false}) {
    DeviceDialog dlg;
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    QTest::keyClicks(&Filter(dlg), "18F87K");
    QTest::keyClick(&Filter(dlg), Qt::Key_Down);
    if (byKey)
      QTest::keyClick(&Filter(dlg), Qt::Key_Escape);
    else
      QTest::mouseClick(&Part<QPushButton>(dlg, "cancel"), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
  }
}

TEST_F(DeviceFilterTest, ControlsAreInTabOrderAndTheFolderIsShown) {
  DeviceDialog dlg;
  dlg.show();
  QApplication::setActiveWindow(&dlg);
  Filter(dlg).setFocus();
  QStringList order;
  for (int i = 0; i < 6; ++i) {
    order << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(order, (QStringList{"deviceFilter", "deviceList", "deviceUnknown", "openFile", "chooseFolder", "cancel"}));
  EXPECT_EQ(Part<QLabel>(dlg, "explanation").text(),
            "In order to determine the names of the SFR's, it is necessary to select the device the hex file "
            "was built for. If you don't know the device, only common SFR names are used.");
  EXPECT_TRUE(Part<QLabel>(dlg, "includeFolder").text().contains(QString::fromStdString(folder_)));
  EXPECT_FALSE(Part<QLabel>(dlg, "hint").isVisibleTo(&dlg));
}

// A folder without include files says so, in a text that stands clear of the
// list and is shown whole, at the dialog's first size and after "Folder...".
TEST_F(AppTest, HintForAnEmptyFolderStandsClearOfTheList) {
  fs::create_directory(Cwd() / "none");
  const QString none = QString::fromStdString((Cwd() / "none").string());
  auto check = [](DeviceDialog& dlg) {
    Settle();
    const QLabel& hint = Part<QLabel>(dlg, "hint");
    ASSERT_TRUE(hint.isVisible());
    EXPECT_TRUE(hint.text().contains("no p18*.inc"));
    EXPECT_EQ(List(dlg).count(), 0);
    for (const char* other : {"deviceList", "includeFolder", "deviceUnknown"})
      EXPECT_FALSE(hint.geometry().intersects(Part<QWidget>(dlg, other).geometry())) << other;
    EXPECT_GE(hint.height(), hint.heightForWidth(hint.width())) << "the whole text fits";
    EXPECT_TRUE(dlg.rect().contains(hint.geometry()));
  };
  QSettings().setValue(DeviceDialog::kIncludeFileKey, none + '/');
  {
    DeviceDialog dlg;
    dlg.show();
    check(dlg);
  }
  QSettings().setValue(DeviceDialog::kIncludeFileKey, QString::fromStdString(IncDir()));
  DeviceDialog dlg;
  dlg.show();
  Settle();
  EXPECT_FALSE(Part<QLabel>(dlg, "hint").isVisible());
  dialogs.folderAnswers.push_back(none);
  QTest::mouseClick(&Part<QPushButton>(dlg, "chooseFolder"), Qt::LeftButton);
  check(dlg);
}

TEST_F(DeviceFilterTest, LastDeviceIsPreselectedOnlyWhileNothingIsChosen) {
  QSettings().setValue(DeviceDialog::kLastDeviceKey, "18f4520");
  DeviceDialog dlg;
  dlg.show();
  EXPECT_EQ(dlg.Choice().device, "18f4520") << "taken as if clicked";
  ASSERT_NE(List(dlg).currentItem(), nullptr);
  EXPECT_EQ(List(dlg).currentItem()->text(), "18f4520");
  dlg.hide();

  // "Device unknown" ticked: nothing is preselected and the device stays unknown.
  auto& unknown = Part<QCheckBox>(dlg, "deviceUnknown");
  unknown.click();
  EXPECT_TRUE(dlg.Choice().device.empty());
  dlg.show();
  EXPECT_TRUE(dlg.Choice().device.empty());
  EXPECT_TRUE(List(dlg).selectedItems().isEmpty());
  dlg.hide();

  // A device chosen in this run wins over the one kept.
  unknown.click();
  dlg.SetChoice({IncDir(), "18f452"});
  dlg.show();
  EXPECT_EQ(dlg.Choice().device, "18f452");
  EXPECT_EQ(List(dlg).currentItem()->text(), "18f452");
}

}  // namespace
}  // namespace tolvane::gui::test
