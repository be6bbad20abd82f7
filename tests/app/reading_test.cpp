// Reading in the window: find in its modes, go to, follow with back and
// forward by address, the panes in step, the address gutter, the memory map
// dock, and the tips of references.
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <QtTest/QTest>

#include "app_test_support.h"
#include "hex/memory_map.h"
#include "memorymap.h"

namespace tolvane::gui::test {
namespace {

QLineEdit& FindText(MainWindow& window) { return Part<QLineEdit>(window, "findText"); }
QString FindStatus(MainWindow& window) { return Part<QLabel>(window, "findStatus").text(); }

// The word-list items a pane's selection covers, by the model's rows.
std::vector<std::string> SelectedWords(const MainWindow& window) {
  const LineView& words = Words(window);
  std::vector<std::string> found;
  if (!words.HasSelection()) return found;
  for (std::size_t line = words.Anchor().line; line <= words.Caret().line; ++line) found.emplace_back(words.Line(line));
  return found;
}

// Reading in the listing: it works as the annotated code does (the views
// test reads the annotated code).
class ReadingTest : public BlinkTest {
 protected:
  void SetUp() override {
    BlinkTest::SetUp();
    ShowListing(window);
  }
  void Find(const QString& text) {
    FindText(window).setText(text);
    Action(window, "findNext").trigger();
  }
};

TEST_F(ReadingTest, FindBarFindsForwardBackwardAndWraps) {
  QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(Part<QWidget>(window, "findBar").isVisible());
  EXPECT_EQ(QApplication::focusWidget(), &FindText(window));
  LineView& listing = Listing(window);

  QTest::keyClicks(&FindText(window), "rcall");
  QTest::keyClick(&FindText(window), Qt::Key_Return);
  EXPECT_EQ(listing.SelectedText(), "RCALL") << "found without regard to case";
  const std::size_t first = listing.Caret().line;
  EXPECT_TRUE(CaretLine(listing).starts_with("\tRCALL"));

  // F3 goes on to the call's label operand on the same line, then to the
  // label line itself; Shift+F3 goes back.
  QTest::keyClick(&window, Qt::Key_F3);
  EXPECT_EQ(listing.Caret().line, first);
  EXPECT_EQ(listing.Anchor().column, 18u);
  QTest::keyClick(&window, Qt::Key_F3);
  EXPECT_TRUE(CaretLine(listing).starts_with("L_000094_RCALL"));
  QTest::keyClick(&window, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(listing.Caret().line, first);
  EXPECT_EQ(listing.Anchor().column, 18u);
  EXPECT_TRUE(FindStatus(window).isEmpty());
  // Past the last match the search starts again at the top.
  QTest::keyClick(&window, Qt::Key_F3);
  QTest::keyClick(&window, Qt::Key_F3);
  EXPECT_EQ(listing.Caret().line, first);
  EXPECT_EQ(listing.Anchor().column, 1u);
  EXPECT_EQ(FindStatus(window), "Continued from the top");
  QTest::keyClick(&window, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_TRUE(CaretLine(listing).starts_with("L_000094_RCALL"));
  EXPECT_EQ(FindStatus(window), "Continued from the end");

  Part<QCheckBox>(window, "findMatchCase").setChecked(true);
  const LineView::Pos at = listing.Caret();
  Action(window, "findNext").trigger();
  EXPECT_EQ(FindStatus(window), "Not found");
  EXPECT_EQ(listing.Caret(), at) << "a failed search moves nothing";

  QTest::keyClick(&FindText(window), Qt::Key_Escape);
  EXPECT_FALSE(Part<QWidget>(window, "findBar").isVisible());
}

// Whole words: CALL finds the CALL instruction and nothing inside labels
// (L_000110_CALL) or other mnemonics (RCALL); a regular expression finds
// what it describes; an expression that is none is said so.
TEST_F(ReadingTest, FindModesWholeWordAndRegularExpression) {
  LineView& listing = Listing(window);
  Action(window, "find").trigger();
  Part<QCheckBox>(window, "findWholeWord").setChecked(true);
  Find("CALL");
  const std::size_t call = LineAt(window, 0x58, LineKind::kInstruction);
  EXPECT_EQ(listing.Caret().line, call);
  EXPECT_EQ(listing.SelectedText(), "CALL");
  Action(window, "findNext").trigger();
  EXPECT_EQ(listing.Caret().line, call) << "the only whole word CALL";
  EXPECT_EQ(listing.Anchor().column, 1u);
  EXPECT_EQ(FindStatus(window), "Continued from the top");

  Part<QCheckBox>(window, "findWholeWord").setChecked(false);
  Part<QCheckBox>(window, "findRegex").setChecked(true);
  listing.GoToLine(0);
  Find("BRA +L_0+76");
  EXPECT_EQ(listing.Caret().line, LineAt(window, 0x5C, LineKind::kInstruction));
  Find("(");
  EXPECT_TRUE(FindStatus(window).startsWith("Not a regular expression")) << FindStatus(window).toStdString();
}

// Bytes are found in the image, wherever its records put them: the listing,
// the word and the HEX pane go to the instruction that holds them.
TEST_F(ReadingTest, FindBytesGoesToTheInstructionThatHoldsThem) {
  LineView& listing = Listing(window);
  Action(window, "find").trigger();
  Part<QCheckBox>(window, "findBytes").setChecked(true);
  EXPECT_FALSE(Part<QCheckBox>(window, "findWholeWord").isEnabled());
  Find("37 EC");  // CALL's first word, EC37, low byte first
  EXPECT_EQ(listing.Caret().line, LineAt(window, 0x58, LineKind::kInstruction));
  EXPECT_EQ(FindStatus(window), "At $0058");
  EXPECT_EQ(SelectedWords(window), (std::vector<std::string>{"EC37", "F000"}));
  EXPECT_EQ(Hex(window).SelectedText().toStdString(), window.document().Core().hexLines()[4]);
  // 8A lies at $0040 and $004C: on from the last bytes found, round the end
  // of the image, and back.
  Find("8A");
  EXPECT_EQ(FindStatus(window), "At $0040, continued from the top");
  EXPECT_EQ(SelectedWords(window), (std::vector<std::string>{"6A8A"}));
  Action(window, "findNext").trigger();
  EXPECT_EQ(FindStatus(window), "At $004C");
  Action(window, "findNext").trigger();
  EXPECT_EQ(FindStatus(window), "At $0040, continued from the top");
  Action(window, "findPrevious").trigger();
  EXPECT_EQ(FindStatus(window), "At $004C, continued from the end");
  Find("0x12, 0x34");
  EXPECT_EQ(FindStatus(window), "Not found");
  Find("MOVLW");
  EXPECT_TRUE(FindStatus(window).startsWith("Type the bytes")) << FindStatus(window).toStdString();
}

TEST_F(ReadingTest, GoToTakesHexAddressesInEveryFormAndLabelNames) {
  const std::vector<std::pair<QString, std::string>> cases = {
      {"0x4C", "L_000076_BNZ"},
      {"$004C", "L_000076_BNZ"},
      {"4c", "L_000076_BNZ"},
      {"0x5E", "L_000094_RCALL"},
      {" L_000110_CALL ", "L_000110_CALL"},
      {"L_000136_BZ", "L_000136_BZ"},
      {"0x58", "\tCALL    L_000110_CALL"},
  };
  LineView& listing = Listing(window);
  for (const auto& [typed, line] : cases) {
    SCOPED_TRACE(typed.toStdString());
    listing.GoToLine(0);
    GoTo(typed);
    EXPECT_TRUE(CaretLine(listing).starts_with(line)) << CaretLine(listing);
  }
  // An address without a line, or a name that is no label, is said so; the
  // message goes with the next Go to that finds its line.
  const std::size_t before = listing.Caret().line;
  for (const QString& typed : {QString("0x100"), QString("L_999"), QString("nothing")}) {
    GoTo(typed);
    EXPECT_EQ(listing.Caret().line, before) << typed.toStdString();
    EXPECT_EQ(StatusMessage(window), "No line for " + typed);
  }
  GoTo("0x6E");
  EXPECT_TRUE(CaretLine(listing).starts_with("L_000110_CALL"));
  EXPECT_TRUE(StatusMessage(window).isEmpty()) << StatusMessage(window).toStdString();
}

TEST_F(ReadingTest, FollowGoesToTheTargetAndBackAndForwardRetraceItByAddress) {
  LineView& listing = Listing(window);
  // "BRA L_000076_BNZ" goes to the label line of address 76.
  const std::size_t bra = LineAt(window, 0x5C, LineKind::kInstruction);
  listing.setFocus();
  QTest::mouseClick(listing.viewport(), Qt::LeftButton, Qt::ControlModifier, listing.PointOfLine(bra));
  const std::size_t label = listing.Caret().line;
  EXPECT_TRUE(CaretLine(listing).starts_with("L_000076_BNZ")) << CaretLine(listing);
  EXPECT_EQ(window.navigator().CanGoBack(), true);

  QTest::keyClick(&window, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(listing.Caret().line, bra);
  EXPECT_TRUE(Action(window, "forward").isEnabled());
  QTest::keyClick(&window, Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(listing.Caret().line, label);
  QTest::keyClick(&window, Qt::Key_Left, Qt::AltModifier);

  // Enter on a referring line follows too.
  listing.setFocus();
  QTest::keyClick(&listing, Qt::Key_Return);
  EXPECT_EQ(listing.Caret().line, label);
  EXPECT_FALSE(listing.IsModified());
  // The CALL's target, $006E, through the Go menu.
  listing.GoToLine(LineAt(window, 0x58, LineKind::kInstruction));
  Action(window, "follow").trigger();
  EXPECT_TRUE(CaretLine(listing).starts_with("L_000110_CALL"));
  listing.GoToLine(label);
  Action(window, "follow").trigger();
  EXPECT_EQ(listing.Caret().line, label) << "a label line refers to nothing";

  // Places are addresses: lines typed in above them since do not lead Back
  // and Forward astray.
  listing.GoToLine(bra);
  Action(window, "follow").trigger();
  Action(window, "back").trigger();
  ASSERT_EQ(listing.Caret().line, bra);
  listing.GoToLine(0);
  Action(window, "typeInListing").setChecked(true);  // typing into the listing is a mode
  listing.InsertText("; one\n; two\n");
  listing.GoToLine(bra + 2);  // the same BRA, two lines down
  Action(window, "forward").trigger();
  EXPECT_TRUE(CaretLine(listing).starts_with("L_000076_BNZ")) << CaretLine(listing);
  Action(window, "back").trigger();
  EXPECT_TRUE(CaretLine(listing).starts_with("\tBRA     L_000076_BNZ")) << CaretLine(listing);
}

TEST_F(ReadingTest, HoveringAReferenceShowsItsTargetsFirstInstruction) {
  LineView& listing = Listing(window);
  const std::size_t bra = LineAt(window, 0x5C, LineKind::kInstruction);
  listing.GoToLine(bra);
  QHelpEvent hover(QEvent::ToolTip, listing.PointOfLine(bra),
                   listing.viewport()->mapToGlobal(listing.PointOfLine(bra)));
  QApplication::sendEvent(listing.viewport(), &hover);
  EXPECT_EQ(QToolTip::text(), "$004C: BTG LATB, LATB0, 0");
  QToolTip::hideText();
  const std::size_t call = LineAt(window, 0x58, LineKind::kInstruction);
  QHelpEvent onCall(QEvent::ToolTip, listing.PointOfLine(call),
                    listing.viewport()->mapToGlobal(listing.PointOfLine(call)));
  QApplication::sendEvent(listing.viewport(), &onCall);
  EXPECT_EQ(QToolTip::text(), "$006E: MOVLW b'00000000' ; 0 ; $00");
  QToolTip::hideText();
}

TEST_F(ReadingTest, WordAndHexPanesMoveInStep) {
  // The word pane's line 2 is the first word of HEX line 2.
  const auto& items = window.document().Core().words().items;
  ASSERT_EQ(items[2], "EF20");
  LineView& words = Words(window);
  words.setFocus();
  QTest::mouseClick(words.viewport(), Qt::LeftButton, {}, words.PointOfLine(2));
  EXPECT_EQ(Hex(window).Anchor().line, 1u);
  EXPECT_EQ(Hex(window).SelectedText().toStdString(), window.document().Core().hexLines()[1]);
  EXPECT_TRUE(std::string(Listing(window).Line(Listing(window).Anchor().line)).starts_with("\tGOTO"));

  // A HEX line selects all the items made of it.
  LineView& hex = Hex(window);
  hex.setFocus();
  QTest::mouseClick(hex.viewport(), Qt::LeftButton, {}, hex.PointOfLine(3));
  const std::size_t first = words.Anchor().line, last = words.Caret().line;
  const auto& lines = window.document().Core().words().lines;
  for (std::size_t i = first; i <= last; ++i) EXPECT_EQ(lines[i], 4u) << i;
  EXPECT_NE(lines[first - 1], 4u);
  EXPECT_NE(lines[last + 1], 4u);
  EXPECT_GT(last, first);
}

TEST_F(ReadingTest, ListingLineSelectsItsWordsAndHexLineAndTheOtherWayRound) {
  LineView& listing = Listing(window);
  // "CALL L_000110_CALL" is a two-word instruction: both words are selected.
  const std::size_t call = LineAt(window, 0x58, LineKind::kInstruction);
  listing.GoToLine(call);
  const auto& words = window.document().Core().words();
  EXPECT_EQ(SelectedWords(window), (std::vector<std::string>{"EC37", "F000"}));
  EXPECT_EQ(Hex(window).Anchor().line + 1, words.lines[Words(window).Anchor().line]);

  // A word selects the instruction line it belongs to; the second word too.
  LineView& wordPane = Words(window);
  const std::size_t firstWord = wordPane.Anchor().line, secondWord = wordPane.Caret().line;
  listing.GoToLine(0);
  EXPECT_FALSE(wordPane.HasSelection()) << "nothing belongs to the header";
  wordPane.setFocus();
  for (const std::size_t word : {firstWord, secondWord}) {
    QTest::mouseClick(wordPane.viewport(), Qt::LeftButton, {}, wordPane.PointOfLine(word));
    EXPECT_EQ(listing.Anchor().line, call) << word;
  }
}

// The gutter shows each instruction's address, and on request its words, so
// that nobody counts words in the word pane.
TEST_F(ReadingTest, GutterShowsAddressesAndOnRequestTheInstructionsWords) {
  LineView& listing = Listing(window);
  EXPECT_TRUE(Action(window, "showAddresses").isChecked());
  EXPECT_FALSE(Action(window, "showInstructionWords").isChecked());
  EXPECT_EQ(listing.GutterColumns(), 6 + 2) << "and room for a bookmark's sign";
  const std::size_t call = LineAt(window, 0x58, LineKind::kInstruction);
  const std::size_t btg = LineAt(window, 0x4C, LineKind::kInstruction);
  const std::size_t eeprom = LineAt(window, 0xF00000, LineKind::kDump);
  EXPECT_EQ(listing.GutterTextOf(call), "000058");
  EXPECT_EQ(listing.GutterTextOf(btg), "00004C");
  EXPECT_EQ(listing.GutterTextOf(eeprom), "F00000");
  EXPECT_EQ(listing.GutterTextOf(btg - 1), "") << "the label line before it";
  EXPECT_EQ(listing.GutterTextOf(0), "") << "the header";

  Action(window, "showInstructionWords").trigger();
  EXPECT_EQ(listing.GutterColumns(), 17 + 2);
  EXPECT_EQ(listing.GutterTextOf(call), "000058  EC37 F000");
  EXPECT_EQ(listing.GutterTextOf(btg), "00004C  708A");
  EXPECT_EQ(listing.GutterTextOf(eeprom), "F00000") << "a data word shows its words itself";
  // A RETURN's row has an empty line after it, without an address of its own.
  const std::size_t ret = LineAt(window, 0x6C, LineKind::kInstruction);
  EXPECT_EQ(listing.GutterTextOf(ret), "00006C  0012");
  EXPECT_EQ(listing.GutterTextOf(ret + 1), "");

  Action(window, "showAddresses").trigger();
  EXPECT_EQ(listing.GutterTextOf(call), "EC37 F000");
  Action(window, "showInstructionWords").trigger();
  EXPECT_EQ(listing.GutterColumns(), 0);
}

TEST_F(ReadingTest, MemoryMapDockDrawsTheImageAndAClickMovesThePanesThere) {
  window.resize(1206, 727);
  Settle();
  auto& dock = Part<QDockWidget>(window, "memoryMapDock");
  ASSERT_TRUE(dock.isVisible());
  EXPECT_EQ(window.dockWidgetArea(&dock), Qt::TopDockWidgetArea);
  auto& strip = Part<MemoryMapStrip>(window, "memoryMap");
  // blink.hex: code from 0, a configuration block and EEPROM data.
  std::vector<MemoryKind> kinds;
  for (const MemoryRange& r : strip.Map().ranges) kinds.push_back(r.kind);
  EXPECT_EQ(kinds.front(), MemoryKind::Code);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), MemoryKind::Config), kinds.end());
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), MemoryKind::Eeprom), kinds.end());
  const auto areas = strip.Areas();
  ASSERT_EQ(areas.size(), 3u) << "program memory, configuration, EEPROM";
  EXPECT_EQ(areas[0].start, 0u);
  EXPECT_GT(areas[0].right - areas[0].left, areas[1].right - areas[1].left) << "program memory gets the room";

  // The strip draws what the map says: the pixel of address $004C has the
  // code colour, the hatched gap before $0040 does not.
  const QImage picture = strip.grab().toImage();
  const int x = strip.XOf(0x4C);
  ASSERT_GE(x, 0);
  EXPECT_EQ(picture.pixelColor(x, 8), MemoryMapStrip::Colour(MemoryKind::Code));
  ASSERT_GE(strip.XOf(0x20), 0);
  EXPECT_NE(picture.pixelColor(strip.XOf(0x20), 8), MemoryMapStrip::Colour(MemoryKind::Code));

  // A click: the listing moves to the instruction there, the word pane to its
  // word(s), the HEX pane to its record.
  LineView& listing = Listing(window);
  listing.GoToLine(0);
  QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(x, 8));
  const long long clicked = strip.AddressAt(x);
  ASSERT_GE(clicked, 0x40);
  const RowInfo at = listing.InfoOf(listing.Caret().line);
  EXPECT_EQ(at.kind, LineKind::kInstruction);
  EXPECT_LE(at.address, clicked);
  EXPECT_GT(at.address + 4, clicked);
  ASSERT_FALSE(SelectedWords(window).empty());
  EXPECT_EQ(SelectedWords(window).front().size(), 4u) << "a word is selected";
  EXPECT_TRUE(StatusMessage(window).startsWith("Address $")) << StatusMessage(window).toStdString();

  // A click in the EEPROM block lists the dump line of its first word.
  QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(areas[2].left + 1, 8));
  EXPECT_EQ(listing.InfoOf(listing.Caret().line).address, static_cast<std::int64_t>(areas[2].start));

  // The dock can be closed and brought back from the View menu.
  Action(window, "showMemoryMap").trigger();
  EXPECT_FALSE(dock.isVisible());
  Action(window, "showMemoryMap").trigger();
  EXPECT_TRUE(dock.isVisible());
}

}  // namespace
}  // namespace tolvane::gui::test
