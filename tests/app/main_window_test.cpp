// The main window: its parts, start-up, the open flow, saves, failures, drops
// and the start file.
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QtTest/QTest>
#include <algorithm>
#include <fstream>

#include "app_test_support.h"
#include "session/outputs.h"
#include "session/session.h"
#include "support/file_size_limit.h"

namespace tolvane::gui::test {
namespace {

namespace fs = std::filesystem;

// Lines as a pane shows them: Latin-1 (UTF-8 for the source), a CR LF
// inside a line starts another.
template <class Lines>
QString Shown(const Lines& lines, bool utf8 = false) {
  const PlainLines<Lines> model(&lines);
  LineView pane;
  pane.SetUtf8(utf8);
  pane.SetModel(&model);
  return pane.toPlainText();
}

// The three panes a core run of its own gives for the file and device: the
// HEX lines, the word list and the annotated source a load shows first.
struct Panes {
  QString hex, words, out;
};
Panes CorePanes(const std::string& incPath, const std::string& device, const QString& file) {
  Session d;
  d.SelectDevice(incPath, device);
  d.LoadHexFile(file.toStdString());
  d.Analyze();
  const TextLines source = SourceLines(d, QFileInfo(file).fileName().toStdString());
  return {Shown(d.hexLines()), Shown(d.words().items), Shown(source, true)};
}

Panes WindowPanes(const MainWindow& window) {
  return {Hex(window).toPlainText(), Words(window).toPlainText(), Source(window).toPlainText()};
}

void ExpectPanes(const MainWindow& window, const Panes& p) {
  EXPECT_EQ(Hex(window).toPlainText(), p.hex);
  EXPECT_EQ(Words(window).toPlainText(), p.words);
  EXPECT_EQ(Source(window).toPlainText(), p.out);
}

void ExpectIdle(const MainWindow& window) {
  EXPECT_TRUE(Action(window, "open").isEnabled());
  EXPECT_TRUE(Action(window, "saveListing").isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// File > Save listing: the listing beside the HEX file.
void SaveListing(MainWindow& window) { Action(window, "saveListing").trigger(); }

// Copies a fixture into the test's folder, so that saves land there.
QString CopyToCwd(const std::string& name) {
  fs::copy_file(DataDir() / name, fs::current_path() / name, fs::copy_options::overwrite_existing);
  return QString::fromStdString((fs::current_path() / name).string());
}

using Events = std::vector<std::string>;

TEST_F(AppTest, WindowHasItsPartsAndTheDialogItsControls) {
  MainWindow window;
  EXPECT_EQ(window.windowTitle(), "18F Tolvane[*]");
  // 1206 by 727, or less where the screen is smaller.
  EXPECT_EQ(window.size(), QSize(1206, 727).boundedTo(window.screen()->availableGeometry().size()));
  QStringList tools;
  for (QAction* a : Part<QToolBar>(window, "fileToolBar").actions())
    if (!a->isSeparator() && !a->text().isEmpty()) tools << a->text().remove('&');
  EXPECT_EQ(tools, (QStringList{"Open...", "Save", "Back", "Forward"}));
  EXPECT_TRUE(FileLabel(window).isEmpty());
  EXPECT_FALSE(Hex(window).isEnabled());
  EXPECT_EQ(Part<QDockWidget>(window, "memoryMapDock").widget()->objectName(), "memoryMap");
  // The offscreen screen is smaller than the window; the panes are measured at
  // the window's own size.
  window.resize(1206, 727);
  ShowAndStart(window);
  EXPECT_EQ(Words(window).width(), 224);
  EXPECT_GE(Part<QWidget>(window, "hexSide").width(), 328);
  EXPECT_TRUE(Source(window).isVisible()) << "the annotated source is the code view shown first";
  EXPECT_FALSE(Listing(window).isVisible());
  for (LineView* pane : {&Hex(window), &Words(window), &Source(window), &Listing(window)}) {
    SCOPED_TRACE(pane->objectName().toStdString());
    EXPECT_NE(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_NE(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Every pane is read-only until typing into the listing is turned on (Save
    // then writes it as edited); the keys are the project's edit commands.
    EXPECT_TRUE(pane->IsReadOnly());
    // The listing's columns line up: every printable ASCII character has the
    // same advance (whether the font calls itself fixed pitch or not).
    const QFontMetricsF metrics(pane->font());
    for (char c = '!'; c <= '~'; ++c)
      EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char(c)), metrics.horizontalAdvance(QLatin1Char(' ')))
          << QFontInfo(pane->font()).family().toStdString() << " '" << c << "'";
    EXPECT_EQ(pane->font().pointSize(), pane == &Words(window) ? 8 : 9);
  }
  Action(window, "typeInListing").setChecked(true);
  EXPECT_FALSE(Listing(window).IsReadOnly());
  EXPECT_TRUE(Words(window).IsReadOnly());

  auto& dlg = Part<DeviceDialog>(window, "deviceDialog");
  EXPECT_EQ(dlg.windowTitle(), "Select device");
  EXPECT_EQ(Part<QCheckBox>(dlg, "deviceUnknown").text(), "Device unknown");
  EXPECT_EQ(Part<QPushButton>(dlg, "openFile").text(), "Open file...");
  EXPECT_EQ(Part<QPushButton>(dlg, "chooseFolder").text(), "Folder...");
  EXPECT_EQ(Part<QPushButton>(dlg, "cancel").text(), "Cancel");
  EXPECT_GE(Part<QListWidget>(dlg, "deviceList").width(), 449);
}

TEST_F(AppTest, FirstShowingAsksForDeviceThenFileAndCancelLeavesAWorkingWindow) {
  MainWindow window;
  EXPECT_TRUE(dialogs.events.empty()) << "nothing is asked before the window shows";
  dialogs.devicePlans.push_back(Pick("18f452"));
  ShowAndStart(window);
  EXPECT_EQ(dialogs.events, (Events{"device", "file"}));
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].filter, "Intel HEX (*.hex *.ihx *.ihex);;All files (*)");
  EXPECT_EQ(dialogs.fileRequests[0].defaultSuffix, "hex");
  EXPECT_TRUE(dialogs.fileRequests[0].fileName.isEmpty());

  // Cancelled: an empty window with both buttons working.
  EXPECT_FALSE(Hex(window).isEnabled());
  EXPECT_EQ(WindowPanes(window).out, "");
  EXPECT_EQ(WindowPanes(window).hex, "");
  EXPECT_TRUE(FileLabel(window).isEmpty());
  ExpectIdle(window);

  // Only the first showing starts the open flow.
  window.hide();
  window.show();
  Settle();
  EXPECT_EQ(dialogs.events.size(), 2u);

  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(DataFile("small.hex"));
  ClickOpen(window);
  EXPECT_EQ(dialogs.events, (Events{"device", "file", "device", "file"}));
  EXPECT_EQ(FileLabel(window), DataFile("small.hex"));
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(AppTest, DeviceClickedInTheDialogIsReadAndNamesTheListing) {
  MainWindow window;
  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(DataFile("small.hex"));
  ShowAndStart(window);
  ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors[0].toStdString();

  const Session& s = window.document().Core();
  EXPECT_EQ(s.deviceName(), "18f452");
  EXPECT_EQ(s.includeFolder(), IncDir());
  EXPECT_TRUE(s.deviceSelected());
  EXPECT_FALSE(s.deviceData().configRegisters.empty());
  EXPECT_TRUE(Hex(window).isEnabled());
  EXPECT_EQ(FileLabel(window), DataFile("small.hex"));
  ExpectPanes(window, CorePanes(IncDir(), "18f452", DataFile("small.hex")));
  EXPECT_NE(Source(window).toPlainText(), CorePanes("", "", DataFile("small.hex")).out)
      << "the device must make a difference to the source";
  ExpectIdle(window);
}

TEST_F(AppTest, DoubleClickChoosesTheDeviceAndClosesTheDialog) {
  MainWindow window;
  bool closed = false;
  dialogs.devicePlans.push_back([&closed](DeviceDialog& dlg) {
    DoubleClickDevice(dlg, "18F4550");
    closed = !dlg.isVisible() && dlg.result() == QDialog::Accepted;
  });
  dialogs.fileAnswers.push_back(DataFile("small.hex"));
  ShowAndStart(window);
  EXPECT_TRUE(closed);
  EXPECT_EQ(window.document().Core().deviceName(), "18F4550");
  EXPECT_EQ(window.document().Core().includeFolder(), IncDir());
  EXPECT_TRUE(window.document().Core().deviceSelected());
  EXPECT_EQ(dialogs.events, (Events{"device", "file"}));
  ExpectPanes(window, CorePanes(IncDir(), "18F4550", DataFile("small.hex")));

  // A double click beside the items chooses nothing new but still opens.
  closed = false;
  dialogs.devicePlans.push_back([&closed](DeviceDialog& dlg) {
    DoubleClickEmptyPartOfList(dlg);
    closed = !dlg.isVisible() && dlg.result() == QDialog::Accepted;
  });
  dialogs.fileAnswers.push_back(DataFile("small.hex"));
  ClickOpen(window);
  EXPECT_TRUE(closed);
  EXPECT_EQ(window.document().Core().deviceName(), "18F4550");
}

TEST_F(AppTest, DeviceUnknownAndAClickOnADeviceWhicheverComesLastDecides) {
  struct Case {
    const char* name;
    std::function<void(DeviceDialog&)> plan;
    std::string device;
    bool boxTicked;
  };
  const std::vector<Case> cases = {
      {"click then tick",
       [](DeviceDialog& d) {
         ClickDevice(d, "18f452");
         ClickUnknown(d);
         ClickOpenFile(d);
       },
       "", true},
      {"tick then click",
       [](DeviceDialog& d) {
         ClickUnknown(d);
         ClickDevice(d, "18f452");
         ClickOpenFile(d);
       },
       "18f452", true},
      {"click, tick, untick",
       [](DeviceDialog& d) {
         ClickDevice(d, "18f452");
         ClickUnknown(d);
         ClickUnknown(d);
         ClickOpenFile(d);
       },
       "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow window;
    dialogs.devicePlans.push_back(c.plan);
    dialogs.fileAnswers.push_back(DataFile("small.hex"));
    ShowAndStart(window);
    EXPECT_EQ(window.document().Core().deviceName(), c.device);
    EXPECT_EQ(window.document().Core().deviceSelected(), !c.device.empty());
    EXPECT_EQ(Part<QCheckBox>(window, "deviceUnknown").isChecked(), c.boxTicked);
    ExpectPanes(window, CorePanes(IncDir(), c.device, DataFile("small.hex")));
  }
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(AppTest, SecondShowingRebuildsTheListAndReusesTheEarlierChoice) {
  // A folder of the test's own, so that its include file can change.
  const fs::path inc = Cwd() / "inc";
  fs::copy(DataDir() / "inc", inc);
  const std::string incDir = inc.string() + "/";
  QSettings().setValue(DeviceDialog::kIncludeFileKey, QString::fromStdString(incDir));
  MainWindow window;
  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(DataFile("small.hex"));
  ShowAndStart(window);
  ASSERT_EQ(window.document().Core().deviceName(), "18f452");
  const std::vector<std::string> firstNames = window.document().Core().sfrTable().Items();

  // The second time the user neither clicks nor ticks and goes on with "Open
  // file...": the earlier device and folder are used, and the include file is
  // read again (it now names PORTB otherwise).
  std::string text = ReadBytes(inc / "p18f452.inc");
  for (std::size_t at = text.find("PORTB"); at != std::string::npos; at = text.find("PORTB", at))
    text.replace(at, 5, "PORTX");
  std::ofstream(inc / "p18f452.inc", std::ios::binary | std::ios::trunc) << text;
  Session changed;
  changed.SelectDevice(incDir, "18f452");
  ASSERT_NE(changed.sfrTable().Items(), firstNames);
  QStringList listed, selected;
  dialogs.devicePlans.push_back([&](DeviceDialog& dlg) {
    listed = Listed(dlg);
    for (const QListWidgetItem* item : Part<QListWidget>(dlg, "deviceList").selectedItems()) selected << item->text();
    ClickOpenFile(dlg);
  });
  dialogs.fileAnswers.push_back(DataFile("small.hex"));
  ClickOpen(window);
  EXPECT_EQ(listed, (QStringList{"18f452", "18F4550"}));
  EXPECT_EQ(selected, QStringList{"18f452"}) << "the earlier choice is shown selected";
  const Session& core = window.document().Core();
  EXPECT_EQ(core.deviceName(), "18f452");
  EXPECT_EQ(core.includeFolder(), incDir);
  EXPECT_TRUE(core.deviceSelected());
  EXPECT_EQ(core.sfrTable().Items(), changed.sfrTable().Items());
  EXPECT_FALSE(core.deviceData().configRegisters.empty());
  ExpectPanes(window, CorePanes(incDir, "18f452", DataFile("small.hex")));
  EXPECT_EQ(dialogs.fileRequests.back().fileName, DataFile("small.hex"))
      << "the file dialog starts with the file chosen before";
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(AppTest, IncludeFileThatCannotBeReadEndsTheOpenFlowWithAMessage) {
  const std::string folder = IncludeFolder({"p18f452.inc"});
  // A device's include file as far as its list of registers, which is empty.
  std::ofstream(folder + "p18f999.inc") << ";----- Register Files -----\n";
  MainWindow window;
  dialogs.devicePlans.push_back(Pick("18f999"));
  ShowAndStart(window);
  EXPECT_EQ(dialogs.events, (Events{"device", "error"})) << "no file is asked for";
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].startsWith(QString::fromStdString(folder + "p18f999.inc: ")))
      << dialogs.errors[0].toStdString();
  EXPECT_FALSE(window.document().Core().deviceSelected());
  ExpectIdle(window);

  // The program goes on: the next run with a good device works.
  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(DataFile("small.hex"));
  ClickOpen(window);
  EXPECT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(FileLabel(window), DataFile("small.hex"));
  EXPECT_TRUE(window.document().Core().deviceSelected());
}

TEST_F(AppTest, CancellingTheFileDialogLaterKeepsTheShownFile) {
  MainWindow window;
  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(DataFile("small.hex"));
  ShowAndStart(window);
  const Panes before = WindowPanes(window);

  dialogs.devicePlans.push_back(Unknown());
  dialogs.fileAnswers.push_back(QString());  // Cancel
  ClickOpen(window);
  ExpectPanes(window, before);
  EXPECT_EQ(FileLabel(window), DataFile("small.hex"));
  EXPECT_EQ(window.ChosenFile(), DataFile("small.hex"));
  ExpectIdle(window);
}

// A refused first file leaves the window empty, as it was: nothing of the
// file is shown, nothing names it.
TEST_F(AppTest, EmptyHexFileIsRefusedAndTheWindowStaysEmpty) {
  MainWindow window;
  dialogs.devicePlans.push_back(Unknown());
  dialogs.fileAnswers.push_back(DataFile("empty.hex"));
  ShowAndStart(window);
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].startsWith(DataFile("empty.hex") + ":")) << dialogs.errors[0].toStdString();
  EXPECT_TRUE(dialogs.errors[0].contains("no Intel HEX records found")) << dialogs.errors[0].toStdString();
  EXPECT_FALSE(window.document().IsOpen());
  EXPECT_EQ(Hex(window).LineCount(), 0u);
  EXPECT_FALSE(Hex(window).isEnabled());
  EXPECT_TRUE(Words(window).toPlainText().isEmpty());
  EXPECT_TRUE(FileLabel(window).isEmpty());
  EXPECT_EQ(window.windowTitle(), "18F Tolvane[*]");
}

// A record with a wrong checksum is listed as it is; beside the file's name
// and in the status bar the window says which record and what its checksum
// should be.
TEST_F(AppTest, WrongChecksumIsListedWithAWarningBesideTheName) {
  QTemporaryDir tmp;
  const QString file = tmp.filePath("damaged.hex");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(":020000040000FA\n:02000000410E70\n:00000001FF\n");
  }
  MainWindow window;
  dialogs.devicePlans.push_back(Unknown());
  dialogs.fileAnswers.push_back(file);
  ShowAndStart(window);
  EXPECT_TRUE(dialogs.errors.empty());
  ExpectPanes(window, CorePanes("", "", file));
  const QString note = "warning: 1 line(s) with a problem; line 2: checksum is 70, the record sums to AF";
  EXPECT_EQ(FileLabel(window), file + "    " + note);
  EXPECT_TRUE(Part<QLabel>(window, "checksumStatus").isVisibleTo(&window));
  EXPECT_EQ(Part<QLabel>(window, "checksumStatus").text(), note);

  Load(window, DataFile("small.hex"));
  EXPECT_FALSE(Part<QLabel>(window, "checksumStatus").isVisibleTo(&window));
}

// A file that cannot be read changes nothing: the panes, the title, the tool
// bar and the status bar keep the file shown before, and Save writes nothing
// beside the refused file.
TEST_F(AppTest, FailedLoadReportsFileAndLineAndChangesNothing) {
  struct Case {
    const char* name;
    QString file;
    QString messageStart;  // the message names the file (and line)
  };
  const QString missing = QString::fromStdString((fs::current_path() / "missing.hex").string());
  const QString text = QString::fromStdString((fs::current_path() / "notes.hex").string());
  std::ofstream(text.toStdString()) << "These are notes, not HEX records.\n";
  const std::vector<Case> cases = {
      {"bad record address", DataFile("bad_address.hex"), DataFile("bad_address.hex") + ":2: "},
      {"missing file", missing, missing + ": "},
      {"a text file", text, text + ": "},
      {"an empty file", DataFile("empty.hex"), DataFile("empty.hex") + ":"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow window;
    dialogs.errors.clear();
    dialogs.devicePlans.push_back(Unknown());
    dialogs.fileAnswers.push_back(DataFile("small.hex"));
    ShowAndStart(window);
    ASSERT_TRUE(dialogs.errors.empty());
    const Panes before = WindowPanes(window);
    const QString title = window.windowTitle(), counts = Part<QLabel>(window, "countsStatus").text();

    dialogs.devicePlans.push_back(Unknown());
    dialogs.fileAnswers.push_back(c.file);
    ClickOpen(window);
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].startsWith(c.messageStart)) << dialogs.errors[0].toStdString();
    EXPECT_GT(dialogs.errors[0].size(), c.messageStart.size()) << "the core's message follows";
    ExpectIdle(window);
    ExpectPanes(window, before);
    EXPECT_EQ(FileLabel(window), DataFile("small.hex"));
    EXPECT_EQ(window.windowTitle(), title);
    EXPECT_EQ(Part<QLabel>(window, "countsStatus").text(), counts);
    EXPECT_EQ(window.document().FileName(), DataFile("small.hex"));

    // Ctrl+S has nothing to save and writes nothing beside either file.
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(fs::exists(c.file.toStdString() + ".disasm.txt"));
    EXPECT_FALSE(fs::exists(DataFile("small.hex").toStdString() + ".disasm.txt"));
  }
}

TEST_F(AppTest, SaveListingBeforeAnyFileWritesDotDisasmTxtInTheCurrentFolder) {
  MainWindow window;
  ShowAndStart(window);  // device dialog closed
  SaveListing(window);
  EXPECT_TRUE(dialogs.errors.empty());
  ASSERT_TRUE(fs::exists(Cwd() / ".disasm.txt"));
  EXPECT_EQ(ReadBytes(Cwd() / ".disasm.txt"), "");

  ShowListing(window);
  Listing(window).setFocus();
  Action(window, "typeInListing").setChecked(true);  // typing into the listing is a mode
  QTest::keyClicks(&Listing(window), "typed");
  SaveListing(window);
  EXPECT_EQ(ReadBytes(Cwd() / ".disasm.txt"), "typed\r\n");
}

TEST_F(AppTest, SaveWritesTheListingPaneAsShownAndEditedBesideTheHexFile) {
  MainWindow window;
  const QString hex = CopyToCwd("small.hex");
  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(hex);
  ShowAndStart(window);
  const fs::path target = Cwd() / "small.hex.disasm.txt";
  LineView& listing = Listing(window);

  // Unedited and never shown, the listing saved is the one the core writes
  // (a RETURN line is followed by an empty line).
  SaveListing(window);
  ASSERT_TRUE(dialogs.errors.empty());
  const fs::path reference = Cwd() / "reference.txt";
  SaveLines(reference, window.document().Core().listing());
  EXPECT_EQ(ReadBytes(target), ReadBytes(reference));
  EXPECT_NE(ReadBytes(target).find("RETURN"), std::string::npos);

  // Shown, the pane gives the same file.
  ShowListing(window);
  fs::remove(target);
  SaveListing(window);
  EXPECT_EQ(ReadBytes(target), ReadBytes(reference));

  // Edited: what the pane shows now, in 8-bit text. Latin-1 characters become
  // their bytes, anything else a question mark.
  const std::size_t last = listing.LineCount() - 1;
  const LineView::Pos end{last, listing.Line(last).size()};
  listing.SetSelection(end, end);
  Action(window, "typeInListing").setChecked(true);  // typing into the listing is a mode
  listing.InsertText(QString::fromUtf8("\nedited \u00e9\u00a0\u20ac"));
  SaveListing(window);
  const std::string edited = ReadBytes(target);
  EXPECT_EQ(edited, ReadBytes(reference) + "edited \xE9\xA0?\r\n");
  // Saving again writes the same file again.
  SaveListing(window);
  EXPECT_EQ(ReadBytes(target), edited);
  EXPECT_TRUE(dialogs.errors.empty());
}

// Saves that fail: the window starts on a copy of small.hex in the test's
// folder with "Device unknown" ticked.
class FailedSaveTest : public AppTest {
 protected:
  QString OpenSmallHexWithoutDevice(MainWindow& window) {
    const QString hex = CopyToCwd("small.hex");
    dialogs.devicePlans.push_back(Unknown());
    dialogs.fileAnswers.push_back(hex);
    ShowAndStart(window);
    return hex;
  }
};

TEST_F(FailedSaveTest, IsShownAndNamesTheFile) {
  MainWindow window;
  const QString hex = OpenSmallHexWithoutDevice(window);
  // A folder stands where the listing would go.
  fs::create_directory(Cwd() / "small.hex.disasm.txt");
  SaveListing(window);
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].startsWith(hex + ".disasm.txt: ")) << dialogs.errors[0].toStdString();
  EXPECT_TRUE(fs::is_directory(Cwd() / "small.hex.disasm.txt"));
  EXPECT_TRUE(fs::is_empty(Cwd() / "small.hex.disasm.txt"));
  ExpectIdle(window);
}

TEST_F(FailedSaveTest, OverAnEarlierListingLeavesItIntact) {
  MainWindow window;
  const QString hex = OpenSmallHexWithoutDevice(window);
  const fs::path target = Cwd() / "small.hex.disasm.txt";
  SaveListing(window);
  ASSERT_TRUE(dialogs.errors.empty());
  const std::string earlier = ReadBytes(target);

  // The pane now holds far more than the disk takes.
  ShowListing(window);
  Listing(window).SelectAll();
  Action(window, "typeInListing").setChecked(true);  // typing into the listing is a mode
  Listing(window).InsertText(QString(64 * 1024, QChar('x')));
  {
    const tolvane::test::FileSizeLimit full(4096);
    SaveListing(window);
  }
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].startsWith(hex + ".disasm.txt: ")) << dialogs.errors[0].toStdString();
  EXPECT_TRUE(dialogs.errors[0].contains("File too large")) << dialogs.errors[0].toStdString();
  EXPECT_EQ(ReadBytes(target), earlier);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Cwd())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"small.hex", "small.hex.disasm.txt"}))
      << "a temporary file was left behind";
  ExpectIdle(window);
}

// Neither save writes over the HEX file itself, whatever name the dialog is
// given for it.
TEST_F(FailedSaveTest, NeverOverTheHexFile) {
  MainWindow window;
  const QString hex = OpenSmallHexWithoutDevice(window);
  const std::string before = ReadBytes(hex.toStdString());
  fs::create_symlink(hex.toStdString(), Cwd() / "link.hex");
  const QString link = QString::fromStdString((Cwd() / "link.hex").string());
  for (const char* action : {"saveListingAs", "saveSource"}) {
    SCOPED_TRACE(action);
    dialogs.errors.clear();
    dialogs.saveAnswers.push_back(link);
    Action(window, action).trigger();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].contains("is the HEX file being listed")) << dialogs.errors[0].toStdString();
    EXPECT_EQ(ReadBytes(hex.toStdString()), before);
  }
}

TEST_F(AppTest, StartFileIsOpenedAfterTheDeviceDialogWithoutAFileDialog) {
  MainWindow window;
  window.SetStartFile(DataFile("small.hex"));
  dialogs.devicePlans.push_back(Pick("18f452"));
  ShowAndStart(window);
  EXPECT_EQ(dialogs.events, (Events{"device"}));
  EXPECT_EQ(FileLabel(window), DataFile("small.hex"));
  EXPECT_EQ(window.ChosenFile(), DataFile("small.hex"));
  ExpectPanes(window, CorePanes(IncDir(), "18f452", DataFile("small.hex")));
}

TEST_F(AppTest, StartDeviceAnswersOnlyTheFirstDeviceDialog) {
  MainWindow window;
  window.SetStartFile(DataFile("small.hex"));
  window.SetStartDevice("18F452");
  ShowAndStart(window);
  EXPECT_TRUE(dialogs.events.empty()) << "no dialog at start";
  const Session& core = window.document().Core();
  EXPECT_EQ(core.deviceName(), "18F452");
  EXPECT_EQ(core.includeFolder(), IncDir());
  EXPECT_TRUE(core.deviceSelected());
  ExpectPanes(window, CorePanes(IncDir(), "18F452", DataFile("small.hex")));

  dialogs.devicePlans.push_back(Pick("18f452"));
  ClickOpen(window);
  EXPECT_EQ(dialogs.events, (Events{"device", "file"}));
}

TEST_F(AppTest, DroppedHexFileIsOpenedAfterTheDeviceDialog) {
  MainWindow window;
  ShowAndStart(window);  // the device dialog of the start-up run closed
  dialogs.events.clear();

  auto mimeFor = [](const QString& file) {
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(file)});
    return mime;
  };
  const std::unique_ptr<QMimeData> text(mimeFor(DataFile("inc/p16f84.inc")));
  QDragEnterEvent refuse(QPoint(10, 60), Qt::CopyAction, text.get(), Qt::LeftButton, {});
  QApplication::sendEvent(&window, &refuse);
  EXPECT_FALSE(refuse.isAccepted());

  // Every extension of the Intel HEX file type, in any case.
  for (const char* name : {"SMALL.HEX", "small.ihx", "small.IHex"}) {
    SCOPED_TRACE(name);
    dialogs.events.clear();
    fs::copy_file(DataDir() / "small.hex", Cwd() / name);
    const QString dropped = QString::fromStdString((Cwd() / name).string());
    const std::unique_ptr<QMimeData> hex(mimeFor(dropped));
    QDragEnterEvent enter(QPoint(10, 60), Qt::CopyAction, hex.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());

    dialogs.devicePlans.push_back(Pick("18f452"));
    QDropEvent drop(QPointF(10, 60), Qt::CopyAction, hex.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&window, &drop);
    Settle();
    WaitLoaded(window);
    EXPECT_EQ(dialogs.events, (Events{"device"}));
    EXPECT_EQ(FileLabel(window), dropped);
    EXPECT_EQ(window.ChosenFile(), dropped);
    ExpectPanes(window, CorePanes(IncDir(), "18f452", dropped));
  }
}

TEST_F(AppTest, RealModalDeviceDialogIsDrivenByQueuedClicks) {
  MainWindow window;
  ShowAndStart(window);
  dialogs.realExec = true;
  auto& dlg = Part<DeviceDialog>(window, "deviceDialog");
  bool wasModal = false;
  // Queued before the click: runs inside the dialog's own modal loop.
  QTimer::singleShot(0, &window, [&] {
    wasModal = dlg.isVisible() && dlg.isModal();
    ClickDevice(dlg, "18F4550");
    ClickOpenFile(dlg);
  });
  // Should the dialog somehow stay open, it is closed so the test cannot hang.
  QTimer::singleShot(5000, &window, [&] { dlg.reject(); });
  dialogs.fileAnswers.push_back(DataFile("small.hex"));
  ClickOpen(window);
  EXPECT_TRUE(wasModal);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(window.document().Core().deviceName(), "18F4550");
  EXPECT_EQ(FileLabel(window), DataFile("small.hex"));
}

}  // namespace
}  // namespace tolvane::gui::test
