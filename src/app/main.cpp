// tolvane: the desktop program. Shows a PIC18F Intel HEX file, its word list
// and its listing side by side.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <filesystem>

#include "app_icon.h"
#include "device/discovery.h"
#include "device_dialog.h"
#include "main_window.h"
#include "version.h"

namespace {

// The include folder as the device dialog lists it, for messages.
QString FolderName(const std::string& folder) {
  return folder.empty() ? QString("the current folder") : QFile::decodeName(QByteArray::fromStdString(folder));
}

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
  const QCommandLineOption listOption("list-devices",
                                      "Print the devices of the include folder the device dialog "
                                      "lists, and quit.");
  parser.addOption(deviceOption);
  parser.addOption(listOption);
  // The arguments are read before the window system is reached, so that --help,
  // --list-devices and a mistake in them work without a display.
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

  QCoreApplication::setOrganizationName("Tolvane");
  QCoreApplication::setApplicationName("Tolvane");
  QCoreApplication::setApplicationVersion(tolvane::kVersion);
  const std::string folder = tolvane::gui::DeviceDialog::FolderFromSettings();
  if (parser.isSet(listOption)) {
    for (const auto& name : tolvane::ListDevices(folder.empty() ? std::string(".") : folder))
      std::printf("%s\n", name.c_str());
    return 0;
  }
  const QString device = parser.value(deviceOption);
  if (parser.isSet(deviceOption)) {
    // A device the folder does not know is a mistake in the command: said
    // here, before any window opens.
    const std::string name = QFile::encodeName(device).toStdString();
    std::error_code error;
    if (name.empty() || !std::filesystem::exists(tolvane::IncFilePath(folder, name), error)) {
      std::fprintf(stderr,
                   "tolvane: unknown device '%s': no include file for it in %s; "
                   "tolvane --list-devices lists the devices there\n",
                   qPrintable(device), qPrintable(FolderName(folder)));
      return 2;
    }
  }

  QApplication app(argc, argv);
  // The desktop matches the window to its entry by this name.
  QGuiApplication::setDesktopFileName(tolvane::gui::kDesktopId);
  tolvane::gui::MainWindow window;
  if (!files.isEmpty()) window.SetStartFile(QFileInfo(files.first()).absoluteFilePath());
  if (parser.isSet(deviceOption)) window.SetStartDevice(device);
  window.show();
  return QApplication::exec();
}
