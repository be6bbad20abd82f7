// tolvane: the desktop program. Shows a PIC18F Intel HEX file, its word list
// and its listing side by side.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "dialogs.h"
#include "umain.h"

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
  const QCommandLineOption versionOption({"v", "version"}, "Show the version and quit.");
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
  parser.addOption(deviceOption);
  parser.addOption(screenshotOption);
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
    std::fputs("tolvane " TOLVANE_VERSION "\n", stdout);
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
  QCoreApplication::setApplicationVersion(TOLVANE_VERSION);

  tolvane::gui::TForm1 form;
  if (!files.isEmpty()) form.SetStartFile(QFileInfo(files.first()).absoluteFilePath());
  if (parser.isSet(deviceOption)) form.SetStartDevice(parser.value(deviceOption));

  int status = 0;
  UnattendedDialogs unattended;
  if (parser.isSet(screenshotOption)) {
    tolvane::gui::Dialogs::Install(&unattended);
    const QString target = parser.value(screenshotOption);
    QObject::connect(&form, &tolvane::gui::TForm1::StartUpFinished, &form, [&form, &status, target] {
      // Give the window system a moment to draw the filled panes.
      QTimer::singleShot(500, &form, [&form, &status, target] {
        QScreen* screen = form.screen();
        const QPixmap shot = screen ? screen->grabWindow(form.winId()) : form.grab();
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
