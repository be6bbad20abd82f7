#pragma once
// What the widget tests share: dialogs whose answers a test sets beforehand,
// a fixture that runs each test in a fresh current folder with fresh settings,
// and small helpers that click the real controls.
#include <gtest/gtest.h>

#include <QDialog>
#include <QString>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dialogs.h"
#include "udevice.h"
#include "umain.h"

namespace tolvane::gui::test {

std::filesystem::path DataDir();          // tests/data/app
std::string IncDir();                     // tests/data/app/inc/
QString DataFile(const std::string& name);
std::string ReadBytes(const std::filesystem::path& p);
void Settle();  // runs the pending events
// Waits until the window's load has ended (at most 30 s), then settles.
void WaitLoaded(TForm1& form);
// Clicks Open... and waits for the load it starts.
void ClickOpen(TForm1& form);

// Dialogs with answers set by the test. Every dialog reached is recorded in
// `events` ("device", "file", "folder", "error", "save", "text", "unsaved",
// "info").
class FakeDialogs : public Dialogs {
 public:
  using DevicePlan = std::function<void(TfDevice&)>;

  // What the user does in the next showings of the device dialog; a showing
  // with no plan is closed with the close box.
  std::deque<DevicePlan> devicePlans;
  // Answers of the file dialog; an empty text, or none left, is Cancel.
  std::deque<QString> fileAnswers;
  std::deque<QString> folderAnswers;
  std::deque<QString> saveAnswers;  // file names to write to
  std::vector<QString> saveStarts;  // the names the save dialogs offered
  std::deque<QString> textAnswers;  // typed texts (Go to); none left is Cancel
  std::deque<Unsaved> unsavedAnswers;  // none left is Cancel
  std::vector<QString> infos;       // texts of the messages shown
  // When set, the device dialog runs its real modal loop.
  bool realExec = false;

  std::vector<std::string> events;
  std::vector<QString> errors;
  struct FileRequest {
    QString fileName, filter, defaultSuffix;
  };
  std::vector<FileRequest> fileRequests;

  QString OpenFileName(QWidget* parent, const QString& caption, const QString& fileName,
                       const QString& filter, const QString& defaultSuffix) override;
  QString ExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) override;
  void Error(QWidget* parent, const QString& title, const QString& text) override;
  QString SaveFileName(QWidget* parent, const QString& caption, const QString& fileName,
                       const QString& filter) override;
  QString Text(QWidget* parent, const QString& caption, const QString& label,
               const QString& text) override;
  Unsaved AskUnsaved(QWidget* parent, const QString& title, const QString& text) override;
  void Info(QWidget* parent, const QString& title, const QString& text) override;
  int Exec(QDialog& dialog) override;
};

// Clicks and double-clicks on the real controls of a shown device dialog.
void ClickDevice(TfDevice& dlg, const QString& name);
void DoubleClickDevice(TfDevice& dlg, const QString& name);
void DoubleClickEmptyPartOfList(TfDevice& dlg);
void ClickCheckBox(TfDevice& dlg);
void ClickOpenFile(TfDevice& dlg);
// The usual answer: click the device, then "Open file...".
FakeDialogs::DevicePlan Pick(const QString& name);
FakeDialogs::DevicePlan Unknown();  // tick "Device unknown", then "Open file..."

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Shows the window and waits until the open flow of the first showing ended.
  void ShowAndStart(TForm1& form);
  // The temporary current folder of the test.
  const std::filesystem::path& Cwd() const { return cwd_; }

  FakeDialogs dialogs;

 private:
  std::filesystem::path oldCwd_;
  std::filesystem::path cwd_;
};

}  // namespace tolvane::gui::test
