// tolvane-screenshot: takes a picture of the desktop program in one of the
// scenes the README shows. It starts the real main window on a HEX file with
// a device, drives it to the scene through its actions and widgets as a user
// would, and saves a picture of the window (or of the dialog the scene shows)
// as PNG. Settings are fresh on every run; errors go to the standard error
// output and make the exit status 1.
//
//   tolvane-screenshot --scene NAME --device NAME [--inc-dir DIR] FILE.hex PICTURE.png
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <deque>

#include "device_dialog.h"
#include "dialogs.h"
#include "lineview.h"
#include "main_window.h"

namespace {

using tolvane::gui::DeviceDialog;
using tolvane::gui::Dialogs;
using tolvane::gui::MainWindow;

// Nobody watches: errors go to the standard error output, Go to is answered
// from a list, and nothing else may ask.
class ToolDialogs : public Dialogs {
 public:
  void Error(QWidget*, const QString&, const QString& text) override {
    std::fprintf(stderr, "tolvane-screenshot: %s\n", qPrintable(text));
    failed = true;
  }
  QString Text(QWidget*, const QString&, const QString&, const QString&) override {
    if (answers.empty()) return {};
    const QString answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // The edits a scene makes go with the window.
  Unsaved AskUnsaved(QWidget*, const QString&, const QString&) override { return Unsaved::Discard; }
  int Exec(QDialog& dialog) override {
    std::fprintf(stderr, "tolvane-screenshot: a dialog asked: %s\n", qPrintable(dialog.windowTitle()));
    failed = true;
    return QDialog::Rejected;
  }
  std::deque<QString> answers;
  bool failed = false;
};

void Trigger(MainWindow& window, const char* action) {
  if (auto* a = window.findChild<QAction*>(action)) a->trigger();
}

// Brings the window to the scene; returns what to take a picture of.
QWidget* Stage(MainWindow& window, ToolDialogs& dialogs, const QString& scene) {
  auto goTo = [&](const QString& where) {
    dialogs.answers.push_back(where);
    Trigger(window, "goTo");
  };
  if (scene == "window") {
    goTo("0x4C");
  } else if (scene == "find") {
    Trigger(window, "find");
    window.findChild<QLineEdit*>("findText")->setText("CALL");
    window.findChild<QCheckBox*>("findWholeWord")->setChecked(true);
    Trigger(window, "findNext");
  } else if (scene == "source") {
    goTo("0x6E");
  } else if (scene == "references") {
    // The line after the label at $004C: BTG LATB, whose register the
    // references dock lists the accesses of.
    goTo("0x4C");
    auto* listing = window.findChild<tolvane::gui::LineView*>("listingPane");
    listing->GoToLine(listing->Caret().line + 1);
  } else if (scene == "project") {
    // The reader's names in the source: the register at $0020 named by N on
    // INCF, the routine at $005E renamed, a header comment from inside it.
    const auto edit = [&](const char* where, const char* action, const char* text) {
      goTo(where);
      dialogs.answers.push_back(text);
      Trigger(window, action);
    };
    edit("0x50", "rename", "count");
    edit("0x5E", "rename", "delay");
    edit("0x66", "headerComment", "waits 200 x 256 loops");
    goTo("0x4C");
  } else if (scene == "table") {
    // The words after the message at $0200 marked as a table of addresses
    // (T on their line in the source), the caret on the message's label,
    // whose references include the table's word that points at it.
    goTo("0x208");
    Trigger(window, "markTable");
    goTo("T_000200");
  } else if (scene == "words") {
    Trigger(window, "showInstructionWords");
    goTo("0x58");
  } else if (scene == "device") {
    // Shown without its modal loop, so that the picture can be taken.
    auto* dialog = window.findChild<DeviceDialog*>("deviceDialog");
    dialog->show();
    dialog->findChild<QLineEdit*>("deviceFilter")->setText("18F45");
    return dialog;
  }
  return &window;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Tolvane");
  QCoreApplication::setApplicationName("Tolvane");
  QCommandLineParser parser;
  parser.setApplicationDescription("Takes a picture of the Tolvane window in a scene.");
  parser.addHelpOption();
  const QCommandLineOption sceneOption(
      "scene",
      "window (the listing at $004C), source (the source at $006E), references (the accesses of LATB), "
      "project (a register and a routine renamed, a header comment, in the source), find (CALL as a "
      "whole word), table (the words at $0208 marked as a table of addresses, in the source), words "
      "(instruction words beside the listing) or device (the device dialog with 18F45 typed).",
      "NAME", "window");
  const QCommandLineOption deviceOption("device", "The device the file is listed for.", "NAME");
  const QCommandLineOption incOption("inc-dir", "The include folder (default: gputils').", "DIR");
  parser.addOption(sceneOption);
  parser.addOption(deviceOption);
  parser.addOption(incOption);
  parser.addPositionalArgument("FILE.hex", "The HEX file to show.");
  parser.addPositionalArgument("PICTURE.png", "Where the picture goes.");
  parser.process(app);
  const QStringList args = parser.positionalArguments();
  const QString scene = parser.value(sceneOption);
  if (args.size() != 2 || !parser.isSet(deviceOption) ||
      !QStringList{"window", "source", "references", "project", "table", "find", "words", "device"}.contains(scene)) {
    std::fprintf(stderr, "tolvane-screenshot: give --scene, --device, a HEX file and a picture (see --help)\n");
    return 2;
  }

  // Fresh settings: the window has its first-start size, whatever a user chose.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  if (parser.isSet(incOption)) QSettings().setValue(DeviceDialog::kIncludeFileKey, parser.value(incOption) + '/');

  ToolDialogs dialogs;
  Dialogs::Install(&dialogs);
  int status = 0;
  {
    MainWindow window;
    window.SetStartFile(args[0]);
    window.SetStartDevice(parser.value(deviceOption));
    const QString target = args[1];
    QObject::connect(
        &window, &MainWindow::StartUpFinished, &window,
        [&] {
          QWidget* shown = Stage(window, dialogs, scene);
          // Give the window system a moment to draw.
          QTimer::singleShot(500, &window, [shown, &status, target] {
            QScreen* screen = shown->screen();
            QPixmap shot = screen ? screen->grabWindow(shown->winId()) : QPixmap();
            if (shot.isNull()) shot = shown->grab();  // no window system to ask (offscreen)
            if (shot.isNull() || !shot.save(target, "PNG")) {
              std::fprintf(stderr, "tolvane-screenshot: cannot save the picture to %s\n", qPrintable(target));
              status = 1;
            }
            QApplication::quit();
          });
        },
        Qt::QueuedConnection);  // after everything the end of the load does (the edit actions enabled)
    window.show();
    QApplication::exec();
  }
  Dialogs::Install(nullptr);
  return dialogs.failed ? 1 : status;
}
