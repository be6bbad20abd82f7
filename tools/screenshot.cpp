// tolvane-screenshot: takes a picture of the desktop program in one of the
// scenes the README shows. It starts the real main window on a HEX file with
// a device, drives it to the scene through its actions and widgets as a user
// would, and saves a picture of the window (or of the dialog the scene shows)
// as PNG. Settings are fresh on every run; errors go to the standard error
// output and make the exit status 1.
//
//   tolvane-screenshot --scene NAME --device NAME [--inc-dir DIR] [--size WxH] [--check-layout]
//                      FILE.hex PICTURE.png
//
// --check-layout fails (status 1) where the window's layout would hide what
// a reader needs at its size: the status bar cut off, or the code given less
// room than the docks below it (run with QT_SCALE_FACTOR=2 for a large
// scale).
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <deque>

#include "device_dialog.h"
#include "dialogs.h"
#include "graph_panel.h"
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
  QString where;  // --at: the place a scene goes to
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
  } else if (scene == "listing") {
    Trigger(window, "showListing");
    goTo("0x4C");
  } else if (scene == "bookmarks") {
    // Two bookmarks with their notes, the dock in front, the caret on one.
    const auto mark = [&](const char* where, const char* note) {
      goTo(where);
      dialogs.answers.push_back(note);
      Trigger(window, "toggleBookmark");
    };
    mark("0x5E", "the delay loop: about 200 ms");
    mark("0x6E", "sends the message from the table at $0200");
    mark("0x4C", "main loop: toggles the LED");
    if (auto* dock = window.findChild<QDockWidget*>("bookmarksDock")) dock->raise();
  } else if (scene == "found") {
    // Find all: every MOVWF, the dock in front, F3 on the second.
    Trigger(window, "find");
    window.findChild<QLineEdit*>("findText")->setText("movwf");
    Trigger(window, "findAll");
    Trigger(window, "findNext");
    Trigger(window, "findNext");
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
  } else if (scene == "flow" || scene == "calls") {
    // The graph of the routine at $004C (blink's main loop), or the calls
    // around the routine at the address given, in its dock made wide.
    goTo(scene == "flow" ? "0x4C" : dialogs.where);
    Trigger(window, scene == "flow" ? "openFlowGraph" : "openCallGraph");
    auto* dock = window.findChild<QDockWidget*>(scene == "flow" ? "flowGraphDock" : "callGraphDock");
    window.resizeDocks({dock}, {window.width() / 2}, Qt::Horizontal);
    // Drawn once Graphviz has laid it out.
    const auto* panel = qobject_cast<const tolvane::gui::GraphPanel*>(dock->widget());
    QElapsedTimer clock;
    clock.start();
    while (panel && panel->Laying() && clock.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  } else if (scene == "strings") {
    // The strings dock, the first USB descriptor chosen.
    Trigger(window, "showStrings");
    auto* view = window.findChild<QTreeView*>("stringsView");
    const QModelIndexList found =
        view->model()->match(view->model()->index(0, 1), Qt::DisplayRole, "usb descriptor", 1, Qt::MatchExactly);
    if (!found.isEmpty()) view->setCurrentIndex(found.front());
    window.findChild<QDockWidget*>("stringsDock")->raise();
  } else if (scene == "device") {
    // Shown without its modal loop, so that the picture can be taken.
    auto* dialog = window.findChild<DeviceDialog*>("deviceDialog");
    dialog->show();
    dialog->findChild<QLineEdit*>("deviceFilter")->setText("18F45");
    return dialog;
  }
  return &window;
}

// What hides what a reader needs at the window's size, or empty.
QString LayoutFault(MainWindow& window) {
  const QRect screen = window.screen() ? window.screen()->availableGeometry() : QRect();
  if (!screen.isEmpty() && (window.width() > screen.width() || window.height() > screen.height()))
    return QString("the window (%1x%2) is larger than the screen (%3x%4): its bottom is cut off")
        .arg(window.width())
        .arg(window.height())
        .arg(screen.width())
        .arg(screen.height());
  const QStatusBar* status = window.statusBar();
  if (status->geometry().bottom() >= window.height() || status->height() < status->sizeHint().height())
    return QString("the status bar is cut off (%1 of %2 pixels shown)")
        .arg(std::min(status->height(), window.height() - status->y()))
        .arg(status->sizeHint().height());
  const auto* code = window.findChild<tolvane::gui::LineView*>(
      window.findChild<QAction*>("showListing")->isChecked() ? "listingPane" : "sourcePane");
  int docks = 0;
  for (const QDockWidget* dock : window.findChildren<QDockWidget*>())
    if (dock->isVisible() && window.dockWidgetArea(const_cast<QDockWidget*>(dock)) == Qt::BottomDockWidgetArea)
      docks = std::max(docks, dock->height());
  if (code->height() <= docks)
    return QString("the code has %1 pixels, the docks below it %2").arg(code->height()).arg(docks);
  return {};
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
      "window (the annotated code at $004C), listing (the listing at $004C), source (the annotated code at "
      "$006E), references (the accesses of LATB), project (a register and a routine renamed, a header "
      "comment), find (CALL as a whole word), found (Find all of movwf), bookmarks (three bookmarks with "
      "notes), table (the words at $0208 marked as a table of addresses), words (instruction words beside "
      "the code), flow (the control-flow graph of the routine at $004C), calls (the call graph around the "
      "routine at --at), strings (the strings dock) or device (the device dialog with 18F45 typed).",
      "NAME", "window");
  const QCommandLineOption deviceOption("device", "The device the file is listed for.", "NAME");
  const QCommandLineOption incOption("inc-dir", "The include folder (default: gputils').", "DIR");
  const QCommandLineOption sizeOption("size", "The window's size, e.g. 800x500 (default: its first-start size).",
                                      "WxH");
  const QCommandLineOption checkOption(
      "check-layout", "Fail where the status bar is cut off or the code has less room than the docks.");
  parser.addOption(sceneOption);
  parser.addOption(deviceOption);
  parser.addOption(incOption);
  parser.addOption(sizeOption);
  parser.addOption(checkOption);
  const QCommandLineOption atOption("at", "Where the scene goes (calls).", "ADDRESS", "0x5E");
  parser.addOption(atOption);
  parser.addPositionalArgument("FILE.hex", "The HEX file to show.");
  parser.addPositionalArgument("PICTURE.png", "Where the picture goes.");
  parser.process(app);
  const QStringList args = parser.positionalArguments();
  const QString scene = parser.value(sceneOption);
  if (args.size() != 2 || !parser.isSet(deviceOption) ||
      !QStringList{"window", "listing", "source", "references", "project", "table", "find", "found", "bookmarks",
                   "words", "flow", "calls", "strings", "device"}
           .contains(scene)) {
    std::fprintf(stderr, "tolvane-screenshot: give --scene, --device, a HEX file and a picture (see --help)\n");
    return 2;
  }

  // Fresh settings: the window has its first-start size, whatever a user chose.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  if (parser.isSet(incOption)) QSettings().setValue(DeviceDialog::kIncludeFileKey, parser.value(incOption) + '/');

  ToolDialogs dialogs;
  dialogs.where = parser.value(atOption);
  Dialogs::Install(&dialogs);
  int status = 0;
  {
    MainWindow window;
    if (parser.isSet(sizeOption)) {
      const QStringList wh = parser.value(sizeOption).split('x');
      if (wh.size() == 2) window.resize(wh[0].toInt(), wh[1].toInt());
    }
    const bool check = parser.isSet(checkOption);
    window.SetStartFile(args[0]);
    window.SetStartDevice(parser.value(deviceOption));
    const QString target = args[1];
    QObject::connect(
        &window, &MainWindow::StartUpFinished, &window,
        [&] {
          QWidget* shown = Stage(window, dialogs, scene);
          // Give the window system a moment to draw.
          QTimer::singleShot(500, &window, [shown, &status, target, check, &window] {
            if (const QString fault = check ? LayoutFault(window) : QString(); !fault.isEmpty()) {
              std::fprintf(stderr, "tolvane-screenshot: %s\n", qPrintable(fault));
              status = 1;
            }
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
