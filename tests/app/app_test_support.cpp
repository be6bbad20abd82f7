#include "app_test_support.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <fstream>
#include <random>
#include <sstream>

namespace tolvane::gui::test {

namespace fs = std::filesystem;

fs::path DataDir() { return fs::path(TOLVANE_APP_TEST_DATA); }
std::string IncDir() { return (DataDir() / "inc").string() + "/"; }
QString DataFile(const std::string& name) { return QString::fromStdString((DataDir() / name).string()); }

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace {
// The next planned answer, or `none` when no answer is left.
template <class T>
T NextAnswer(std::deque<T>& answers, T none) {
  if (answers.empty()) return none;
  T answer = std::move(answers.front());
  answers.pop_front();
  return answer;
}
}  // namespace

void WaitLoaded(TForm1& form) {
  QElapsedTimer clock;
  clock.start();
  while (form.IsLoading() && clock.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(form.IsLoading()) << "the load did not end";
  Settle();
}

void ClickOpen(TForm1& form) {
  QTest::mouseClick(form.btnOpen, Qt::LeftButton);
  WaitLoaded(form);
}

QString FakeDialogs::SaveFileName(QWidget*, const QString&, const QString& start, const QString&) {
  events.push_back("save");
  saveStarts.push_back(start);
  return NextAnswer(saveAnswers, QString());
}

QString FakeDialogs::Text(QWidget*, const QString&, const QString&, const QString&) {
  events.push_back("text");
  return NextAnswer(textAnswers, QString());
}

Dialogs::Unsaved FakeDialogs::AskUnsaved(QWidget*, const QString&, const QString&) {
  events.push_back("unsaved");
  return NextAnswer(unsavedAnswers, Unsaved::Cancel);
}

void FakeDialogs::Info(QWidget*, const QString&, const QString& text) {
  events.push_back("info");
  infos.push_back(text);
}

QString FakeDialogs::OpenFileName(QWidget*, const QString&, const QString& fileName,
                                  const QString& filter, const QString& defaultSuffix) {
  events.push_back("file");
  fileRequests.push_back({fileName, filter, defaultSuffix});
  return NextAnswer(fileAnswers, QString());
}

QString FakeDialogs::ExistingDirectory(QWidget*, const QString&, const QString&) {
  events.push_back("folder");
  return NextAnswer(folderAnswers, QString());
}

void FakeDialogs::Error(QWidget*, const QString&, const QString& text) {
  events.push_back("error");
  errors.push_back(text);
}

int FakeDialogs::Exec(QDialog& dialog) {
  events.push_back("device");
  if (realExec) return Dialogs::Exec(dialog);
  dialog.setResult(QDialog::Rejected);
  dialog.show();
  if (!devicePlans.empty()) {
    DevicePlan plan = std::move(devicePlans.front());
    devicePlans.pop_front();
    auto* dlg = qobject_cast<TfDevice*>(&dialog);
    EXPECT_NE(dlg, nullptr);
    if (dlg) plan(*dlg);
  }
  if (dialog.isVisible()) dialog.reject();  // the close box
  return dialog.result();
}

namespace {
QListWidgetItem* Item(TfDevice& dlg, const QString& name) {
  const auto found = dlg.lbDevices->findItems(name, Qt::MatchExactly);
  EXPECT_EQ(found.size(), 1) << "device " << name.toStdString() << " not listed";
  return found.isEmpty() ? nullptr : found.first();
}
}  // namespace

void ClickDevice(TfDevice& dlg, const QString& name) {
  if (QListWidgetItem* item = Item(dlg, name))
    QTest::mouseClick(dlg.lbDevices->viewport(), Qt::LeftButton, {},
                      dlg.lbDevices->visualItemRect(item).center());
}

void DoubleClickDevice(TfDevice& dlg, const QString& name) {
  // A double click arrives after the press and release of its first click.
  if (QListWidgetItem* item = Item(dlg, name)) {
    QTest::mouseClick(dlg.lbDevices->viewport(), Qt::LeftButton, {},
                      dlg.lbDevices->visualItemRect(item).center());
    QTest::mouseDClick(dlg.lbDevices->viewport(), Qt::LeftButton, {},
                       dlg.lbDevices->visualItemRect(item).center());
  }
}

void DoubleClickEmptyPartOfList(TfDevice& dlg) {
  const QRect area = dlg.lbDevices->viewport()->rect();
  QTest::mouseDClick(dlg.lbDevices->viewport(), Qt::LeftButton, {},
                     QPoint(area.center().x(), area.bottom() - 2));
}

void ClickCheckBox(TfDevice& dlg) { QTest::mouseClick(dlg.CheckBox1, Qt::LeftButton); }
void ClickOpenFile(TfDevice& dlg) { QTest::mouseClick(dlg.Button1, Qt::LeftButton); }

FakeDialogs::DevicePlan Pick(const QString& name) {
  return [name](TfDevice& dlg) {
    ClickDevice(dlg, name);
    ClickOpenFile(dlg);
  };
}

FakeDialogs::DevicePlan Unknown() {
  return [](TfDevice& dlg) {
    if (!dlg.CheckBox1->isChecked()) ClickCheckBox(dlg);
    ClickOpenFile(dlg);
  };
}

void AppTest::SetUp() {
  Dialogs::Install(&dialogs);
  QSettings settings;
  settings.clear();
  settings.setValue(TfDevice::kIncludeFileKey, QString::fromStdString(IncDir() + "mpasmwin.exe"));
  settings.sync();
  oldCwd_ = fs::current_path();
  std::random_device rd;
  cwd_ = fs::temp_directory_path() / ("tolvane-app-test-" + std::to_string(rd()));
  fs::create_directories(cwd_);
  fs::current_path(cwd_);
}

void AppTest::TearDown() {
  Dialogs::Install(nullptr);
  fs::current_path(oldCwd_);
  std::error_code ec;
  fs::remove_all(cwd_, ec);
}

void AppTest::ShowAndStart(TForm1& form) {
  QSignalSpy started(&form, &TForm1::StartUpFinished);
  form.show();
  ASSERT_TRUE(started.count() == 1 || started.wait(5000)) << "the start-up open flow did not run";
  Settle();
}

}  // namespace tolvane::gui::test
