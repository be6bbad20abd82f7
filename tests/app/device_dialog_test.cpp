// The device dialog on its own: where its include folder comes from, and the
// "Folder..." button.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest/QTest>

#include "app_test_support.h"
#include "device/discovery.h"

namespace tolvane::gui::test {
namespace {

namespace fs = std::filesystem;

QStringList Listed(const TfDevice& dlg) {
  QStringList names;
  for (int i = 0; i < dlg.lbDevices->count(); ++i) names << dlg.lbDevices->item(i)->text();
  return names;
}

TEST_F(AppTest, IncludeFolderIsTheFolderOfTheSettingElseGputils) {
  {
    TfDevice dlg;
    EXPECT_EQ(dlg.MpasmDir(), IncDir());
    dlg.show();
    EXPECT_EQ(Listed(dlg), (QStringList{"18f452", "18F4550"}));
  }
  QSettings().remove(TfDevice::kIncludeFileKey);
  {
    TfDevice dlg;
    EXPECT_EQ(dlg.MpasmDir(), DefaultIncDir());
  }
  // A setting without a folder part: the current folder is listed.
  QSettings().setValue(TfDevice::kIncludeFileKey, "mpasmwin.exe");
  fs::copy_file(DataDir() / "inc" / "p18f452.inc", Cwd() / "p18f452.inc");
  {
    TfDevice dlg;
    dlg.SetChoice({IncDir(), ""});
    EXPECT_EQ(dlg.MpasmDir(), "");
    dlg.show();
    EXPECT_EQ(Listed(dlg), (QStringList{"18f452"}));
    ClickDevice(dlg, "18f452");
    ClickOpenFile(dlg);
    EXPECT_EQ(dlg.Choice(), (DeviceChoice{"", "18f452"})) << "the folder listed, not the one before";
  }
  // The setting is read once, when the dialog is made.
  TfDevice dlg;
  QSettings().setValue(TfDevice::kIncludeFileKey, QString::fromStdString(IncDir() + "x"));
  dlg.show();
  EXPECT_EQ(dlg.MpasmDir(), "");
}

TEST_F(AppTest, FolderButtonChangesTheListedFolderAndSavesIt) {
  fs::create_directory(Cwd() / "other");
  fs::copy_file(DataDir() / "inc" / "P18F4550.INC", Cwd() / "other" / "p18f2550.inc");
  TfDevice dlg;
  dlg.SetChoice({IncDir(), "18f452"});
  dlg.show();
  ClickDevice(dlg, "18f452");

  dialogs.folderAnswers.push_back(QString());  // cancelled: nothing changes
  QTest::mouseClick(dlg.btnFolder, Qt::LeftButton);
  EXPECT_EQ(dlg.MpasmDir(), IncDir());
  EXPECT_EQ(Listed(dlg), (QStringList{"18f452", "18F4550"}));

  const QString other = QString::fromStdString((Cwd() / "other").string());
  dialogs.folderAnswers.push_back(other);
  QTest::mouseClick(dlg.btnFolder, Qt::LeftButton);
  EXPECT_EQ(dialogs.events, (std::vector<std::string>{"folder", "folder"}));
  EXPECT_EQ(dlg.MpasmDir(), other.toStdString() + "/");
  EXPECT_EQ(Listed(dlg), (QStringList{"18f2550"}));
  EXPECT_TRUE(dlg.lbDevices->selectedItems().isEmpty());
  EXPECT_EQ(dlg.Choice(), (DeviceChoice{IncDir(), "18f452"}))
      << "the choice is made by a click, not by the folder";
  EXPECT_TRUE(dlg.isVisible());

  // A dialog made later (the next start of the program) lists the new folder.
  TfDevice later;
  EXPECT_EQ(later.MpasmDir(), other.toStdString() + "/");

  ClickOpenFile(dlg);
  EXPECT_EQ(dlg.Choice(), (DeviceChoice{other.toStdString() + "/", "18f452"}));
}

QStringList Shown(const TfDevice& dlg) {
  QStringList names;
  for (int i = 0; i < dlg.lbDevices->count(); ++i)
    if (!dlg.lbDevices->item(i)->isHidden()) names << dlg.lbDevices->item(i)->text();
  return names;
}

// A folder with the include files of three devices.
class DeviceFilterTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    const fs::path inc = Cwd() / "inc";
    fs::create_directory(inc);
    for (const char* name : {"p18f452.inc", "p18f4520.inc", "p18f4550.inc"})
      fs::copy_file(DataDir() / "inc" / "p18f452.inc", inc / name);
    QSettings().setValue(TfDevice::kIncludeFileKey, QString::fromStdString(inc.string() + "/"));
  }
};

TEST_F(DeviceFilterTest, TypingNarrowsTheListAndEnterTakesTheSingleMatch) {
  TfDevice dlg;
  dlg.show();
  QApplication::setActiveWindow(&dlg);
  EXPECT_EQ(QApplication::focusWidget(), dlg.edFilter) << "the filter has the focus";
  EXPECT_EQ(Shown(dlg), (QStringList{"18f452", "18f4520", "18f4550"}));

  QTest::keyClicks(dlg.edFilter, "F45");
  EXPECT_EQ(Shown(dlg), (QStringList{"18f452", "18f4520", "18f4550"})) << "any case";
  QTest::keyClick(dlg.edFilter, Qt::Key_Return);
  EXPECT_TRUE(dlg.isVisible()) << "three matches and none selected: Enter waits";
  EXPECT_TRUE(dlg.Choice().device.empty());

  QTest::keyClicks(dlg.edFilter, "5");
  EXPECT_EQ(Shown(dlg), (QStringList{"18f4550"}));
  QTest::keyClick(dlg.edFilter, Qt::Key_Return);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Choice(), (DeviceChoice{(Cwd() / "inc").string() + "/", "18f4550"}));
}

TEST_F(DeviceFilterTest, ArrowKeysInTheFilterWalkTheListAndEnterTakesTheSelection) {
  TfDevice dlg;
  dlg.show();
  QTest::keyClicks(dlg.edFilter, "452");
  EXPECT_EQ(Shown(dlg), (QStringList{"18f452", "18f4520"}));
  QTest::keyClick(dlg.edFilter, Qt::Key_Down);
  QTest::keyClick(dlg.edFilter, Qt::Key_Down);
  EXPECT_EQ(dlg.Choice().device, "18f4520") << "the selection chooses, as a click does";
  QTest::keyClick(dlg.edFilter, Qt::Key_Enter);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.Choice().device, "18f4520");
  // The next showing starts with an empty filter.
  dlg.show();
  EXPECT_TRUE(dlg.edFilter->text().isEmpty());
  EXPECT_EQ(Shown(dlg).size(), 3);
}

TEST_F(DeviceFilterTest, ExplanationIsReadOnlyOutOfTheTabOrderAndTheFolderIsShown) {
  TfDevice dlg;
  dlg.show();
  EXPECT_TRUE(dlg.Memo1->isReadOnly());
  EXPECT_EQ(dlg.Memo1->focusPolicy(), Qt::NoFocus);
  // Tab walks the controls and never reaches the explanation.
  QApplication::setActiveWindow(&dlg);
  dlg.edFilter->setFocus();
  QStringList order;
  for (int i = 0; i < 6; ++i) {
    order << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_FALSE(order.contains("Memo1")) << order.join(' ').toStdString();
  EXPECT_EQ(order.mid(0, 5), (QStringList{"edFilter", "lbDevices", "CheckBox1", "Button1", "btnFolder"}));
  EXPECT_EQ(dlg.Memo1->toPlainText().left(10), "In order t") << "Tab typed nothing into it";

  EXPECT_TRUE(dlg.lblFolder->text().contains(QString::fromStdString((Cwd() / "inc").string())));
  EXPECT_FALSE(dlg.lblHint->isVisibleTo(&dlg));
  // A folder without include files says so.
  fs::create_directory(Cwd() / "none");
  dialogs.folderAnswers.push_back(QString::fromStdString((Cwd() / "none").string()));
  QTest::mouseClick(dlg.btnFolder, Qt::LeftButton);
  EXPECT_EQ(dlg.lbDevices->count(), 0);
  EXPECT_TRUE(dlg.lblHint->isVisibleTo(&dlg));
  EXPECT_TRUE(dlg.lblHint->text().contains("no p18*.inc"));
}

TEST_F(DeviceFilterTest, LastDeviceIsPreselectedOnlyWhileNothingIsChosen) {
  QSettings().setValue(TfDevice::kLastDeviceKey, "18f4520");
  TfDevice dlg;
  dlg.show();
  EXPECT_EQ(dlg.Choice().device, "18f4520") << "taken as if clicked";
  ASSERT_NE(dlg.lbDevices->currentItem(), nullptr);
  EXPECT_EQ(dlg.lbDevices->currentItem()->text(), "18f4520");
  dlg.hide();

  // "Device unknown" ticked: nothing is preselected and the device stays unknown.
  dlg.CheckBox1->click();
  EXPECT_TRUE(dlg.Choice().device.empty());
  dlg.show();
  EXPECT_TRUE(dlg.Choice().device.empty());
  EXPECT_TRUE(dlg.lbDevices->selectedItems().isEmpty());
  dlg.hide();

  // A device chosen in this run wins over the one kept.
  dlg.CheckBox1->click();
  dlg.SetChoice({IncDir(), "18f452"});
  dlg.show();
  EXPECT_EQ(dlg.Choice().device, "18f452");
  EXPECT_EQ(dlg.lbDevices->currentItem()->text(), "18f452");
}

}  // namespace
}  // namespace tolvane::gui::test
