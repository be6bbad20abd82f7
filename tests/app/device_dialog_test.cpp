// The device dialog on its own: where its include folder comes from, and the
// "Folder..." button.
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QtTest/QTest>

#include "app_test_support.h"
#include "device/discovery.h"
#include "listing/disassembler.h"

namespace tolvane::gui::test {
namespace {

namespace fs = std::filesystem;

QStringList Listed(const TfDevice& dlg) {
  QStringList names;
  for (int i = 0; i < dlg.lbDevices->count(); ++i) names << dlg.lbDevices->item(i)->text();
  return names;
}

TEST_F(AppTest, IncludeFolderIsTheFolderOfTheSettingElseGputils) {
  Disassembler state;
  {
    TfDevice dlg(state);
    EXPECT_EQ(dlg.MpasmDir(), IncDir());
    dlg.show();
    EXPECT_EQ(Listed(dlg), (QStringList{"18f452", "18F4550"}));
  }
  QSettings().remove(TfDevice::kIncludeFileKey);
  {
    TfDevice dlg(state);
    EXPECT_EQ(dlg.MpasmDir(), DefaultIncDir());
  }
  // A setting without a folder part: the current folder is listed.
  QSettings().setValue(TfDevice::kIncludeFileKey, "mpasmwin.exe");
  fs::copy_file(DataDir() / "inc" / "p18f452.inc", Cwd() / "p18f452.inc");
  {
    TfDevice dlg(state);
    EXPECT_EQ(dlg.MpasmDir(), "");
    dlg.show();
    EXPECT_EQ(Listed(dlg), (QStringList{"18f452"}));
    ClickDevice(dlg, "18f452");
    ClickOpenFile(dlg);
    EXPECT_EQ(state.Device, "18f452");
    EXPECT_EQ(state.IncPath, "");
  }
  // The setting is read once, when the dialog is made.
  Disassembler other;
  TfDevice dlg(other);
  QSettings().setValue(TfDevice::kIncludeFileKey, QString::fromStdString(IncDir() + "x"));
  dlg.show();
  EXPECT_EQ(dlg.MpasmDir(), "");
}

TEST_F(AppTest, FolderButtonChangesTheListedFolderAndSavesIt) {
  fs::create_directory(Cwd() / "other");
  fs::copy_file(DataDir() / "inc" / "P18F4550.INC", Cwd() / "other" / "p18f2550.inc");
  Disassembler state;
  state.Device = "18f452";
  TfDevice dlg(state);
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
  EXPECT_EQ(state.Device, "18f452") << "the choice is made by a click, not by the folder";
  EXPECT_TRUE(dlg.isVisible());

  // A dialog made later (the next start of the program) lists the new folder.
  Disassembler next;
  TfDevice later(next);
  EXPECT_EQ(later.MpasmDir(), other.toStdString() + "/");

  ClickOpenFile(dlg);
  EXPECT_EQ(state.IncPath, other.toStdString() + "/");
}

}  // namespace
}  // namespace tolvane::gui::test
