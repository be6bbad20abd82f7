// The text pane on its own: rows with line ends inside, editing keys that keep
// each line's row, selection and clipboard, find in both directions, the
// gutter, and the listing's colours.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QtTest/QTest>
#include <cmath>
#include <map>

#include "highlight.h"
#include "lineview.h"
#include "text_search.h"

namespace tolvane::gui::test {
namespace {

using Pos = LineView::Pos;

TEST(LineView, RowsWithLineEndsShowAsFurtherLines) {
  const std::vector<std::string> items = {"a", "b\r\nc", "d", "\tRETURN, 0\r\n", "e\nf\ng"};
  const StringLines model(&items);
  LineView pane;
  pane.SetModel(&model);
  ASSERT_EQ(pane.LineCount(), 9u);
  const std::vector<std::string> shown = {"a", "b", "c", "d", "\tRETURN, 0", "", "e", "f", "g"};
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(pane.Line(i), shown[i]) << i;
  const std::vector<std::size_t> rowOf = {0, 1, 1, 2, 3, 3, 4, 4, 4};
  for (std::size_t i = 0; i < rowOf.size(); ++i) EXPECT_EQ(pane.RowOf(i), rowOf[i]) << i;
  for (std::size_t row : {0u, 1u, 2u, 3u, 4u}) EXPECT_EQ(pane.RowOf(*pane.LineOfRow(row)), row);
  EXPECT_EQ(pane.LineOfRow(4), 6u);
  EXPECT_EQ(pane.LineOfRow(5), std::nullopt);
  EXPECT_EQ(pane.WidestColumns(), 17) << "a TAB reaches the next multiple of eight";
  EXPECT_EQ(pane.toPlainText(), "a\nb\nc\nd\n\tRETURN, 0\n\ne\nf\ng");
  pane.Clear();
  EXPECT_TRUE(pane.Lines().empty());
}

// A model that says which row a line came from, to see it kept through edits.
class NumberedRows : public StringLines {
 public:
  using StringLines::StringLines;
  RowInfo Info(std::size_t row) const override { return {LineKind::kInstruction, static_cast<std::int64_t>(row)}; }
};

TEST(LineView, EditedLinesKeepTheirRowsAndTypedLinesHaveNone) {
  const std::vector<std::string> items = {"zero", "one", "two\r\n", "three"};
  const NumberedRows model(&items);
  LineView pane;
  pane.SetModel(&model);
  pane.GoToLine(1);
  pane.InsertText("new\n");  // a line typed in before row 1
  pane.SetSelection({4, 0}, {4, 0});
  pane.InsertText("x");  // row 2's second part, edited
  EXPECT_EQ(pane.Lines(), (std::vector<std::string>{"zero", "new", "one", "two", "x", "three"}));
  const std::vector<std::optional<std::size_t>> rows = {0, std::nullopt, 1, 2, 2, 3};
  for (std::size_t line = 0; line < rows.size(); ++line) {
    EXPECT_EQ(pane.RowOf(line), rows[line]) << line;
    EXPECT_EQ(pane.InfoOf(line).address, rows[line] ? static_cast<std::int64_t>(*rows[line]) : -1) << line;
  }
  EXPECT_EQ(pane.LineOfRow(1), 2u);
  EXPECT_EQ(pane.LineOfRow(3), 5u);
  // A row whose lines were all deleted has none.
  pane.SetSelection({2, 0}, {3, 0});
  pane.InsertText(QString());
  EXPECT_EQ(pane.Lines(), (std::vector<std::string>{"zero", "new", "two", "x", "three"}));
  EXPECT_EQ(pane.LineOfRow(1), std::nullopt);
  EXPECT_EQ(pane.LineOfRow(2), 2u) << "the line left keeps the row of its text";
  EXPECT_EQ(pane.LineOfRow(3), 4u);
  // Broken in the middle, a line keeps its row for its head.
  pane.SetSelection({0, 2}, {0, 2});
  pane.InsertText("\n");
  EXPECT_EQ(pane.Lines()[0], "ze");
  EXPECT_EQ(pane.RowOf(0), 0u);
  EXPECT_EQ(pane.RowOf(1), std::nullopt);
}

TEST(LineView, KeysEditTheListingAndReadOnlyPanesIgnoreThem) {
  const std::vector<std::string> items = {"one", "two\r\n", "three"};
  const StringLines model(&items);
  LineView pane;
  pane.SetModel(&model);
  pane.show();
  QApplication::setActiveWindow(&pane);
  pane.setFocus();
  pane.GoToLine(1);
  QTest::keyClick(&pane, Qt::Key_End);
  QTest::keyClicks(&pane, "!");
  EXPECT_TRUE(pane.IsModified());
  EXPECT_EQ(items[1], "two\r\n") << "the shown lines are not changed in place";
  // Enter on a line that refers to nothing does nothing; Shift+Enter breaks it.
  QTest::keyClick(&pane, Qt::Key_Return);
  EXPECT_EQ(pane.LineCount(), 4u);
  QTest::keyClick(&pane, Qt::Key_Return, Qt::ShiftModifier);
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
  const StringLines fixedModel(&fixed);
  LineView hex;
  hex.SetReadOnly(true);
  hex.SetModel(&fixedModel);
  hex.show();
  QTest::keyClicks(&hex, "typed");
  QTest::keyClick(&hex, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClick(&hex, Qt::Key_Backspace);
  EXPECT_EQ(hex.Lines(), fixed);
  EXPECT_FALSE(hex.IsModified());
}

TEST(LineView, SelectionCopiesCutsAndPastes) {
  const std::vector<std::string> items = {"alpha", "beta", "gamma"};
  const StringLines model(&items);
  LineView pane;
  pane.SetModel(&model);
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
  const StringLines model(&items);
  LineView pane;
  pane.SetModel(&model);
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
    EXPECT_TRUE(pane.Find(TextPattern("BRA", {steps[i].matchCase}), steps[i].backward, &wrapped)) << i;
    EXPECT_EQ(pane.Anchor(), steps[i].anchor) << i;
    EXPECT_EQ(pane.Caret(), (Pos{steps[i].anchor.line, 3})) << i;
    EXPECT_EQ(wrapped, steps[i].wrapped) << i;
  }
  EXPECT_FALSE(pane.Find(TextPattern("jump", {}), false));
  EXPECT_FALSE(pane.Find(TextPattern("", {}), false));
}

TEST(LineView, GutterShowsTheTextOfEachLineInViewAndTakesItsRoom) {
  const std::vector<std::string> items = {"first", "second"};
  const StringLines model(&items);
  LineView pane;
  pane.resize(300, 200);
  pane.SetModel(&model);
  pane.show();
  const int before = pane.viewport()->x();
  pane.SetGutter([](std::size_t line) { return line == 1 ? QString("00004C") : QString(); }, 6);
  QTest::qWait(10);
  auto* gutter = pane.findChild<QWidget*>("gutter");
  ASSERT_NE(gutter, nullptr);
  EXPECT_TRUE(gutter->isVisible());
  EXPECT_GT(pane.viewport()->x(), before) << "the text moves right of the gutter";
  EXPECT_GE(gutter->width(), QFontMetrics(pane.font()).horizontalAdvance("00004C"));
  EXPECT_EQ(pane.GutterTextOf(1), "00004C");
  // The text is drawn on the second line's row, not the first.
  const QImage picture = gutter->grab().toImage();
  auto inked = [&](int row) {
    const QColor background = picture.pixelColor(1, row * pane.LineHeight() + 1);
    for (int y = row * pane.LineHeight(); y < (row + 1) * pane.LineHeight(); ++y)
      for (int x = 2; x < picture.width() - 2; ++x)
        if (picture.pixelColor(x, y) != background) return true;
    return false;
  };
  EXPECT_FALSE(inked(0));
  EXPECT_TRUE(inked(1));
  pane.SetGutter({}, 0);
  QTest::qWait(10);
  EXPECT_FALSE(gutter->isVisible());
  EXPECT_EQ(pane.viewport()->x(), before);
}

TEST(LineView, CurrentLineIsMarkedWhenAsked) {
  const std::vector<std::string> items = {"a", "b", "c"};
  const StringLines model(&items);
  LineView pane;
  pane.resize(200, 120);
  pane.SetModel(&model);
  pane.GoToLine(1);
  auto background = [&pane](std::size_t line) {
    return pane.viewport()->grab().toImage().pixelColor(pane.viewport()->width() - 4,
                                                        static_cast<int>(line) * pane.LineHeight() + 2);
  };
  EXPECT_EQ(background(1), background(0)) << "not asked for";
  pane.SetCurrentLineShown(true);
  EXPECT_NE(background(1), background(0));
  EXPECT_EQ(background(2), background(0));
}

// A UTF-8 pane shows a character beyond ASCII as one, where a Latin-1 pane
// shows its bytes; the caret steps over it, and text typed in is stored in
// the pane's encoding.
TEST(LineView, Utf8PanesReadCharactersLatin1PanesBytes) {
  const std::vector<std::string> items = {"; gr\xC3\xBCn", "\xFF bad"};
  const StringLines model(&items);
  for (const bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8);
    LineView pane;
    pane.SetUtf8(utf8);
    pane.SetModel(&model);
    EXPECT_EQ(pane.toPlainText(),
              utf8 ? QString::fromUtf8("; gr\u00fcn\n\ufffd bad") : QString::fromLatin1("; gr\xC3\xBCn\n\xFF bad"));
    pane.SetSelection({0, 4}, {0, 4});
    pane.setFocus();
    QTest::keyClick(&pane, Qt::Key_Right);
    EXPECT_EQ(pane.Caret().column, utf8 ? 6u : 5u);
    pane.SetSelection({0, 2}, {0, 7});
    EXPECT_EQ(pane.SelectedText(), utf8 ? QString::fromUtf8("gr\u00fcn") : QString::fromLatin1("gr\xC3\xBCn"));
    pane.SetSelection({1, 0}, {1, 0});
    pane.InsertText(QString::fromUtf8("\u00e9\u20ac"));
    EXPECT_EQ(std::string(pane.Line(1)), utf8 ? "\xC3\xA9\xE2\x82\xAC\xFF bad" : "\xE9?\xFF bad");
  }
}

// A screen reader gets the caret's line, the caret in it and the selection
// on it, in characters, through the pane's accessible text interface.
TEST(LineView, ScreenReadersReadTheCaretsLineTheCaretAndTheSelection) {
  const std::vector<std::string> items = {"\tBTG\tLATB, 0", "; gr\xC3\xBCn here"};
  const StringLines model(&items);
  LineView pane;
  pane.SetUtf8(true);
  pane.SetReadOnly(true);
  pane.resize(300, 120);
  pane.SetModel(&model);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&pane);
  ASSERT_NE(a, nullptr);
  QAccessibleTextInterface* text = a->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(a->role(), QAccessible::EditableText);
  EXPECT_TRUE(a->state().readOnly);
  EXPECT_EQ(a->text(QAccessible::Value), "\tBTG\tLATB, 0");
  pane.SetSelection({1, 2}, {1, 7});
  EXPECT_EQ(a->text(QAccessible::Value), QString::fromUtf8("; gr\u00fcn here"));
  EXPECT_EQ(text->characterCount(), 11);
  EXPECT_EQ(text->cursorPosition(), 6) << "after the ü, in characters";
  ASSERT_EQ(text->selectionCount(), 1);
  int start = -1, end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 6);
  EXPECT_EQ(text->text(start, end), QString::fromUtf8("gr\u00fcn"));
  // Set from the reader's side: the pane's caret and selection move.
  text->setCursorPosition(8);
  EXPECT_EQ(pane.Caret(), (LineView::Pos{1, 9}));
  EXPECT_FALSE(pane.HasSelection());
  text->setSelection(0, 0, 2);
  EXPECT_EQ(pane.SelectedText(), "; ");
  EXPECT_FALSE(text->characterRect(2).isNull());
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

TEST(ListingHighlighter, ColoursEachKindOfLineAndItsParts) {
  QPalette light;
  light.setColor(QPalette::Base, Qt::white);
  const ListingColours c = ListingColours::For(light);
  // Each case: the kind the model says, the line, and the text each colour covers.
  struct Case {
    LineKind kind;
    std::string text;
    std::map<std::string, QColor> parts;
  };
  const std::vector<Case> cases = {
      {LineKind::kComment, "; Disclaimer", {{"; Disclaimer", c.comment}}},
      {LineKind::kWarning,
       "; Next block may be data in program memory.",
       {{"; Next block may be data in program memory.", c.warning}}},
      {LineKind::kInstruction,
       "\tBRA     L_000076_BRA     \t; $004C",
       {{"BRA", c.mnemonic}, {"L_000076_BRA", c.label}, {"; $004C", c.comment}}},
      {LineKind::kInstruction, "\tMOVWF   PORTB, 0", {{"MOVWF", c.mnemonic}}},
      {LineKind::kLabel, "L_000094_RCALL   ; $005E", {{"L_000094_RCALL", c.label}, {"   ; $005E", c.comment}}},
      {LineKind::kInstruction, "\t; 0E.. odd byte", {{"\t; 0E.. odd byte", c.warning}}},
      {LineKind::kHeading, "Configuration Bits", {{"Configuration Bits", c.heading}}},
      {LineKind::kConfig, "CONFIG1H: $22 (00100010)", {{"CONFIG1H", c.config}}},
      {LineKind::kConfig, " HS oscillator", {}},
      {LineKind::kAddress, "@ 00F00010", {{"@ 00F00010", c.label}}},
      {LineKind::kDump, "0201 : 00000010 00000001 ;   2  ; $02", {{"0201 : 00000010 00000001 ;   2  ; $02", c.dump}}},
      // The kind decides, not the look: a comment's text that looks like a label.
      {LineKind::kComment, "L_000094_RCALL", {{"L_000094_RCALL", c.comment}}},
      {LineKind::kHeading, "", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    std::map<std::string, QColor> got;
    for (const Span& s : ListingSpans(k.kind, k.text, light))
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
