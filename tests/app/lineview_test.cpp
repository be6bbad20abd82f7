// The text pane on its own: lines with line ends inside items, editing keys,
// selection and clipboard, find in both directions, and the listing's colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QtTest/QTest>
#include <cmath>
#include <map>

#include "highlight.h"
#include "lineview.h"

namespace tolvane::gui::test {
namespace {

using Pos = LineView::Pos;

TEST(LineView, ItemsWithLineEndsShowAsFurtherLines) {
  const std::vector<std::string> items = {"a", "b\r\nc", "d", "\tRETURN, 0\r\n", "e\nf\ng"};
  LineView pane;
  pane.SetItems(&items);
  ASSERT_EQ(pane.LineCount(), 9u);
  const std::vector<std::string> shown = {"a", "b", "c", "d", "\tRETURN, 0", "", "e", "f", "g"};
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(pane.Line(i), shown[i]) << i;
  const std::vector<std::size_t> itemOf = {0, 1, 1, 2, 3, 3, 4, 4, 4};
  for (std::size_t i = 0; i < itemOf.size(); ++i) EXPECT_EQ(pane.ItemOf(i), itemOf[i]) << i;
  for (std::size_t item : {0u, 1u, 2u, 3u, 4u}) EXPECT_EQ(pane.ItemOf(pane.LineOfItem(item)), item);
  EXPECT_EQ(pane.LineOfItem(4), 6u);
  EXPECT_EQ(pane.WidestColumns(), 17) << "a TAB reaches the next multiple of eight";
}

TEST(LineView, KeysEditTheListingAndReadOnlyPanesIgnoreThem) {
  const std::vector<std::string> items = {"one", "two\r\n", "three"};
  LineView pane;
  pane.SetItems(&items);
  pane.show();
  QApplication::setActiveWindow(&pane);
  pane.setFocus();
  pane.GoToLine(1);
  QTest::keyClick(&pane, Qt::Key_End);
  QTest::keyClicks(&pane, "!");
  EXPECT_TRUE(pane.IsModified());
  EXPECT_EQ(items[1], "two\r\n") << "the shown lines are not changed in place";
  QTest::keyClick(&pane, Qt::Key_Return);
  QTest::keyClicks(&pane, "x");
  EXPECT_EQ(pane.Lines(), (std::vector<std::string>{"one", "two!", "x", "", "three"}));
  // Backspace at a line's start joins it to the line before; Delete at the end
  // joins the next.
  QTest::keyClick(&pane, Qt::Key_Home);
  QTest::keyClick(&pane, Qt::Key_Backspace);
  EXPECT_EQ(pane.Caret(), (Pos{1, 4}));
  QTest::keyClick(&pane, Qt::Key_End);
  QTest::keyClick(&pane, Qt::Key_Delete);
  EXPECT_EQ(pane.Lines(), (std::vector<std::string>{"one", "two!x", "three"}));
  // A selection over lines is replaced by what is typed; Tab types a TAB.
  pane.SetSelection({0, 1}, {2, 2});
  QTest::keyClick(&pane, Qt::Key_Tab);
  EXPECT_EQ(pane.Lines(), (std::vector<std::string>{"o\tree"}));

  const std::vector<std::string> fixed = {"keep"};
  LineView hex;
  hex.SetReadOnly(true);
  hex.SetItems(&fixed);
  hex.show();
  QTest::keyClicks(&hex, "typed");
  QTest::keyClick(&hex, Qt::Key_Return);
  QTest::keyClick(&hex, Qt::Key_Backspace);
  EXPECT_EQ(hex.Lines(), fixed);
  EXPECT_FALSE(hex.IsModified());
}

TEST(LineView, SelectionCopiesCutsAndPastes) {
  const std::vector<std::string> items = {"alpha", "beta", "gamma"};
  LineView pane;
  pane.SetItems(&items);
  pane.SetSelection({0, 3}, {2, 2});
  EXPECT_EQ(pane.SelectedText(), "ha\nbeta\nga");
  pane.Copy();
  EXPECT_EQ(QApplication::clipboard()->text(), "ha\nbeta\nga");
  pane.Cut();
  EXPECT_EQ(pane.Lines(), (std::vector<std::string>{"alpmma"}));
  pane.SetSelection({0, 6}, {0, 6});
  QApplication::clipboard()->setText("\r\nz\u20ac");
  pane.Paste();
  EXPECT_EQ(pane.Lines(), (std::vector<std::string>{"alpmma", "z?"})) << "CR LF parts lines; no Latin-1: '?'";
  pane.SelectAll();
  EXPECT_EQ(pane.SelectedText(), "alpmma\nz?");
}

TEST(LineView, FindGoesBothWaysAndWrapsOnce) {
  const std::vector<std::string> items = {"BRA x", "nop", "bra y", "BRA z"};
  LineView pane;
  pane.SetItems(&items);
  struct Step {
    bool backward, matchCase;
    Pos anchor;
    bool wrapped;
  };
  const std::vector<Step> steps = {
      {false, true, {0, 0}, false}, {false, true, {3, 0}, false}, {false, true, {0, 0}, true},
      {true, true, {3, 0}, true},   {false, false, {0, 0}, true}, {false, false, {2, 0}, false},
      {true, false, {0, 0}, false},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    bool wrapped = false;
    EXPECT_TRUE(pane.Find("BRA", steps[i].backward, steps[i].matchCase, &wrapped)) << i;
    EXPECT_EQ(pane.Anchor(), steps[i].anchor) << i;
    EXPECT_EQ(pane.Caret(), (Pos{steps[i].anchor.line, 3})) << i;
    EXPECT_EQ(wrapped, steps[i].wrapped) << i;
  }
  EXPECT_FALSE(pane.Find("jump", false, false));
  EXPECT_FALSE(pane.Find("", false, false));
}

// Contrast ratio of two colours (WCAG relative luminance).
double Contrast(const QColor& a, const QColor& b) {
  auto lum = [](const QColor& c) {
    auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
  };
  const double x = lum(a) + 0.05, y = lum(b) + 0.05;
  return x > y ? x / y : y / x;
}

TEST(ListingHighlighter, ColoursEachPartOfTheListing) {
  QPalette light;
  light.setColor(QPalette::Base, Qt::white);
  const ListingColours c = ListingColours::For(light);
  ListingHighlighter h;
  h.SetHeaderLines(2);
  // Each case: the line, and the text each colour covers.
  struct Case {
    std::size_t line;
    std::string text;
    std::map<std::string, QColor> parts;
  };
  const std::vector<Case> cases = {
      {0, "; Disclaimer", {{"; Disclaimer", c.comment}}},
      {5, "; Next block may be data in program memory.", {{"; Next block may be data in program memory.", c.warning}}},
      {6, "\tBRA     L_000076_BRA     \t; $004C",
       {{"BRA", c.mnemonic}, {"L_000076_BRA", c.label}, {"; $004C", c.comment}}},
      {7, "\tMOVWF   PORTB, 0", {{"MOVWF", c.mnemonic}}},
      {8, "L_000094_RCALL   ; $005E", {{"L_000094_RCALL", c.label}, {"   ; $005E", c.comment}}},
      {9, "\t; 0E.. odd byte", {{"\t; 0E.. odd byte", c.warning}}},
      {10, "Configuration Bits", {{"Configuration Bits", c.heading}}},
      {11, "CONFIG1H: $22 (00100010)", {{"CONFIG1H", c.config}}},
      {12, "@ 00F00010", {{"@ 00F00010", c.label}}},
      {13, "0201 : 00000010 00000001 ;   2  ; $02", {{"0201 : 00000010 00000001 ;   2  ; $02", c.dump}}},
      {14, " HS oscillator", {}},
      {15, "", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    std::map<std::string, QColor> got;
    for (const Span& s : h.Spans(k.line, k.text, light))
      got[k.text.substr(static_cast<std::size_t>(s.start), static_cast<std::size_t>(s.length))] = s.colour;
    EXPECT_EQ(got, k.parts);
  }
}

TEST(ListingHighlighter, ColoursStayReadableOnLightAndDarkBackgrounds) {
  for (const QColor base : {QColor(Qt::white), QColor(0x1E, 0x1E, 0x1E)}) {
    SCOPED_TRACE(base.name().toStdString());
    QPalette palette;
    palette.setColor(QPalette::Base, base);
    const ListingColours c = ListingColours::For(palette);
    for (const QColor& colour : {c.mnemonic, c.label, c.comment, c.warning, c.heading, c.dump, c.config})
      EXPECT_GE(Contrast(colour, base), 4.5) << colour.name().toStdString();
  }
}

}  // namespace
}  // namespace tolvane::gui::test
