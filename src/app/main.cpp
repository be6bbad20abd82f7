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
  return folder.empty() ? QCoreApplication::translate("main", "the current folder")
                        : QFile::decodeName(QByteArray::fromStdString(folder));
}

// The program's options, described in the parser they are added to.
struct Options {
  QCommandLineOption help, version, device, list;
  explicit Options(QCommandLineParser& parser);
};

Options::Options(QCommandLineParser& parser)
    : help({"h", "help"}, QCoreApplication::translate("main", "Show this help and quit.")),
      version("version", QCoreApplication::translate("main", "Show the version and quit.")),
      device("device",
             QCoreApplication::translate("main",
                                         "Answer the device dialog of the start-up run as a double click on NAME would "
                                         "(e.g. 18F452), so that it is not shown: the device's include file is read "
                                         "from the include folder the dialog lists. Later runs of Open... show the "
                                         "dialog as usual, and nothing is saved."),
             "NAME"),
      list("list-devices", QCoreApplication::translate("main",
                                                       "Print the devices of the include folder the device dialog "
                                                       "lists, and quit.")) {
  parser.setApplicationDescription(
      QCoreApplication::translate("main",
                                  "Disassembles a PIC18F Intel HEX file. At start the device dialog is shown, then "
                                  "the file dialog (or FILE.hex is opened when given)."));
  parser.addOption(help);
  parser.addOption(version);
  parser.addPositionalArgument(
      "FILE.hex", QCoreApplication::translate("main", "HEX file to open at start, after the device dialog."));
  parser.addOption(device);
  parser.addOption(list);
}

}  // namespace

int main(int argc, char** argv) {
  QCommandLineParser parser;
  const Options options(parser);
  // The arguments are read before the window system is reached, so that --help,
  // --list-devices and a mistake in them work without a display.
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  if (!parser.parse(args)) {
    std::fprintf(stderr, "%s\n",
                 qPrintable(QCoreApplication::translate("main", "tolvane: %1 (see --help)").arg(parser.errorText())));
    return 2;
  }
  if (parser.isSet(options.help)) {
    std::fputs(qPrintable(parser.helpText().replace("<executable_name>", "tolvane")), stdout);
    return 0;
  }
  if (parser.isSet(options.version)) {
    std::printf("tolvane %s\n", tolvane::kVersion);
    return 0;
  }

  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    std::fprintf(stderr, "%s\n",
                 qPrintable(QCoreApplication::translate("main", "tolvane: give at most one HEX file (see --help)")));
    return 2;
  }

  QCoreApplication::setOrganizationName("Tolvane");
  QCoreApplication::setApplicationName("Tolvane");
  QCoreApplication::setApplicationVersion(tolvane::kVersion);
  const std::string folder = tolvane::gui::DeviceDialog::FolderFromSettings();
  if (parser.isSet(options.list)) {
    for (const auto& name : tolvane::ListDevices(folder.empty() ? std::string(".") : folder))
      std::printf("%s\n", name.c_str());
    return 0;
  }
  const QString device = parser.value(options.device);
  if (parser.isSet(options.device)) {
    // A device the folder does not know is a mistake in the command: said
    // here, before any window opens.
    const std::string name = QFile::encodeName(device).toStdString();
    std::error_code error;
    if (name.empty() || !std::filesystem::exists(tolvane::IncFilePath(folder, name), error)) {
      std::fprintf(stderr, "%s\n",
                   qPrintable(QCoreApplication::translate("main",
                                                          "tolvane: unknown device '%1': no include file for it in %2; "
                                                          "tolvane --list-devices lists the devices there")
                                  .arg(device, FolderName(folder))));
      return 2;
    }
  }

  QApplication app(argc, argv);
  // The desktop matches the window to its entry by this name.
  QGuiApplication::setDesktopFileName(tolvane::gui::kDesktopId);
  tolvane::gui::MainWindow window;
  if (!files.isEmpty()) window.SetStartFile(QFileInfo(files.first()).absoluteFilePath());
  if (parser.isSet(options.device)) window.SetStartDevice(device);
  window.show();
  return QApplication::exec();
}
