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

#include "umain.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Tolvane");
  QCoreApplication::setApplicationName("Tolvane");

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Disassembles a PIC18F Intel HEX file. At start the device dialog is shown, then the\n"
      "file dialog (or FILE.hex is opened when given).");
  parser.addHelpOption();
  parser.addPositionalArgument("FILE.hex", "HEX file to open at start, after the device dialog.");
  const QCommandLineOption deviceOption(
      "device",
      "Answer the device dialog at start as a double click on NAME would (e.g. 18F452): the\n"
      "device's include file is read from the include folder the dialog lists. Later runs\n"
      "of Open... show the dialog as usual. Nothing is saved.",
      "NAME");
  const QCommandLineOption screenshotOption(
      "screenshot",
      "After the start-up load, save a picture of the window as PNG to FILE and quit\n"
      "(used by scripts/screenshot; exits with 1 when the picture cannot be saved).",
      "FILE");
  parser.addOption(deviceOption);
  parser.addOption(screenshotOption);
  parser.process(app);

  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    std::fprintf(stderr, "tolvane: give at most one HEX file (see --help)\n");
    return 2;
  }

  tolvane::gui::TForm1 form;
  if (!files.isEmpty()) form.SetStartFile(QFileInfo(files.first()).absoluteFilePath());
  if (parser.isSet(deviceOption)) form.SetStartDevice(parser.value(deviceOption));

  int status = 0;
  if (parser.isSet(screenshotOption)) {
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
  return status != 0 ? status : rc;
}
