// The main window's features: menus and shortcuts, the program's options, the
// saves, the instruction set, the status bar, kept state, drops anywhere, the
// load on its own thread with Cancel, unsaved edits, the pane layout.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QtTest/QTest>
#include <fstream>
#include <map>

#include "app_test_support.h"
#include "version.h"

namespace tolvane::gui::test {
namespace {

namespace fs = std::filesystem;
using Events = std::vector<std::string>;

// The copy is taken before the drop so that the label can be checked against a path that differs
// from the source file's. An earlier dropped.hex is overwritten, so a second call does not throw.
// The returned path is absolute, as it is built on the current directory.
QString CopyToCwdForDrop(const QString& file) {
  const fs::path target = fs::current_path() / "dropped.hex";
  fs::copy_file(file.toStdString(), target, fs::copy_options::overwrite_existing);
  return QString::fromStdString(target.string());
}

// Makes the window the active one, so that its shortcuts work (offscreen, the
// device dialog shown last may still count as active).
void Activate(MainWindow& window) {
  QApplication::setActiveWindow(&window);
  // A fatal assertion leaves only this helper, not the test that called it. The test then runs on
  // with the failure already recorded, and its key clicks may go nowhere.
  ASSERT_EQ(QApplication::activeWindow(), &window);
}

// A HEX file of `records` 16-byte records: big enough that its load is still
// running when the test looks.
QString WriteBigHex(const fs::path& folder, int records) {
  const fs::path path = folder / "big.hex";
  std::ofstream out(path, std::ios::binary);
  // Extended linear address record with upper half 0. Its checksum is the two's complement of the
  // byte sum: 02 + 04 = 06, and 100h - 06 = FA.
  out << ":020000040000FA\r\n";
  for (int r = 0; r < records; ++r) {
    // A data record holds only the low 16 bits of its address. Addresses go up in steps of 16, so
    // no record crosses a 64 KB boundary and the low half lands exactly on 0 every 4096 records.
    const int address = (r * 16) & 0xFFFF;
    // At each new 64 KB block the upper address half has to be given before the data, or the
    // records would fall on top of the first block. Record 0 is left out because the header
    // already set the upper half to 0.
    if (address == 0 && r > 0) {
      const int upper = (r * 16) >> 16;
      char ext[32];
      // For r = 4096 the byte address is 10000h, so upper is 1, the sum is 2 + 4 + 0 + 1 = 7 and
      // the line is :020000040001F9.
      std::snprintf(ext, sizeof ext, ":02000004%04X%02X\r\n", upper,
                    (0x100 - ((2 + 4 + (upper >> 8) + (upper & 0xFF)) & 0xFF)) & 0xFF);
      out << ext;
    }
    char line[64];
    // The checksum covers the length byte (16), both address bytes and the data. The record type
    // is 00 and adds nothing.
    int sum = 16 + (address >> 8) + (address & 0xFF);
    std::string data;
    for (int i = 0; i < 16; ++i) {
      // The pattern shifts by 7 from record to record, so neighbouring records differ. Record 0
      // holds 00, 0D, 1A, 27 and so on up to C3.
      const int byte = (r * 7 + i * 13) & 0xFF;
      sum += byte;
      char b[3];
      std::snprintf(b, sizeof b, "%02X", byte);
      data += b;
    }
    // For record 0 the sum is 16 + 1560 = 1576, or 628h, so the checksum is 100h - 28h = D8. The
    // outer mask turns 100h into 00 when the low byte of the sum is already 0. A full line takes
    // 45 characters and its terminator, which fits the buffer.
    std::snprintf(line, sizeof line, ":10%04X00%s%02X\r\n", address, data.c_str(), (0x100 - (sum & 0xFF)) & 0xFF);
    out << line;
  }
  out << ":00000001FF\r\n";
  return QString::fromStdString(path.string());
}

TEST_F(AppTest, MenusCarryTheCommandsWithQtsStandardKeys) {
  MainWindow window;
  QStringList menus;
  for (QAction* a : window.menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Go", "&View", "&Graphs", "&Help"}));
  const std::vector<std::pair<const char*, QKeySequence>> keys = {
      {"open", QKeySequence(QKeySequence::Open)},
      {"save", QKeySequence(QKeySequence::Save)},
      {"quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {"saveAs", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
      {"saveListingAs", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)},
      {"close", QKeySequence(Qt::CTRL | Qt::Key_W)},
      {"reload", QKeySequence(Qt::Key_F5)},
      {"showListing", QKeySequence(Qt::CTRL | Qt::Key_U)},
      {"toggleBookmark", QKeySequence(Qt::CTRL | Qt::Key_D)},
      {"nextBookmark", QKeySequence(Qt::CTRL | Qt::Key_B)},
      {"findAll", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
      {"copy", QKeySequence(QKeySequence::Copy)},
      {"selectAll", QKeySequence(QKeySequence::SelectAll)},
      {"find", QKeySequence(QKeySequence::Find)},
      {"findNext", QKeySequence(QKeySequence::FindNext)},
      {"findPrevious", QKeySequence(QKeySequence::FindPrevious)},
      {"goTo", QKeySequence(Qt::CTRL | Qt::Key_G)},
      {"openFlowGraph", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},
      {"openCallGraph", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
      {"back", QKeySequence(Qt::ALT | Qt::Key_Left)},
      {"forward", QKeySequence(Qt::ALT | Qt::Key_Right)},
      {"zoomIn", QKeySequence(QKeySequence::ZoomIn)},
      {"zoomOut", QKeySequence(QKeySequence::ZoomOut)},
  };
  for (const auto& [name, key] : keys) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Action(window, name).shortcut(), key);
    EXPECT_FALSE(key.isEmpty());
  }
  EXPECT_EQ(QKeySequence(QKeySequence::Open), QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_EQ(QKeySequence(QKeySequence::FindNext), QKeySequence(Qt::Key_F3));
  // Every command is in a menu.
  QStringList inMenus;
  for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
    for (QAction* a : menu->actions()) inMenus << a->objectName();
  for (const char* name : {"open",
                           "reload",
                           "close",
                           "save",
                           "saveAs",
                           "saveListing",
                           "saveListingAs",
                           "saveSource",
                           "importUlist",
                           "exportUlist",
                           "exportJson",
                           "quit",
                           "find",
                           "findAll",
                           "goTo",
                           "follow",
                           "back",
                           "forward",
                           "toggleBookmark",
                           "nextBookmark",
                           "previousBookmark",
                           "showHex",
                           "showWords",
                           "showMemoryMap",
                           "showAddresses",
                           "showInstructionWords",
                           "showListing",
                           "showLabels",
                           "showReferences",
                           "showBookmarks",
                           "showFound",
                           "setAuto",
                           "about",
                           "rename",
                           "comment",
                           "markCode",
                           "markData",
                           "markBytes",
                           "markText",
                           "markTable"})
    EXPECT_TRUE(inMenus.contains(name)) << name;
  // No key is taken twice (Qt would then run neither command).
  std::map<QString, QString> taken;
  for (const QAction* a : window.findChildren<QAction*>())
    for (const QKeySequence& key : a->shortcuts()) {
      const auto [it, fresh] = taken.emplace(key.toString(), a->objectName());
      EXPECT_TRUE(fresh) << key.toString().toStdString() << ": " << it->second.toStdString() << " and "
                         << a->objectName().toStdString();
    }
  EXPECT_EQ(taken["B"], "markBytes");
  EXPECT_EQ(taken["T"], "markTable");
}

// Ctrl+S saves the project (never the listing unasked); Ctrl+Shift+S saves
// what the code view shows, Ctrl+Alt+S the listing; Ctrl+W closes the file.
TEST_F(AppTest, KeysOpenSaveSaveAsCloseAndQuit) {
  MainWindow window;
  const fs::path hex = Cwd() / "blink.hex";
  fs::copy_file(Blink().toStdString(), hex);
  ShowAndStart(window);  // the device dialog closed
  Activate(window);

  dialogs.events.clear();
  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(QString::fromStdString(hex.string()));
  QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
  WaitLoaded(window);
  EXPECT_EQ(dialogs.events, (Events{"device", "file"}));
  EXPECT_EQ(FileLabel(window).toStdString(), hex.string());

  // Nothing to save yet; after a comment the project is written, and only it.
  QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(StatusMessage(window).startsWith("Nothing to save")) << StatusMessage(window).toStdString();
  dialogs.textAnswers.push_back("a note");
  Source(window).GoToLine(PaneLineAt(Source(window), 0x4C, LineKind::kInstruction));
  Action(window, "comment").trigger();
  QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(fs::exists(Cwd() / "blink.hex.tolvane"));
  EXPECT_FALSE(fs::exists(Cwd() / "blink.hex.disasm.txt"));
  EXPECT_FALSE(window.isWindowModified());

  struct SaveKey {
    const char* name;
    QKeyCombination key;
    const char* file;
    const char* starts;
  };
  for (const SaveKey& k :
       {SaveKey{"Save As, annotated code", Qt::CTRL | Qt::SHIFT | Qt::Key_S, "shown.asm",
                "; blink.hex as gpasm source"},
        SaveKey{"Save listing as", Qt::CTRL | Qt::ALT | Qt::Key_S, "listing.txt", ";\r\n; Disclaimer"}}) {
    SCOPED_TRACE(k.name);
    dialogs.saveAnswers.push_back(QString::fromStdString((Cwd() / k.file).string()));
    QTest::keyClick(&window, k.key.key(), k.key.keyboardModifiers());
    EXPECT_TRUE(ReadBytes(Cwd() / k.file).starts_with(k.starts)) << ReadBytes(Cwd() / k.file).substr(0, 40);
  }
  // With the listing shown, Save As writes the listing.
  ShowListing(window);
  dialogs.saveAnswers.push_back(QString::fromStdString((Cwd() / "as.txt").string()));
  QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(ReadBytes(Cwd() / "as.txt"), ReadBytes(Cwd() / "listing.txt"));
  EXPECT_TRUE(dialogs.errors.empty());

  QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(window.document().IsOpen());
  EXPECT_TRUE(FileLabel(window).isEmpty());
  EXPECT_EQ(window.windowTitle(), "18F Tolvane[*]");
  EXPECT_EQ(Listing(window).LineCount(), 0u);
  EXPECT_EQ(Hex(window).LineCount(), 0u);

  QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(window.isVisible());
}

// Runs the built program as a process of its own, so the exit code and the exact output are those
// a shell would get.
TEST(Program, VersionOptionPrintsTheVersion) {
  QProcess program;
  program.start(TOLVANE_APP, {"--version"});
  // Also false when the program could not be started, so a wrong path stops the test here and not
  // at the output check.
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(program.readAllStandardOutput(), QByteArray("tolvane ") + tolvane::kVersion + "\n");
}

TEST_F(AppTest, SaveAsSourceWritesTheCoresSourceOfTheImage) {
  MainWindow window;
  OpenBlink(window);
  ShowListing(window);
  Listing(window).GoToLine(0);
  Action(window, "typeInListing").setChecked(true);  // typing into the listing is a mode
  Listing(window).InsertText("; edited\n");          // the listing pane has no say in the source
  const fs::path target = Cwd() / "blink.hex.disasm.asm";
  dialogs.saveAnswers.push_back(QString());  // cancelled: nothing written
  Action(window, "saveSource").trigger();
  EXPECT_FALSE(fs::exists(target));
  dialogs.saveAnswers.push_back(QString::fromStdString(target.string()));
  Action(window, "saveSource").trigger();
  ASSERT_EQ(dialogs.saveStarts.size(), 2u);
  EXPECT_TRUE(dialogs.saveStarts[1].endsWith("/blink.hex.disasm.asm")) << dialogs.saveStarts[1].toStdString();
  const std::string text = ReadBytes(target);
  EXPECT_TRUE(text.starts_with("; blink.hex as gpasm source")) << text.substr(0, 80);
  EXPECT_NE(text.find("\tprocessor\tp18f452\n"), std::string::npos);
  EXPECT_NE(text.find("\tbtg\tLATB, LATB0, ACCESS\n"), std::string::npos);
  EXPECT_EQ(text.find("; edited"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(dialogs.events, (Events{"device", "file", "save", "save"}));
  EXPECT_EQ(StatusMessage(window), "Saved to " + QString::fromStdString(target.string()));
}

TEST_F(AppTest, SaveListingAsWritesThePaneWhereTheUserSays) {
  MainWindow window;
  OpenBlink(window);
  ShowListing(window);
  Listing(window).GoToLine(0);
  Action(window, "typeInListing").setChecked(true);  // typing into the listing is a mode
  Listing(window).InsertText("; mine\n");
  ASSERT_TRUE(window.isWindowModified());
  const fs::path target = Cwd() / "elsewhere.txt";
  dialogs.saveAnswers.push_back(QString());  // cancelled: nothing written, still edited
  Action(window, "saveListingAs").trigger();
  EXPECT_TRUE(window.isWindowModified());
  dialogs.saveAnswers.push_back(QString::fromStdString(target.string()));
  Action(window, "saveListingAs").trigger();
  ASSERT_EQ(dialogs.saveStarts.size(), 2u);
  EXPECT_EQ(dialogs.saveStarts[1], Blink() + ".disasm.txt") << "offered beside the HEX file";
  EXPECT_TRUE(ReadBytes(target).starts_with("; mine\r\n;\r\n; Disclaimer\r\n"));
  EXPECT_FALSE(window.isWindowModified());
  EXPECT_EQ(StatusMessage(window), "Saved to " + QString::fromStdString(target.string()));
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(AppTest, InstructionSetChoiceListsTheFileAgain) {
  MainWindow window;
  OpenBlink(window);
  ShowListing(window);
  EXPECT_TRUE(Action(window, "setAuto").isChecked());
  const auto header = [&window] {
    const LineView& listing = Listing(window);
    for (std::size_t i = 0; i < 20 && i < listing.LineCount(); ++i)
      if (std::string(listing.Line(i)).starts_with("; Decoded with")) return std::string(listing.Line(i));
    return std::string();
  };
  EXPECT_EQ(header(), "");  // blink.hex: the 18F452 has no XINST bit
  Action(window, "setExtended").trigger();
  WaitLoaded(window);
  EXPECT_TRUE(Action(window, "setExtended").isChecked());
  EXPECT_EQ(header(), "; Decoded with the extended instruction set: the extended set was chosen.");
  // The listing's header still says it handles the standard set only; the
  // status bar says what that fixed text means.
  EXPECT_EQ(Part<QLabel>(window, "instructionSetStatus").text(), "Extended instruction set");
  EXPECT_TRUE(Part<QLabel>(window, "instructionSetStatus").toolTip().contains("fixed text"));
  Action(window, "setStandard").trigger();
  WaitLoaded(window);
  EXPECT_EQ(header(), "");
  EXPECT_EQ(Part<QLabel>(window, "instructionSetStatus").text(), "Standard instruction set");

  // Edits in the listing are not thrown away unasked.
  Listing(window).GoToLine(0);
  Action(window, "typeInListing").setChecked(true);  // typing into the listing is a mode
  Listing(window).InsertText("; edited\n");
  dialogs.unsavedAnswers.push_back(FakeDialogs::Unsaved::Cancel);
  Action(window, "setExtended").trigger();
  EXPECT_FALSE(window.document().IsLoading());
  EXPECT_TRUE(Action(window, "setStandard").isChecked());
  EXPECT_EQ(std::string(Listing(window).Line(0)), "; edited");
}

TEST_F(AppTest, HelpShowsVersionLicenceAndTheKeys) {
  MainWindow window;
  Action(window, "about").trigger();
  Action(window, "shortcuts").trigger();
  ASSERT_EQ(dialogs.infos.size(), 2u);
  EXPECT_TRUE(dialogs.infos[0].contains(QString("Tolvane ") + tolvane::kVersion));
  EXPECT_TRUE(dialogs.infos[0].contains("MIT licence"));
  for (const char* key : {"Ctrl+O", "Ctrl+S", "Ctrl+Shift+S", "Ctrl+Alt+S", "Ctrl+W", "F5", "Ctrl+F", "F3", "Shift+F3",
                          "Ctrl+G", "Ctrl+D", "Ctrl+B", "Ctrl+U", "Ctrl+Q", "Alt+Left"})
    EXPECT_TRUE(dialogs.infos[1].contains(key)) << key;
}

// The counts are those of the view shown; the listing's own warnings (a
// change of the load address) only where it is shown, and only when there
// are some: a HEX line's problem is the checksum label's.
TEST_F(AppTest, StatusBarShowsDeviceCountsTimeAndChecksumPlace) {
  MainWindow window;
  OpenBlink(window);
  EXPECT_EQ(Part<QLabel>(window, "deviceStatus").text(), "Device: 18f452");
  // blink.hex in the annotated source: 46 program words, of them 38
  // instructions (the message is data), 11 labels.
  EXPECT_EQ(Part<QLabel>(window, "countsStatus").text(), "46 program words, 38 instructions, 11 labels");
  EXPECT_TRUE(Part<QLabel>(window, "loadTimeStatus").text().startsWith("loaded in "));
  EXPECT_FALSE(Part<QLabel>(window, "checksumStatus").isVisible());
  // The listing: 55 words, 42 instruction lines, 8 label lines and two
  // load-address warnings.
  ShowListing(window);
  EXPECT_EQ(Part<QLabel>(window, "countsStatus").text(),
            "55 words, 42 instruction lines, 8 label lines in the listing, 2 load-address warnings");

  dialogs.devicePlans.push_back(Unknown());
  dialogs.fileAnswers.push_back(DataFile("truncated.hex"));
  ClickOpen(window);
  EXPECT_EQ(Part<QLabel>(window, "deviceStatus").text(), "No device (common SFR names)");
  EXPECT_TRUE(Part<QLabel>(window, "checksumStatus").isVisible());
  EXPECT_TRUE(Part<QLabel>(window, "checksumStatus").text().startsWith("warning: 1 line(s) with a problem"));
  EXPECT_FALSE(Part<QLabel>(window, "countsStatus").text().contains("warning"))
      << Part<QLabel>(window, "countsStatus").text().toStdString();
  ShowSource(window);
  EXPECT_FALSE(Part<QLabel>(window, "countsStatus").text().contains("warning"));
}

TEST_F(AppTest, StateIsKeptForTheNextWindow) {
  QStringList opened;
  QList<int> outer, inner;
  {
    // The inner scope closes and destroys the first window before the next is built, so the state
    // can only pass through what was stored.
    MainWindow window;
    OpenBlink(window);
    window.resize(700, 500);
    window.move(20, 30);
    auto& outerSplitter = Part<QSplitter>(window, "outerSplitter");
    auto& innerSplitter = Part<QSplitter>(window, "innerSplitter");
    outerSplitter.setSizes({200, 700});
    innerSplitter.setSizes({500, 200});
    // The sizes are read back because a splitter fits the requested ones to the room it has. The
    // next window is compared with what was really in effect.
    outer = outerSplitter.sizes();
    inner = innerSplitter.sizes();
    Action(window, "zoomIn").trigger();
    Action(window, "zoomIn").trigger();
    Action(window, "showInstructionWords").trigger();
    Part<QDockWidget>(window, "memoryMapDock").close();
    // Open Recent: newest first, each file once.
    for (const QString& f : {DataFile("small.hex"), Blink()}) {
      dialogs.devicePlans.push_back(Pick("18f452"));
      dialogs.fileAnswers.push_back(f);
      ClickOpen(window);
    }
    // The files were opened in the order blink, small, blink. Opening blink again moves it to the
    // front and does not add a second entry.
    opened = {Blink(), DataFile("small.hex")};
    EXPECT_EQ(window.RecentFiles(), opened);
    window.close();
  }
  MainWindow next;
  EXPECT_EQ(next.size(), QSize(700, 500));
  EXPECT_EQ(Listing(next).Zoom(), 2);
  EXPECT_TRUE(Action(next, "showInstructionWords").isChecked());
  EXPECT_FALSE(Action(next, "showMemoryMap").isChecked());
  QStringList menu;
  for (QAction* a : Part<QMenu>(next, "recentMenu").actions()) menu << a->text();
  EXPECT_EQ(menu, opened);

  // The file dialog starts in the last folder; the device dialog preselects
  // the last device, so "Open file..." alone reads it.
  std::string device;
  // The plan runs inside the device dialog. It notes the preselected device before pressing the
  // button, so the name is the window's choice and not the test's. With nothing selected the
  // string stays empty and the check below fails.
  dialogs.devicePlans.push_back([&device](DeviceDialog& dlg) {
    if (auto* item = Part<QListWidget>(dlg, "deviceList").currentItem(); item && item->isSelected())
      device = item->text().toStdString();
    ClickOpenFile(dlg);
  });
  // The requests of the first window are dropped, so that index 0 is the one made by the next
  // window.
  dialogs.fileRequests.clear();
  dialogs.fileAnswers.push_back(Blink());
  ShowAndStart(next);
  // Checks that the 200 asked for was really applied. If the splitter had fallen back to its
  // default sizes, the comparison below would pass without anything being restored.
  EXPECT_EQ(outer.value(0), 200);
  EXPECT_EQ(Part<QSplitter>(next, "outerSplitter").sizes(), outer);
  EXPECT_EQ(Part<QSplitter>(next, "innerSplitter").sizes(), inner);
  EXPECT_EQ(device, "18f452");
  EXPECT_EQ(next.document().Core().deviceName(), "18f452");
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].fileName, QString(TOLVANE_SOURCE_DIR) + "/examples/");

  // A recent file that is gone is said so and leaves the list.
  const QString gone = QString::fromStdString((Cwd() / "gone.hex").string());
  // The entry is put straight into the settings, before the third window is built from them. The
  // path lies in the test's folder, where no such file was made.
  QSettings().setValue("Files/recent", QStringList{gone, Blink()});
  MainWindow third;
  // The missing file is the newest entry, so it is the first in the menu.
  Part<QMenu>(third, "recentMenu").actions().first()->trigger();
  EXPECT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(third.RecentFiles(), QStringList{Blink()});
}

TEST_F(AppTest, WindowFitsTheScreenItOpensOn) {
  // Overwrites the stored geometry, so that the size and place are the window's own choice and not
  // those of an earlier one.
  QSettings().setValue("Window/geometry", QByteArray());
  MainWindow window;
  const QRect available = window.screen()->availableGeometry();
  EXPECT_LE(window.width(), available.width());
  EXPECT_LE(window.height(), available.height());
  // The whole rectangle has to lie inside the available area, so a window that is small enough but
  // partly off the screen fails too.
  EXPECT_TRUE(available.contains(window.geometry())) << "placed on the screen";
}

TEST_F(AppTest, DropOnAnyPaneOpensTheFileAndNoPaneTakesItAsText) {
  MainWindow window;
  OpenBlink(window);
  const QString shown = Source(window).toPlainText();
  const QString dropped = CopyToCwdForDrop(DataFile("small.hex"));
  for (QWidget* target : std::initializer_list<QWidget*>{Source(window).viewport(), Hex(window).viewport(),
                                                         Words(window).viewport(), &Part<QLabel>(window, "fileName")}) {
    SCOPED_TRACE(target->objectName().toStdString());
    dialogs.events.clear();
    dialogs.devicePlans.push_back(Pick("18f452"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dropped)});
    mime.setText(QUrl::fromLocalFile(dropped).toString());
    // Through the window, as the window system delivers a drop: the widget
    // under the point, or the first of its parents that takes drops, gets it.
    const QPointF at = target->mapTo(&window, target->rect().center());
    QWindow* handle = window.windowHandle();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &drop);
    Settle();
    WaitLoaded(window);
    EXPECT_EQ(dialogs.events, (Events{"device"}));
    EXPECT_EQ(FileLabel(window), dropped);
    EXPECT_FALSE(Source(window).toPlainText().contains("file:"));
    EXPECT_FALSE(Source(window).IsModified());
    // Back to blink for the next drop.
    dialogs.devicePlans.push_back(Pick("18f452"));
    dialogs.fileAnswers.push_back(Blink());
    ClickOpen(window);
    EXPECT_EQ(Source(window).toPlainText(), shown);
  }
}

TEST_F(AppTest, LoadRunsOnItsOwnThreadAndCancelGivesTheWindowBack) {
  MainWindow window;
  ShowAndStart(window);
  // Large enough that the load is still running while the test looks at the
  // window, also on a busy machine.
  const QString big = WriteBigHex(Cwd(), 240000);
  Document& document = window.document();
  QSignalSpy cancelled(&document, &Document::LoadCancelled);
  QSignalSpy loaded(&document, &Document::Loaded);
  QSignalSpy progress(&document, &Document::LoadProgress);
  document.Load(big);
  ASSERT_TRUE(document.IsLoading());
  EXPECT_FALSE(Action(window, "open").isEnabled());
  // The progress bar and Cancel come up once the load has run a moment.
  EXPECT_FALSE(Part<QPushButton>(window, "cancelLoad").isVisibleTo(&window));
  QTRY_VERIFY_WITH_TIMEOUT(Part<QPushButton>(window, "cancelLoad").isVisibleTo(&window), 5000);
  ASSERT_TRUE(document.IsLoading()) << "the load ended before the test could look";
  EXPECT_TRUE(Part<QProgressBar>(window, "loadProgress").isVisibleTo(&window));
  // The window keeps handling events while the file loads.
  bool ticked = false;
  QTimer::singleShot(0, &window, [&] { ticked = window.document().IsLoading(); });
  QTest::qWait(20);
  EXPECT_TRUE(ticked) << "an event was handled during the load";

  QTest::mouseClick(&Part<QPushButton>(window, "cancelLoad"), Qt::LeftButton);
  EXPECT_FALSE(document.IsLoading());
  EXPECT_EQ(cancelled.count(), 1);
  EXPECT_TRUE(Action(window, "open").isEnabled());
  EXPECT_FALSE(Part<QProgressBar>(window, "loadProgress").isVisibleTo(&window));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(StatusMessage(window), "Loading cancelled");
  // The cancelled load's end changes nothing.
  QTest::qWait(1500);
  EXPECT_EQ(loaded.count(), 0);
  EXPECT_EQ(Source(window).LineCount(), 0u);
  EXPECT_TRUE(FileLabel(window).isEmpty());

  // The next load runs to its end, says how far it got, and is shown.
  progress.clear();
  Load(window, big);
  EXPECT_EQ(loaded.count(), 1);
  EXPECT_FALSE(progress.isEmpty());
  EXPECT_EQ(FileLabel(window), big);
  EXPECT_EQ(Hex(window).LineCount(), document.Core().hexLines().size());
  EXPECT_GT(Source(window).LineCount(), 80000u);
  EXPECT_TRUE(dialogs.errors.empty());

  // A load cancelled while a file is shown, before the file is read, leaves
  // that file shown.
  document.Load(big);
  ASSERT_TRUE(document.IsLoading());
  document.CancelLoad();
  EXPECT_EQ(FileLabel(window), big);
  EXPECT_GT(Source(window).LineCount(), 80000u);
  // Once the file is read and sound, what was shown goes (the two are never
  // in memory at once); cancelled then, the window shows no file.
  QSignalSpy replacing(&document, &Document::Replacing);
  document.Load(big);
  ASSERT_TRUE(replacing.wait(10000));
  ASSERT_TRUE(document.IsLoading()) << "the load ended before the test could look";
  EXPECT_EQ(Source(window).LineCount(), 0u);
  document.CancelLoad();
  EXPECT_FALSE(document.IsOpen());
  EXPECT_TRUE(FileLabel(window).isEmpty());
  EXPECT_EQ(window.windowTitle(), "18F Tolvane[*]");
  EXPECT_TRUE(dialogs.errors.empty());
}

// A window destroyed while its load runs (without closing first) lets the load
// end on its own: nothing it would tell is there any more.
TEST_F(AppTest, WindowGoneWhileItsLoadRunsEndsQuietly) {
  const QString big = WriteBigHex(Cwd(), 80000);
  {
    MainWindow window;
    ShowAndStart(window);
    window.document().Load(big);
    // The load must still be running when the window goes out of scope, or the test would only
    // cover an ordinary destruction.
    ASSERT_TRUE(window.document().IsLoading());
    QTest::qWait(50);
  }
  // Handles the events still queued, so that anything sent to the destroyed window would come up
  // before the checks.
  Settle();
  EXPECT_TRUE(dialogs.errors.empty());
  // The override cursor belongs to the application and not to the window, so a busy cursor left
  // behind would outlive it.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(AppTest, UnsavedEditsAreAskedForBeforeOpeningOrClosing) {
  MainWindow window;
  const fs::path hex = Cwd() / "blink.hex";
  fs::copy_file(Blink().toStdString(), hex);
  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(QString::fromStdString(hex.string()));
  ShowAndStart(window);
  ShowListing(window);
  LineView& listing = Listing(window);
  listing.GoToLine(0);
  Action(window, "typeInListing").setChecked(true);  // typing into the listing is a mode
  listing.InsertText("; mine\n");
  EXPECT_TRUE(listing.IsModified());
  EXPECT_TRUE(window.isWindowModified());

  // Cancel: nothing else happens.
  dialogs.events.clear();
  dialogs.unsavedAnswers.push_back(FakeDialogs::Unsaved::Cancel);
  ClickOpen(window);
  EXPECT_EQ(dialogs.events, (Events{"unsaved"}));
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(listing.Line(0).starts_with("; mine"));

  // Save: the edits are written, then the open flow goes on.
  dialogs.events.clear();
  dialogs.unsavedAnswers.push_back(Dialogs::Unsaved::Save);
  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(QString::fromStdString(hex.string()));
  ClickOpen(window);
  EXPECT_EQ(dialogs.events, (Events{"unsaved", "device", "file"}));
  EXPECT_TRUE(ReadBytes(Cwd() / "blink.hex.disasm.txt").starts_with("; mine\r\n"));
  EXPECT_FALSE(listing.IsModified());

  // Discard: closing goes ahead without writing.
  listing.InsertText("x");
  dialogs.events.clear();
  dialogs.unsavedAnswers.push_back(Dialogs::Unsaved::Discard);
  EXPECT_TRUE(window.close());
  EXPECT_EQ(dialogs.events, (Events{"unsaved"}));
}

TEST_F(AppTest, CodeKeepsItsRoomWhenTheWindowNarrows) {
  MainWindow window;
  window.resize(1206, 727);
  OpenBlink(window);
  LineView& listing = Source(window);
  const int wide = listing.width();
  window.resize(760, 600);
  Settle();
  EXPECT_GE(listing.width(), listing.minimumWidth());
  EXPECT_GT(listing.width(), Hex(window).width());
  EXPECT_GT(listing.width(), Words(window).width());
  EXPECT_GE(listing.width(), std::min(wide, listing.minimumWidth()));
  // Every pane scrolls sideways once its lines are wider than the pane.
  for (LineView* pane : {&Hex(window), &Words(window), &listing}) {
    SCOPED_TRACE(pane->objectName().toStdString());
    pane->resize(60, 200);
    Settle();
    EXPECT_GT(pane->horizontalScrollBar()->maximum(), 0);
  }
}

TEST_F(AppTest, ZoomChangesEveryPaneAndHidingPanesWorks) {
  MainWindow window;
  OpenBlink(window);
  const int points = Source(window).font().pointSize();
  Activate(window);
  QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(Source(window).font().pointSize(), points + 1);
  EXPECT_EQ(Listing(window).font().pointSize(), points + 1);
  EXPECT_EQ(Hex(window).font().pointSize(), 10);
  EXPECT_EQ(Words(window).font().pointSize(), 9);
  Action(window, "zoomOut").trigger();
  Action(window, "zoomOut").trigger();
  EXPECT_EQ(Source(window).font().pointSize(), points - 1);
  Action(window, "zoomReset").trigger();
  EXPECT_EQ(Source(window).font().pointSize(), points);

  Action(window, "showHex").trigger();
  EXPECT_FALSE(Hex(window).isVisible());
  Action(window, "showHex").trigger();
  EXPECT_TRUE(Hex(window).isVisible());
  Action(window, "showWords").trigger();
  EXPECT_FALSE(Words(window).isVisible());
  // Kept for the next window.
  window.close();
  MainWindow next;
  EXPECT_TRUE(Action(next, "showHex").isChecked());
  EXPECT_FALSE(Action(next, "showWords").isChecked());
}

TEST_F(AppTest, CopyAndSelectAllWorkOnThePaneLastUsed) {
  MainWindow window;
  OpenBlink(window);
  Activate(window);
  // The menu actions name no pane, so the focus set here decides which pane they work on.
  Hex(window).setFocus();
  Action(window, "selectAll").trigger();
  Action(window, "copy").trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), Hex(window).toPlainText());
  Words(window).setFocus();
  // This time the keys are sent to the pane itself. The clipboard still holds the hex text, so a
  // copy that did nothing would fail the comparison.
  QTest::keyClick(&Words(window), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&Words(window), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), Words(window).toPlainText());
}

TEST(ScreenshotTool, TakesAPictureOfEachScene) {
  QTemporaryDir dir;
  const std::pair<const char*, QString> scenes[] = {
      {"window", Blink()},    {"source", Blink()}, {"references", Blink()}, {"table", DataFile("table.hex")},
      {"find", Blink()},      {"words", Blink()},  {"device", Blink()},     {"listing", Blink()},
      {"bookmarks", Blink()}, {"found", Blink()},  {"flow", Blink()},       {"calls", Blink()},
      {"strings", Blink()}};
  for (const auto& [scene, hex] : scenes) {
    SCOPED_TRACE(scene);
    const QString picture = dir.filePath(QString(scene) + ".png");
    QProcess tool;
    tool.start(TOLVANE_SCREENSHOT, {"--scene", scene, "--device", "18f452", "--inc-dir",
                                    QString::fromStdString((DataDir() / "inc").string()), hex, picture});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 400);
    EXPECT_GT(image.height(), 300);
  }
}

// At QT_SCALE_FACTOR=2 on a 1280x800 screen, and in a small window, the
// status bar was cut off and the code got a few lines while the docks kept
// theirs: the screenshot tool's layout check fails on either.
TEST(ScreenshotTool, LargeScaleAndSmallWindowsKeepTheStatusBarAndTheCodesRoom) {
  QTemporaryDir dir;
  const QString screens = dir.filePath("screens.json");
  {
    std::ofstream out(screens.toStdString());
    out << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280, "height": 800,)"
        << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  }
  struct Case {
    const char* name;
    const char* scale;
    QStringList size;
  };
  for (const Case& c : {Case{"scale 2", "2", {}}, Case{"800x500", "1", {"--size", "800x500"}},
                        Case{"640x400", "1", {"--size", "640x400"}}}) {
    SCOPED_TRACE(c.name);
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + screens);
    env.insert("QT_SCALE_FACTOR", c.scale);
    tool.setProcessEnvironment(env);
    tool.start(TOLVANE_SCREENSHOT, QStringList{"--scene", "window", "--device", "18f452", "--inc-dir",
                                               QString::fromStdString((DataDir() / "inc").string()), "--check-layout"}
                                       << c.size << Blink() << dir.filePath("shot.png"));
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  }
}

}  // namespace
}  // namespace tolvane::gui::test
