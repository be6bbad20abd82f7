#pragma once
// What the widget tests share: dialogs whose answers a test sets beforehand,
// a fixture that runs each test in a fresh current folder with fresh settings,
// and small helpers that find the window's parts by object name and click the
// real controls.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QDialog>
#include <QString>
#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "device_dialog.h"
#include "dialogs.h"
#include "document.h"
#include "lineview.h"
#include "main_window.h"

namespace tolvane::gui::test {

std::filesystem::path DataDir();  // tests/data/app
std::string IncDir();             // tests/data/app/inc/
QString DataFile(const std::string& name);
QString Blink();  // examples/blink.hex
std::string ReadBytes(const std::filesystem::path& p);
void Settle();  // runs the pending events
// The settings a test starts with: none but the include folder of tests/data/app.
void FreshSettings();

// A part of a window by its object name; the test ends when it is missing.
template <class T>
T& Part(const QObject& root, const char* name) {
  T* found = root.findChild<T*>(name);
  if (!found) throw std::runtime_error(std::string("no part named ") + name);
  return *found;
}
inline QAction& Action(const MainWindow& window, const char* name) { return Part<QAction>(window, name); }
inline LineView& Listing(const MainWindow& window) { return Part<LineView>(window, "listingPane"); }
// The annotated source: the code view a load shows.
inline LineView& Source(const MainWindow& window) { return Part<LineView>(window, "sourcePane"); }
// Shows the listing in place of the annotated source (View > Listing), or the
// annotated source again.
void ShowListing(MainWindow& window);
void ShowSource(MainWindow& window);
inline LineView& Words(const MainWindow& window) { return Part<LineView>(window, "wordPane"); }
inline LineView& Hex(const MainWindow& window) { return Part<LineView>(window, "hexPane"); }
QString FileLabel(const MainWindow& window);
QString StatusMessage(const MainWindow& window);
// The text of a pane's caret line.
std::string CaretLine(const LineView& pane);
// The listing line that shows `address` as a line of this kind.
std::size_t LineAt(const MainWindow& window, std::int64_t address, LineKind kind);

// The line of a pane that shows `address` as a line of this kind.
std::size_t PaneLineAt(const LineView& pane, std::int64_t address, LineKind kind);
// The texts of an item view's rows, a column's.
QStringList Column(const QAbstractItemView& view, int column);
// Clicks, then double-clicks a row of an item view.
void DoubleClickRow(QAbstractItemView& view, int row);

// Waits until the window's load has ended (at most 30 s), then settles.
void WaitLoaded(MainWindow& window);
// Clicks Open in the tool bar and waits for the load it starts.
void ClickOpen(MainWindow& window);
// Starts a load on the document and waits for its end.
void Load(MainWindow& window, const QString& file);

// Dialogs with answers set by the test. Every dialog reached is recorded in
// `events` ("device", "file", "folder", "error", "save", "text", "ask",
// "unsaved", "info").
class FakeDialogs : public Dialogs {
 public:
  using DevicePlan = std::function<void(DeviceDialog&)>;

  // What the user does in the next showings of the device dialog; a showing
  // with no plan is closed with the close box.
  std::deque<DevicePlan> devicePlans;
  // Answers of the file dialog; an empty text, or none left, is Cancel.
  std::deque<QString> fileAnswers;
  std::deque<QString> folderAnswers;
  std::deque<QString> saveAnswers;     // file names to write to
  std::vector<QString> saveStarts;     // the names the save dialogs offered
  std::deque<QString> textAnswers;     // typed texts (Go to); none left is Cancel
  std::vector<QString> textStarts;     // the texts the text dialogs started with
  std::vector<QString> textLabels;     // what the text dialogs asked for
  std::deque<bool> askAnswers;         // Yes (true) or No; none left is No
  std::vector<QString> questions;      // the questions asked
  std::deque<Unsaved> unsavedAnswers;  // none left is Cancel
  std::vector<QString> infos;          // texts of the messages shown
  // When set, the device dialog runs its real modal loop.
  bool realExec = false;

  std::vector<std::string> events;
  std::vector<QString> errors;
  struct FileRequest {
    QString fileName, filter, defaultSuffix;
  };
  std::vector<FileRequest> fileRequests;

  QString OpenFileName(QWidget* parent, const QString& caption, const QString& fileName, const QString& filter,
                       const QString& defaultSuffix) override;
  QString ExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) override;
  void Error(QWidget* parent, const QString& title, const QString& text) override;
  QString SaveFileName(QWidget* parent, const QString& caption, const QString& fileName,
                       const QString& filter) override;
  QString Text(QWidget* parent, const QString& caption, const QString& label, const QString& text) override;
  bool Ask(QWidget* parent, const QString& title, const QString& text) override;
  Unsaved AskUnsaved(QWidget* parent, const QString& title, const QString& text) override;
  void Info(QWidget* parent, const QString& title, const QString& text) override;
  int Exec(QDialog& dialog) override;
};

// Clicks and double-clicks on the real controls of a shown device dialog.
void ClickDevice(DeviceDialog& dlg, const QString& name);
void DoubleClickDevice(DeviceDialog& dlg, const QString& name);
void DoubleClickEmptyPartOfList(DeviceDialog& dlg);
void ClickUnknown(DeviceDialog& dlg);
void ClickOpenFile(DeviceDialog& dlg);
// The device names the dialog lists, and those its filter leaves shown.
QStringList Listed(const DeviceDialog& dlg);
QStringList Shown(const DeviceDialog& dlg);
// The usual answer: click the device, then "Open file...".
FakeDialogs::DevicePlan Pick(const QString& name);
FakeDialogs::DevicePlan Unknown();  // tick "Device unknown", then "Open file..."

class AppTest : public ::testing::Test {
 protected:
  // Fresh settings before a fixture's members are made: a window that is
  // one (BlinkTest's) reads the include folder as it is made.
  AppTest() { FreshSettings(); }
  void SetUp() override;
  void TearDown() override;

  // Shows the window and waits until the open flow of the first showing ended.
  void ShowAndStart(MainWindow& window);
  // Shows the window on examples/blink.hex listed for the 18F452.
  void OpenBlink(MainWindow& window);
  // The temporary current folder of the test.
  const std::filesystem::path& Cwd() const { return cwd_; }
  // A folder in it holding copies of an include file under the names given;
  // the settings name it as the include folder.
  std::string IncludeFolder(std::initializer_list<const char*> names);

  FakeDialogs dialogs;

 private:
  std::filesystem::path oldCwd_;
  std::filesystem::path cwd_;
};

// A test on the window showing examples/blink.hex listed for the 18F452,
// active, with Go to answered through the dialogs; the annotated source is
// shown.
class BlinkTest : public AppTest {
 protected:
  void SetUp() override;
  void GoTo(const QString& where) {
    dialogs.textAnswers.push_back(where);
    Action(window, "goTo").trigger();
  }
  MainWindow window;
};

}  // namespace tolvane::gui::test
