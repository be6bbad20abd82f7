// tolvane: the desktop program. Shows a PIC18F Intel HEX file, its word list
// and its listing side by side.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

#include "dialogs.h"
#include "udevice.h"
#include "umain.h"
#include "version.h"

namespace {

// A run that nobody watches reports errors on the standard error output, since
// a message box would wait for ever.
class UnattendedDialogs : public tolvane::gui::Dialogs {
 public:
  void Error(QWidget*, const QString&, const QString& text) override {
    std::fprintf(stderr, "tolvane: %s\n", qPrintable(text));
    failed = true;
  }
  bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Disassembles a PIC18F Intel HEX file. At start the device dialog is shown, then "
      "the file dialog (or FILE.hex is opened when given).");
  const QCommandLineOption helpOption({"h", "help"}, "Show this help and quit.");
  parser.addOption(helpOption);
  const QCommandLineOption versionOption("version", "Show the version and quit.");
  parser.addOption(versionOption);
  parser.addPositionalArgument("FILE.hex", "HEX file to open at start, after the device dialog.");
  const QCommandLineOption deviceOption(
      "device",
      "Answer the device dialog of the start-up run as a double click on NAME would "
      "(e.g. 18F452), so that it is not shown: the device's include file is read from "
      "the include folder the dialog lists. Later runs of Open... show the dialog as "
      "usual, and nothing is saved.",
      "NAME");
  const QCommandLineOption screenshotOption(
      "screenshot",
      "After the start-up load, save a picture of the window as PNG to FILE and quit "
      "(used by scripts/screenshot with --device and FILE.hex). Errors then go to the standard error output in "
      "place of a message box, and the exit status is 1.",
      "FILE");
  const QCommandLineOption sceneOption(
      "scene",
      "What --screenshot shows: 'window' (the default), 'find' (the find bar looking for "
      "MOVWF) or 'device' (the device dialog with 18F45 typed into its filter).",
      "NAME", "window");
  parser.addOption(deviceOption);
  parser.addOption(screenshotOption);
  parser.addOption(sceneOption);
  // The arguments are read before the window system is reached, so that --help
  // and a mistake in them work without a display.
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  if (!parser.parse(args)) {
    std::fprintf(stderr, "tolvane: %s (see --help)\n", qPrintable(parser.errorText()));
    return 2;
  }
  if (parser.isSet(helpOption)) {
    std::fputs(qPrintable(parser.helpText().replace("<executable_name>", "tolvane")), stdout);
    return 0;
  }
  if (parser.isSet(versionOption)) {
    std::printf("tolvane %s\n", tolvane::kVersion);
    return 0;
  }

  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    std::fprintf(stderr, "tolvane: give at most one HEX file (see --help)\n");
    return 2;
  }

  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Tolvane");
  QCoreApplication::setApplicationName("Tolvane");
  QCoreApplication::setApplicationVersion(tolvane::kVersion);

  tolvane::gui::TForm1 form;
  if (!files.isEmpty()) form.SetStartFile(QFileInfo(files.first()).absoluteFilePath());
  if (parser.isSet(deviceOption)) form.SetStartDevice(parser.value(deviceOption));

  int status = 0;
  UnattendedDialogs unattended;
  if (parser.isSet(screenshotOption)) {
    const QString scene = parser.value(sceneOption);
    if (scene != "window" && scene != "find" && scene != "device") {
      std::fprintf(stderr, "tolvane: unknown scene '%s' (see --help)\n", qPrintable(scene));
      return 2;
    }
    tolvane::gui::Dialogs::Install(&unattended);
    const QString target = parser.value(screenshotOption);
    QObject::connect(&form, &tolvane::gui::TForm1::StartUpFinished, &form, [&form, &status, target, scene] {
      QWidget* shown = &form;
      if (scene == "find") {
        form.ShowFindBar();
        form.edFind->setText("MOVWF");
        form.FindNext();
        form.FindNext();
      } else if (scene == "device") {
        // Shown without its modal loop, so that the picture can be taken.
        shown = form.fDevice;
        form.fDevice->show();
        form.fDevice->edFilter->setText("18F45");
      }
      // Give the window system a moment to draw.
      QTimer::singleShot(500, &form, [shown, &status, target] {
        QScreen* screen = shown->screen();
        const QPixmap shot = screen ? screen->grabWindow(shown->winId()) : shown->grab();
        if (shot.isNull() || !shot.save(target, "PNG")) {
          std::fprintf(stderr, "tolvane: cannot save the picture to %s\n", qPrintable(target));
          status = 1;
        }
        QApplication::quit();
      });
    });
  }

  form.show();
  const int rc = QApplication::exec();
  tolvane::gui::Dialogs::Install(nullptr);
  if (unattended.failed) return 1;
  return status != 0 ? status : rc;
}
