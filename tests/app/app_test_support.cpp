#include "app_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest/QTest>
#include <fstream>
#include <random>
#include <sstream>

namespace tolvane::gui::test {

namespace fs = std::filesystem;

fs::path DataDir() { return fs::path(TOLVANE_APP_TEST_DATA); }
std::string IncDir() { return (DataDir() / "inc").string() + "/"; }
QString DataFile(const std::string& name) { return QString::fromStdString((DataDir() / name).string()); }
QString Blink() { return QString(TOLVANE_SOURCE_DIR) + "/examples/blink.hex"; }

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ShowListing(MainWindow& window) {
  QAction& listing = Action(window, "showListing");
  if (!listing.isChecked()) listing.trigger();
  ASSERT_TRUE(Listing(window).isVisibleTo(&window));
}

void ShowSource(MainWindow& window) {
  QAction& listing = Action(window, "showListing");
  if (listing.isChecked()) listing.trigger();
  ASSERT_TRUE(Source(window).isVisibleTo(&window));
}

QString FileLabel(const MainWindow& window) { return Part<QLabel>(window, "fileName").text(); }

QString StatusMessage(const MainWindow& window) { return Part<QStatusBar>(window, "statusBar").currentMessage(); }

std::string CaretLine(const LineView& pane) { return std::string(pane.Line(pane.Caret().line)); }

std::size_t PaneLineAt(const LineView& pane, std::int64_t address, LineKind kind) {
  for (std::size_t i = 0; i < pane.LineCount(); ++i) {
    const RowInfo info = pane.InfoOf(i);
    if (info.address == address && info.kind == kind) return i;
  }
  ADD_FAILURE() << "no line at " << address;
  return 0;
}

QStringList Column(const QAbstractItemView& view, int column) {
  QStringList texts;
  const QAbstractItemModel* model = view.model();
  for (int row = 0; row < model->rowCount(); ++row) texts << model->index(row, column).data().toString();
  return texts;
}

void DoubleClickRow(QAbstractItemView& view, int row) {
  const QModelIndex index = view.model()->index(row, 0);
  view.scrollTo(index);
  const QPoint at = view.visualRect(index).center();
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
}

std::size_t LineAt(const MainWindow& window, std::int64_t address, LineKind kind) {
  const LineView& listing = Listing(window);
  for (std::size_t i = 0; i < listing.LineCount(); ++i) {
    const RowInfo info = listing.InfoOf(i);
    if (info.address == address && info.kind == kind) return i;
  }
  ADD_FAILURE() << "no line at " << address;
  return 0;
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

void WaitLoaded(MainWindow& window) {
  QElapsedTimer clock;
  clock.start();
  while (window.document().IsLoading() && clock.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(window.document().IsLoading()) << "the load did not end";
  Settle();
}

void ClickOpen(MainWindow& window) {
  QWidget* button = Part<QToolBar>(window, "fileToolBar").widgetForAction(&Action(window, "open"));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  WaitLoaded(window);
}

void Load(MainWindow& window, const QString& file) {
  window.document().Load(file);
  WaitLoaded(window);
}

QString FakeDialogs::SaveFileName(QWidget*, const QString&, const QString& start, const QString&) {
  events.push_back("save");
  saveStarts.push_back(start);
  return NextAnswer(saveAnswers, QString());
}

QString FakeDialogs::Text(QWidget*, const QString&, const QString& label, const QString& text) {
  events.push_back("text");
  textLabels.push_back(label);
  textStarts.push_back(text);
  return NextAnswer(textAnswers, QString());
}

bool FakeDialogs::Ask(QWidget*, const QString&, const QString& text) {
  events.push_back("ask");
  questions.push_back(text);
  return NextAnswer(askAnswers, false);
}

Dialogs::Unsaved FakeDialogs::AskUnsaved(QWidget*, const QString&, const QString&) {
  events.push_back("unsaved");
  return NextAnswer(unsavedAnswers, Unsaved::Cancel);
}

void FakeDialogs::Info(QWidget*, const QString&, const QString& text) {
  events.push_back("info");
  infos.push_back(text);
}

QString FakeDialogs::OpenFileName(QWidget*, const QString&, const QString& fileName, const QString& filter,
                                  const QString& defaultSuffix) {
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
    auto* dlg = qobject_cast<DeviceDialog*>(&dialog);
    EXPECT_NE(dlg, nullptr);
    if (dlg) plan(*dlg);
  }
  if (dialog.isVisible()) dialog.reject();  // the close box
  return dialog.result();
}

namespace {
QListWidget& List(DeviceDialog& dlg) { return Part<QListWidget>(dlg, "deviceList"); }

QListWidgetItem* Item(DeviceDialog& dlg, const QString& name) {
  const auto found = List(dlg).findItems(name, Qt::MatchExactly);
  EXPECT_EQ(found.size(), 1) << "device " << name.toStdString() << " not listed";
  return found.isEmpty() ? nullptr : found.first();
}
}  // namespace

void ClickDevice(DeviceDialog& dlg, const QString& name) {
  if (QListWidgetItem* item = Item(dlg, name))
    QTest::mouseClick(List(dlg).viewport(), Qt::LeftButton, {}, List(dlg).visualItemRect(item).center());
}

void DoubleClickDevice(DeviceDialog& dlg, const QString& name) {
  // A double click arrives after the press and release of its first click.
  if (QListWidgetItem* item = Item(dlg, name)) {
    const QPoint at = List(dlg).visualItemRect(item).center();
    QTest::mouseClick(List(dlg).viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(List(dlg).viewport(), Qt::LeftButton, {}, at);
  }
}

void DoubleClickEmptyPartOfList(DeviceDialog& dlg) {
  const QRect area = List(dlg).viewport()->rect();
  QTest::mouseDClick(List(dlg).viewport(), Qt::LeftButton, {}, QPoint(area.center().x(), area.bottom() - 2));
}

void ClickUnknown(DeviceDialog& dlg) { QTest::mouseClick(&Part<QCheckBox>(dlg, "deviceUnknown"), Qt::LeftButton); }
void ClickOpenFile(DeviceDialog& dlg) { QTest::mouseClick(&Part<QPushButton>(dlg, "openFile"), Qt::LeftButton); }

QStringList Listed(const DeviceDialog& dlg) {
  QStringList names;
  const auto& list = Part<QListWidget>(dlg, "deviceList");
  for (int i = 0; i < list.count(); ++i) names << list.item(i)->text();
  return names;
}

QStringList Shown(const DeviceDialog& dlg) {
  QStringList names;
  const auto& list = Part<QListWidget>(dlg, "deviceList");
  for (int i = 0; i < list.count(); ++i)
    if (!list.item(i)->isHidden()) names << list.item(i)->text();
  return names;
}

FakeDialogs::DevicePlan Pick(const QString& name) {
  return [name](DeviceDialog& dlg) {
    ClickDevice(dlg, name);
    ClickOpenFile(dlg);
  };
}

FakeDialogs::DevicePlan Unknown() {
  return [](DeviceDialog& dlg) {
    if (!Part<QCheckBox>(dlg, "deviceUnknown").isChecked()) ClickUnknown(dlg);
    ClickOpenFile(dlg);
  };
}

void FreshSettings() {
  QSettings settings;
  settings.clear();
  settings.setValue(DeviceDialog::kIncludeFileKey, QString::fromStdString(IncDir() + "mpasmwin.exe"));
  settings.sync();
}

void AppTest::SetUp() {
  Dialogs::Install(&dialogs);
  FreshSettings();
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

void AppTest::ShowAndStart(MainWindow& window) {
  QSignalSpy started(&window, &MainWindow::StartUpFinished);
  window.show();
  ASSERT_TRUE(started.count() == 1 || started.wait(5000)) << "the start-up open flow did not run";
  Settle();
}

void AppTest::OpenBlink(MainWindow& window) {
  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(Blink());
  ShowAndStart(window);
  ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors[0].toStdString();
  ASSERT_GT(Source(window).LineCount(), 50u);
}

void BlinkTest::SetUp() {
  AppTest::SetUp();
  OpenBlink(window);
  QApplication::setActiveWindow(&window);
}

std::string AppTest::IncludeFolder(std::initializer_list<const char*> names) {
  const fs::path inc = Cwd() / "incs";
  fs::create_directories(inc);
  for (const char* name : names) fs::copy_file(DataDir() / "inc" / "p18f452.inc", inc / name);
  const std::string folder = inc.string() + "/";
  QSettings().setValue(DeviceDialog::kIncludeFileKey, QString::fromStdString(folder));
  return folder;
}

}  // namespace tolvane::gui::test
