// The views a reader works in beside the listing: the source in its place
// (find, go to, follow, the gutter and the panes in step), the routines and
// labels dock (filter, sort, double click), the references dock on a call
// target and on a register, and back and forward by address across them.
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTreeView>
#include <QtTest/QTest>

#include "app_test_support.h"

namespace tolvane::gui::test {
namespace {

class ViewsTest : public BlinkTest {
 protected:
  std::string SourceCaretLine() { return CaretLine(Source(window)); }
  QString ReferencesTitle() { return Part<QLabel>(window, "referencesTitle").text(); }
  QTreeView& References() { return Part<QTreeView>(window, "referenceView"); }
  QTableView& LabelsView() { return Part<QTableView>(window, "labelView"); }
};

// The annotated source is the code view a load shows; View > Listing puts
// the listing in its place at the same place, and going back to the source
// keeps the place too.
TEST_F(ViewsTest, AnnotatedSourceFirstAndTheListingInItsPlace) {
  LineView& listing = Listing(window);
  ASSERT_TRUE(Source(window).isVisible());
  EXPECT_FALSE(listing.isVisible());
  EXPECT_FALSE(window.document().HasListing()) << "the listing is made when first shown";
  ShowListing(window);
  listing.GoToLine(LineAt(window, 0x58, LineKind::kInstruction));
  ShowSource(window);
  ASSERT_TRUE(Source(window).isVisible());
  EXPECT_FALSE(listing.isVisible());
  EXPECT_TRUE(Source(window).Line(0).starts_with("; blink.hex as gpasm source")) << Source(window).Line(0);
  EXPECT_EQ(SourceCaretLine(), "\tcall\tR_00006E") << "the same instruction";
  EXPECT_EQ(Source(window).GutterTextOf(Source(window).Caret().line), "000058");
  // The panes follow the source's caret: the CALL's two words and their record.
  EXPECT_EQ(Words(window).SelectedText().toStdString(), "EC37\nF000");
  EXPECT_FALSE(Hex(window).SelectedText().isEmpty());

  // A data line of the table selects all its words.
  Source(window).GoToLine(PaneLineAt(Source(window), 0x200, LineKind::kDump));
  EXPECT_TRUE(SourceCaretLine().starts_with("\tdb\t\"Blink!\"")) << SourceCaretLine();
  EXPECT_EQ(Words(window).SelectedText().count('\n'), 3) << "four words: \"Blink!\" and its 0";

  Source(window).GoToLine(PaneLineAt(Source(window), 0x4C, LineKind::kInstruction));
  ShowListing(window);
  EXPECT_TRUE(listing.isVisible());
  EXPECT_EQ(listing.InfoOf(listing.Caret().line).address, 0x4C);
  EXPECT_EQ(listing.GutterTextOf(listing.Caret().line), "00004C") << "the gutter works the same";
}

TEST_F(ViewsTest, SourceViewFindsGoesToAndFollows) {
  LineView& source = Source(window);
  // Go to: an address, the source's label names, and the listing's address forms.
  GoTo("0x6E");
  EXPECT_EQ(SourceCaretLine(), "R_00006E:\t; from 0x0058 call");
  GoTo("T_000200");
  EXPECT_TRUE(SourceCaretLine().starts_with("T_000200:")) << SourceCaretLine();
  GoTo("$0058");
  EXPECT_EQ(SourceCaretLine(), "\tcall\tR_00006E");
  GoTo("L_999");
  EXPECT_EQ(StatusMessage(window), "No line for L_999");
  GoTo("L_000110_CALL");  // the listing's own name of $006E
  EXPECT_EQ(SourceCaretLine(), "R_00006E:\t; from 0x0058 call");

  // Enter on the call follows it; Ctrl+click on the RCALL too; Back and
  // Forward retrace them.
  source.setFocus();
  QTest::keyClick(&source, Qt::Key_Return);
  EXPECT_EQ(SourceCaretLine(), "R_00006E:\t; from 0x0058 call");
  const std::size_t rcall = PaneLineAt(source, 0x4E, LineKind::kInstruction);
  source.GoToLine(rcall);
  QTest::mouseClick(source.viewport(), Qt::LeftButton, Qt::ControlModifier, source.PointOfLine(rcall));
  EXPECT_TRUE(SourceCaretLine().starts_with("R_00005E:")) << SourceCaretLine();
  Action(window, "back").trigger();
  EXPECT_EQ(source.Caret().line, rcall);
  Action(window, "forward").trigger();
  EXPECT_TRUE(SourceCaretLine().starts_with("R_00005E:")) << SourceCaretLine();
  // The literal that loads the table's address follows to the table.
  source.GoToLine(PaneLineAt(source, 0x6E, LineKind::kInstruction));
  EXPECT_EQ(SourceCaretLine(), "\tmovlw\tUPPER(T_000200)");
  Action(window, "follow").trigger();
  EXPECT_TRUE(SourceCaretLine().starts_with("T_000200:")) << SourceCaretLine();

  // Find looks in the source: tblrd*+ is written so only there.
  source.GoToLine(0);
  Action(window, "find").trigger();
  Part<QLineEdit>(window, "findText").setText("tblrd*+");
  Action(window, "findNext").trigger();
  EXPECT_EQ(SourceCaretLine(), "\ttblrd*+");
  EXPECT_EQ(source.SelectedText(), "tblrd*+");
  Part<QCheckBox>(window, "findBytes").setChecked(true);
  Part<QLineEdit>(window, "findText").setText("37 EC");
  Action(window, "findNext").trigger();
  EXPECT_EQ(SourceCaretLine(), "\tcall\tR_00006E") << "bytes are shown in the source";
}

// Go to an address inside a line (the second word of a GOTO or a CALL, a
// word of a line of data, an odd byte) goes to that line and selects that
// word alone in the word pane, in both views; Back comes back to it.
TEST_F(ViewsTest, GoToInsideALineSelectsThatWord) {
  struct Case {
    const char* typed;
    std::uint32_t word;                    // the word that holds it
    std::int64_t sourceLine, listingLine;  // the address of the line that holds it
    const char* line;                      // the source's line
  };
  const Case cases[] = {{"0x0002", 0x0002, 0x0000, 0x0000, "\tgoto\tL_000040"},
                        {"0x5A", 0x5A, 0x58, 0x58, "\tcall\tR_00006E"},
                        {"0x204", 0x204, 0x200, 0x204, "\tdb\t\"Blink!\", 0x00, 0x00"},
                        {"0x4D", 0x4C, 0x4C, 0x4C, "\tbtg\tLATB, LATB0, ACCESS"}};
  const auto wordText = [&](std::uint32_t address) {
    const auto item = window.document().Words().ItemAt(address);
    return item ? std::string(window.document().Words().Text(*item)) : std::string();
  };
  for (const bool listing : {false, true}) {
    if (listing) ShowListing(window);
    LineView& code = listing ? Listing(window) : Source(window);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.typed) + (listing ? " in the listing" : " in the source"));
      code.GoToLine(0);
      GoTo(c.typed);
      EXPECT_TRUE(StatusMessage(window).isEmpty()) << StatusMessage(window).toStdString();
      if (!listing) {
        EXPECT_EQ(CaretLine(code), c.line);
      }
      EXPECT_EQ(code.InfoOf(code.Caret().line).address, listing ? c.listingLine : c.sourceLine);
      const LineView& words = Words(window);
      ASSERT_TRUE(words.HasSelection());
      EXPECT_EQ(words.Anchor().line, words.Caret().line) << "one word";
      EXPECT_EQ(std::string(words.Line(words.Anchor().line)), wordText(c.word));
    }
  }
  // Back returns to the place inside the line, and selects its word again.
  GoTo("0x5A");
  GoTo("0x0002");
  Action(window, "back").trigger();
  EXPECT_EQ(std::string(Words(window).Line(Words(window).Anchor().line)), wordText(0x5A));
  EXPECT_EQ(wordText(0x5A), "F000") << "the CALL's second word";
}

// Back and forward are places by address: a place left in the listing is
// found again in the source.
TEST_F(ViewsTest, BackAndForwardByAddressAcrossTheViews) {
  ShowListing(window);
  LineView& listing = Listing(window);
  listing.GoToLine(LineAt(window, 0x5C, LineKind::kInstruction));  // BRA loop
  Action(window, "follow").trigger();
  EXPECT_EQ(listing.InfoOf(listing.Caret().line).address, 0x4C);
  ShowSource(window);
  EXPECT_EQ(Source(window).InfoOf(Source(window).Caret().line).address, 0x4C);
  Action(window, "back").trigger();
  EXPECT_EQ(SourceCaretLine(), "\tbra\tL_00004C");
  ShowListing(window);
  Action(window, "forward").trigger();
  EXPECT_TRUE(CaretLine(listing).starts_with("L_000076_BNZ")) << CaretLine(listing);
}

TEST_F(ViewsTest, ReferencesDockOnACallTargetAndOnARegister) {
  ASSERT_TRUE(Part<QDockWidget>(window, "referencesDock").isVisible());
  ShowListing(window);
  LineView& listing = Listing(window);
  // The CALL: the callers of the routine it calls.
  listing.GoToLine(LineAt(window, 0x58, LineKind::kInstruction));
  EXPECT_EQ(ReferencesTitle(), "R_00006E ($006E): 1 reference");
  EXPECT_EQ(Column(References(), 0), QStringList{"$0058"});
  EXPECT_EQ(Column(References(), 1), QStringList{"call"});
  // BTG LATB: its readers and writers, each with its line of code.
  listing.GoToLine(LineAt(window, 0x4C, LineKind::kInstruction));
  EXPECT_EQ(ReferencesTitle(), "Register LATB ($0F8A): 2 accesses");
  EXPECT_EQ(Column(References(), 0), (QStringList{"$0040", "$004C"}));
  EXPECT_EQ(Column(References(), 1), (QStringList{"write", "read-modify-write"}));
  EXPECT_EQ(Column(References(), 2)[0], "CLRF LATB, 0");
  // A double click goes there, and Back comes back.
  DoubleClickRow(References(), 0);
  EXPECT_EQ(listing.InfoOf(listing.Caret().line).address, 0x40);
  Action(window, "back").trigger();
  EXPECT_EQ(listing.InfoOf(listing.Caret().line).address, 0x4C);
  // The table's label: its address loads and its read.
  ShowSource(window);
  Source(window).GoToLine(PaneLineAt(Source(window), 0x200, LineKind::kLabel));
  EXPECT_EQ(ReferencesTitle(), "T_000200 ($0200): 4 references");
  EXPECT_EQ(Column(References(), 1), (QStringList{"table load", "table load", "table load", "table read"}));
  EXPECT_EQ(Column(References(), 2)[3], "tblrd*+") << "the code as the view shown writes it";
  // A line about nothing lists nothing.
  Source(window).GoToLine(0);
  EXPECT_EQ(References().model()->rowCount(), 0);
}

TEST_F(ViewsTest, RoutinesAndLabelsDockFiltersSortsAndGoesThere) {
  QTableView& view = LabelsView();
  ASSERT_TRUE(Part<QDockWidget>(window, "labelsDock").isVisible());
  const QStringList names = Column(view, 0);
  EXPECT_EQ(names.first(), "RESET_VECTOR") << "by address at first";
  EXPECT_TRUE(names.contains("R_00005E"));
  EXPECT_TRUE(names.contains("T_000200"));
  EXPECT_EQ(Column(view, 1).first(), "$0000");

  auto& filter = Part<QLineEdit>(window, "labelFilter");
  QTest::keyClicks(&filter, "r_0");
  EXPECT_EQ(Column(view, 0), (QStringList{"R_00005E", "R_00006E"}));
  EXPECT_EQ(Column(view, 2), (QStringList{"routine", "routine"}));
  EXPECT_EQ(Column(view, 3), (QStringList{"1", "1"})) << "one caller each";
  // Sorted by name, descending: a click on the header twice.
  filter.clear();
  view.horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
  EXPECT_EQ(Column(view, 0).first(), "T_000200");
  view.horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
  EXPECT_EQ(Column(view, 0).first(), "HIGH_INT");
  view.horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
  EXPECT_EQ(Column(view, 0).first(), "T_000200");

  // A double click goes to the label in the code shown, through the history.
  ShowListing(window);
  LineView& listing = Listing(window);
  const std::size_t call = LineAt(window, 0x58, LineKind::kInstruction);
  listing.GoToLine(call);
  const int show = static_cast<int>(Column(view, 0).indexOf("R_00006E"));
  ASSERT_GE(show, 0);
  DoubleClickRow(view, show);
  EXPECT_EQ(listing.InfoOf(listing.Caret().line).address, 0x6E);
  EXPECT_TRUE(CaretLine(listing).starts_with("L_000110_CALL")) << "the label line first";
  Action(window, "back").trigger();
  EXPECT_EQ(listing.Caret().line, call);
}

// The views are made again from the next file's analysis; a load that fails
// leaves them as they were.
TEST_F(ViewsTest, TheNextLoadMakesTheViewsAgain) {
  Source(window).GoToLine(PaneLineAt(Source(window), 0x58, LineKind::kInstruction));
  ASSERT_EQ(References().model()->rowCount(), 1);
  Load(window, DataFile("small.hex"));
  EXPECT_TRUE(Source(window).Line(0).starts_with("; small.hex as gpasm source")) << Source(window).Line(0);
  EXPECT_EQ(Column(LabelsView(), 0), QStringList{"RESET_VECTOR"});
  EXPECT_EQ(References().model()->rowCount(), 0);
  Source(window).GoToLine(PaneLineAt(Source(window), 0x02, LineKind::kInstruction));  // MOVWF PORTB
  EXPECT_EQ(Column(References(), 1), QStringList{"write"});

  const QString shown = Source(window).toPlainText();
  Load(window, DataFile("bad_address.hex"));
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(Source(window).toPlainText(), shown);
  EXPECT_EQ(Column(LabelsView(), 0), QStringList{"RESET_VECTOR"});
  EXPECT_EQ(Column(References(), 1), QStringList{"write"});
}

}  // namespace
}  // namespace tolvane::gui::test
