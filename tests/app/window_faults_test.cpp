// Faults a new user met in the window, each as it was seen: the device
// dialog's Esc, a device chosen for a file never opened, panes out of step,
// Enter on a plain line, and what the Open dialog and the command line offer.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTimer>
#include <QtTest/QTest>

#include "app_test_support.h"

namespace tolvane::gui::test {
namespace {

namespace fs = std::filesystem;
using Events = std::vector<std::string>;

std::string SelectedWord(const MainWindow& window) {
  const LineView& words = Words(window);
  return words.HasSelection() ? std::string(words.Line(words.Anchor().line)) : std::string();
}

// The device dialog in its real modal loop, driven by keys queued before it
// opens; closed after 5 s should it stay open.
void QueueKeys(MainWindow& window, std::function<void(DeviceDialog&, QLineEdit&)> keys) {
  auto& dlg = Part<DeviceDialog>(window, "deviceDialog");
  QTimer::singleShot(0, &window, [&dlg, keys] { keys(dlg, Part<QLineEdit>(dlg, "deviceFilter")); });
  QTimer::singleShot(5000, &window, [&dlg] { dlg.reject(); });
}

// With a fresh configuration: type 18F87K, Down twice, Esc. The program went
// on and reported "P18f87k90.inc: no such file"; Ctrl+O then Esc went on to
// the Open dialog.
TEST_F(AppTest, EscInTheDeviceDialogEndsTheOpenFlow) {
  IncludeFolder({"p18f87k22.inc", "p18f87k90.inc"});
  MainWindow window;
  dialogs.realExec = true;
  QueueKeys(window, [](DeviceDialog&, QLineEdit& filter) {
    QTest::keyClicks(&filter, "18F87K");
    QTest::keyClick(&filter, Qt::Key_Down);
    QTest::keyClick(&filter, Qt::Key_Down);
    QTest::keyClick(&filter, Qt::Key_Escape);
  });
  ShowAndStart(window);
  EXPECT_EQ(dialogs.events, (Events{"device"}));
  EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors[0].toStdString();
  EXPECT_FALSE(window.document().Core().deviceSelected());

  dialogs.realExec = false;
  dialogs.devicePlans.push_back(Pick("18f87k90"));
  dialogs.fileAnswers.push_back(Blink());
  ClickOpen(window);
  const QString shown = Source(window).toPlainText();
  dialogs.events.clear();
  dialogs.realExec = true;
  QueueKeys(window, [](DeviceDialog&, QLineEdit& filter) { QTest::keyClick(&filter, Qt::Key_Escape); });
  QApplication::setActiveWindow(&window);
  QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
  WaitLoaded(window);
  EXPECT_EQ(dialogs.events, (Events{"device"})) << "no Open dialog";
  EXPECT_EQ(Source(window).toPlainText(), shown);
  EXPECT_EQ(window.document().Core().deviceName(), "18f87k90");
}

// Choosing another device and then cancelling the file dialog left the status
// bar on the new device, the listing on the old one, and Save as source wrote
// the new device's name over the old listing's image.
TEST_F(AppTest, AnotherDeviceForAFileNeverOpenedChangesNothing) {
  MainWindow window;
  OpenBlink(window);
  const QString shown = Source(window).toPlainText();
  dialogs.devicePlans.push_back(Pick("18F4550"));
  ClickOpen(window);  // the file dialog cancelled
  EXPECT_EQ(Part<QLabel>(window, "deviceStatus").text(), "Device: 18f452");
  EXPECT_EQ(window.document().Core().deviceName(), "18f452");
  EXPECT_EQ(Source(window).toPlainText(), shown);
  const fs::path target = Cwd() / "blink.asm";
  dialogs.saveAnswers.push_back(QString::fromStdString(target.string()));
  Action(window, "saveSource").trigger();
  const std::string text = ReadBytes(target);
  EXPECT_NE(text.find("\tprocessor\tp18f452\n"), std::string::npos);
  EXPECT_EQ(text.find("4550"), std::string::npos);

  // The next Open offers the device of what is shown.
  QString selected;
  dialogs.devicePlans.push_back(
      [&selected](DeviceDialog& dlg) { selected = Part<QListWidget>(dlg, "deviceList").currentItem()->text(); });
  ClickOpen(window);
  EXPECT_EQ(selected, "18f452");
}

// Clicking a HEX record selected the instruction before the record (here the
// record at 0x50 selected the RCALL at 0x4E), and the record at 0x0000 did
// not move the listing.
TEST_F(AppTest, HexRecordSelectsTheInstructionAtItsAddress) {
  MainWindow window;
  OpenBlink(window);
  struct Case {
    std::size_t hexLine;
    std::int64_t address;
  };
  ShowListing(window);
  for (const Case c : {Case{4, 0x50}, Case{1, 0x00}, Case{3, 0x40}}) {
    SCOPED_TRACE(c.hexLine);
    Listing(window).GoToLine(LineAt(window, 0x6E, LineKind::kInstruction));
    LineView& hex = Hex(window);
    hex.setFocus();
    QTest::mouseClick(hex.viewport(), Qt::LeftButton, {}, hex.PointOfLine(c.hexLine));
    EXPECT_EQ(Listing(window).Anchor().line, LineAt(window, c.address, LineKind::kInstruction));
  }
}

// Go to, Enter and Ctrl+click landed on the label line while the word and HEX
// panes stayed behind.
TEST_F(AppTest, GoToEnterAndCtrlClickBringTheWordAndHexPanesAlong) {
  MainWindow window;
  OpenBlink(window);
  ShowListing(window);
  LineView& listing = Listing(window);
  const std::size_t bra = LineAt(window, 0x5C, LineKind::kInstruction);
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"Go to",
       [&] {
         dialogs.textAnswers.push_back("0x4C");
         Action(window, "goTo").trigger();
       }},
      {"Enter",
       [&] {
         listing.GoToLine(bra);
         listing.setFocus();
         QTest::keyClick(&listing, Qt::Key_Return);
       }},
      {"Ctrl+click",
       [&] {
         listing.GoToLine(bra);
         QTest::mouseClick(listing.viewport(), Qt::LeftButton, Qt::ControlModifier, listing.PointOfLine(bra));
       }},
  };
  for (const auto& [name, way] : ways) {
    SCOPED_TRACE(name);
    listing.GoToLine(0);
    way();
    EXPECT_TRUE(CaretLine(listing).starts_with("L_000076_BNZ")) << CaretLine(listing);
    EXPECT_EQ(SelectedWord(window), "708A");  // BTG at 0x4C
    EXPECT_EQ(Hex(window).Anchor().line, 3u);
  }
}

// After an edit, syncing stopped silently, and the old selection stayed in
// the other panes.
TEST_F(AppTest, PanesStayInStepAfterAnEditAndStaleSelectionsGo) {
  MainWindow window;
  OpenBlink(window);
  ShowListing(window);
  LineView& listing = Listing(window);
  const std::size_t btg = LineAt(window, 0x4C, LineKind::kInstruction);
  listing.GoToLine(0);
  Action(window, "typeInListing").setChecked(true);  // typing into the listing is a mode
  listing.InsertText("; mine\n");
  ASSERT_TRUE(listing.IsModified());
  listing.GoToLine(btg + 1);  // the same BTG, one line down
  EXPECT_EQ(SelectedWord(window), "708A");
  EXPECT_EQ(Hex(window).Anchor().line, 3u);
  listing.GoToLine(2);  // a line of the header
  EXPECT_FALSE(Words(window).HasSelection());
  EXPECT_FALSE(Hex(window).HasSelection());
  // And from the other panes back into the edited listing.
  LineView& words = Words(window);
  words.setFocus();
  const std::size_t word = *words.LineOfRow(*window.document().Words().ItemAt(0x4C));
  QTest::mouseClick(words.viewport(), Qt::LeftButton, {}, words.PointOfLine(word));
  EXPECT_EQ(listing.Anchor().line, btg + 1);
}

// Enter on a line that is no branch inserted a line and marked the file
// edited.
TEST_F(AppTest, EnterOnALineThatRefersToNothingChangesNothing) {
  MainWindow window;
  OpenBlink(window);
  ShowListing(window);
  LineView& listing = Listing(window);
  const std::size_t lines = listing.LineCount();
  for (const std::size_t line : {LineAt(window, 0x4C, LineKind::kInstruction), std::size_t{0}}) {
    listing.GoToLine(line);
    listing.setFocus();
    QTest::keyClick(&listing, Qt::Key_Return);
    EXPECT_FALSE(listing.IsModified());
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_EQ(listing.LineCount(), lines);
    EXPECT_EQ(listing.Caret().line, line);
  }
}

// The Open dialog offered only *.hex although .ihx and .ihex are registered.
TEST_F(AppTest, OpenDialogOffersEveryIntelHexExtensionAndAllFiles) {
  MainWindow window;
  dialogs.devicePlans.push_back(Pick("18f452"));
  ShowAndStart(window);
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  const QString filter = dialogs.fileRequests[0].filter;
  for (const char* part : {"*.hex", "*.ihx", "*.ihex", "All files (*)"})
    EXPECT_TRUE(filter.contains(part)) << part << " in " << filter.toStdString();
}

// `--device NOPE` said "PNOPE.inc: no such file" (in a message box, which
// waits) instead of naming the device and how to list the known ones.
TEST_F(AppTest, UnknownDeviceOnTheCommandLineIsNamedWithHowToListTheKnownOnes) {
  QProcess program;
  program.start(TOLVANE_APP, {"--device", "NOPE", Blink()});
  const bool ended = program.waitForFinished(8000);
  if (!ended) {
    program.kill();
    program.waitForFinished();
  }
  ASSERT_TRUE(ended) << "still running after 8 s";
  const QString err = QString::fromLocal8Bit(program.readAllStandardError());
  EXPECT_TRUE(err.contains("unknown device 'NOPE'")) << err.toStdString();
  EXPECT_TRUE(err.contains(QString::fromStdString(IncDir()))) << err.toStdString();
  EXPECT_TRUE(err.contains("tolvane --list-devices")) << err.toStdString();
  EXPECT_EQ(program.exitCode(), 2);

  // The devices it would name.
  program.start(TOLVANE_APP, {"--list-devices"});
  ASSERT_TRUE(program.waitForFinished(8000));
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(program.readAllStandardOutput(), "18f452\n18F4550\n");
}

}  // namespace
}  // namespace tolvane::gui::test
