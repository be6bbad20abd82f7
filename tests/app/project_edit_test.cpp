// The reader's project from the window: rename, comment and marks as commands
// with undo and redo, saved beside the image with Save and read back by the
// next load; refused names, unsaved edits, and project files that are damaged
// or made for another image.
#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QToolTip>
#include <QtTest/QTest>
#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

#include "app_test_support.h"
#include "project/project.h"

namespace tolvane::gui::test {
namespace {

namespace fs = std::filesystem;
using Events = std::vector<std::string>;

constexpr std::uint32_t kDelay = 0x5E;  // L_000094_RCALL: MOVLW, MOVWF, then L_000098_BRA at 0x62
constexpr std::uint32_t kBtg = 0x4C;    // BTG LATB, LATB0

std::string Source(MainWindow& window) {
  std::string text;
  for (const std::string_view line : window.document().SourceLines("blink.hex")) (text += line) += '\n';
  return text;
}

std::string ListingText(const MainWindow& window) { return Listing(window).toPlainText().toStdString(); }

WordRole RoleAt(const MainWindow& window, std::uint32_t address) {
  return window.document().Core().analysis().RoleAt(address);
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class ProjectEditTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    hex_ = Cwd() / "blink.hex";
    fs::copy_file(Blink().toStdString(), hex_);
  }

  // Opens the copy of blink.hex for the 18F452 and shows the listing (the
  // edits act at the caret of whichever view is shown).
  void Open(MainWindow& window) {
    dialogs.devicePlans.push_back(Pick("18f452"));
    dialogs.fileAnswers.push_back(QString::fromStdString(hex_.string()));
    ShowAndStart(window);
    ShowListing(window);
    ASSERT_GT(Listing(window).LineCount(), 50u);
  }

  // Names the label at `address` through N on the listing.
  void Rename(MainWindow& window, std::uint32_t address, const QString& name) {
    Listing(window).GoToLine(LineAt(window, address, LineKind::kLabel));
    dialogs.textAnswers.push_back(name);
    Action(window, "rename").trigger();
  }

  fs::path ProjectFile() const { return Cwd() / "blink.hex.tolvane"; }

  fs::path hex_;
};

TEST_F(ProjectEditTest, RenameCommentMarkUndoRedoSaveAndReopen) {
  const std::string plain = [&] {
    MainWindow window;
    Open(window);
    return ListingText(window);
  }();
  MainWindow window;
  Open(window);
  LineView& listing = Listing(window);
  ASSERT_EQ(RoleAt(window, kDelay), WordRole::kCode);

  // Rename: the label line names it at once, the caret and the other panes
  // stay where they were.
  const std::size_t label = LineAt(window, kDelay, LineKind::kLabel);
  Rename(window, kDelay, "delay");
  EXPECT_EQ(dialogs.events.back(), "text");
  EXPECT_EQ(listing.Caret().line, label);
  EXPECT_EQ(CaretLine(listing), "L_000094_RCALL   ; $005E delay");
  EXPECT_TRUE(Words(window).HasSelection());
  EXPECT_NE(Source(window).find("\trcall\tdelay"), std::string::npos) << Source(window);
  EXPECT_TRUE(window.isWindowModified());

  // A second N starts from the name it has.
  Rename(window, kDelay, "");
  EXPECT_EQ(dialogs.textStarts.back(), "delay");
  EXPECT_EQ(ListingText(window), plain) << "an empty name takes the name away";
  Action(window, "undo").trigger();
  EXPECT_NE(ListingText(window).find("; $005E delay"), std::string::npos);

  // Comment at the instruction under the caret.
  listing.GoToLine(LineAt(window, kBtg, LineKind::kInstruction));
  dialogs.textAnswers.push_back("toggles the LED");
  Action(window, "comment").trigger();
  EXPECT_NE(Source(window).find("; toggles the LED"), std::string::npos);

  // Mark the two words of the selected lines as data: the analysis no longer
  // takes them for code (nor what only they led to); the caller stays code.
  const std::size_t movlw = LineAt(window, kDelay, LineKind::kInstruction);
  listing.SetSelection({movlw, 0}, {movlw + 2, 0});
  Action(window, "markData").trigger();
  const std::vector<MarkedRange> marked{{kDelay, kDelay + 4, RangeMark::kWords}};
  EXPECT_EQ(window.document().Core().project().Ranges(), marked);
  EXPECT_EQ(RoleAt(window, kDelay), WordRole::kData);
  EXPECT_EQ(RoleAt(window, kDelay + 2), WordRole::kData);
  EXPECT_EQ(RoleAt(window, kBtg), WordRole::kCode);
  EXPECT_EQ(listing.Anchor(), (LineView::Pos{movlw, 0})) << "the selection stays";

  // Undo takes the mark back, redo makes it again.
  Action(window, "undo").trigger();
  EXPECT_TRUE(window.document().Core().project().Ranges().empty());
  EXPECT_EQ(RoleAt(window, kDelay), WordRole::kCode);
  Action(window, "redo").trigger();
  EXPECT_EQ(window.document().Core().project().Ranges(), marked);
  EXPECT_EQ(RoleAt(window, kDelay), WordRole::kData);
  EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors[0].toStdString();

  // Save writes the project beside the image (and not the listing); the
  // window has nothing unsaved.
  Action(window, "save").trigger();
  ASSERT_TRUE(fs::exists(ProjectFile()));
  EXPECT_FALSE(fs::exists(Cwd() / "blink.hex.disasm.txt"));
  EXPECT_FALSE(window.isWindowModified());
  const Project saved = ReadProject(ProjectFile());
  EXPECT_EQ(saved, window.document().Core().project());
  ASSERT_TRUE(saved.identity);
  EXPECT_EQ(*saved.identity, IdentityOf(window.document().Image()));
  EXPECT_EQ(saved.device, window.document().Core().deviceName());
  dialogs.events.clear();
  EXPECT_TRUE(window.close());
  EXPECT_TRUE(dialogs.events.empty()) << "nothing left to ask";

  // Opened again: all of it is back.
  MainWindow again;
  Open(again);
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_NE(ListingText(again).find("L_000094_RCALL   ; $005E delay"), std::string::npos);
  const std::string source = Source(again);
  EXPECT_NE(source.find("\trcall\tdelay"), std::string::npos);
  EXPECT_NE(source.find("; toggles the LED"), std::string::npos);
  EXPECT_EQ(RoleAt(again, kDelay), WordRole::kData);
  EXPECT_FALSE(Action(again, "undo").isEnabled()) << "a load starts a fresh history";
}

// tests/data/app/table.hex: blink.hex with five more words after its message
// at 0x200, the addresses of L_00004C, R_00005E, a number (0x1234), R_00006E
// and T_000200.
constexpr std::uint32_t kAddressTable = 0x208, kTableEnd = 0x212;
void WriteTableImage(const fs::path& hex) {
  fs::copy_file(DataFile("table.hex").toStdString(), hex, fs::copy_options::overwrite_existing);
}

// B and T mark as bytes and as a table of addresses at the source's cursor,
// as the other marks do: the analysis, the source and the docks show it at
// once, undo and redo take it back and make it again, Save keeps it.
TEST_F(ProjectEditTest, MarksAsBytesAndAsATableOfAddresses) {
  WriteTableImage(hex_);
  MainWindow window;
  Open(window);
  ShowSource(window);
  LineView& source = Part<LineView>(window, "sourcePane");
  const Project& project = window.document().Core().project();
  const auto lineAt = [&](std::int64_t address, LineKind kind) { return PaneLineAt(source, address, kind); };
  ASSERT_EQ(source.Line(lineAt(0x200, LineKind::kDump)), "\tdb\t\"Blink!\", 0x00, 0x00");
  ASSERT_EQ(source.Line(lineAt(kAddressTable, LineKind::kDump)), "\tdw\t0x004C, 0x005E, 0x1234, 0x006E, 0x0200");

  // The keys, on the line at the cursor.
  source.setFocus();
  source.GoToLine(lineAt(0x200, LineKind::kDump));
  QTest::keyClick(&source, Qt::Key_B);
  source.GoToLine(lineAt(kAddressTable, LineKind::kDump));
  QTest::keyClick(&source, Qt::Key_T);
  const std::vector<MarkedRange> marked{{0x200, kAddressTable, RangeMark::kBytes},
                                        {kAddressTable, kTableEnd, RangeMark::kAddressTable}};
  EXPECT_EQ(project.Ranges(), marked);
  EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors[0].toStdString();
  const auto shows = [&](MainWindow& w, bool table) {
    const LineView& pane = Part<LineView>(w, "sourcePane");
    const auto line = [&](std::int64_t address, LineKind kind) {
      return std::string(pane.Line(PaneLineAt(pane, address, kind)));
    };
    EXPECT_EQ(line(0x200, LineKind::kDump), "\tdb\t0x42, 0x6C, 0x69, 0x6E, 0x6B, 0x21, 0x00, 0x00");
    EXPECT_EQ(line(kAddressTable, LineKind::kDump), table ? "\tdw\tL_00004C, R_00005E, 0x1234, R_00006E, T_000200"
                                                          : "\tdw\t0x004C, 0x005E, 0x1234, 0x006E, 0x0200");
    EXPECT_EQ(line(kDelay, LineKind::kLabel),
              table ? "R_00005E:\t; from 0x004E call, 0x020A table entry" : "R_00005E:\t; from 0x004E call");
    // The routines dock counts callers; the label of a target counts its references.
    const QAbstractItemModel& labels = *Part<QAbstractItemView>(w, "labelView").model();
    const auto match = labels.match(labels.index(0, 0), Qt::DisplayRole, "L_00004C", 1, Qt::MatchExactly);
    ASSERT_EQ(match.size(), 1);
    EXPECT_EQ(labels.index(match[0].row(), 3).data().toInt(), table ? 3 : 2);
  };
  shows(window, true);
  EXPECT_EQ(StatusMessage(window), "Mark $0208-$0211 as a table of addresses");

  // Undo takes the table back, redo makes it again.
  Action(window, "undo").trigger();
  EXPECT_EQ(project.Ranges(), (std::vector<MarkedRange>{marked[0]}));
  shows(window, false);
  Action(window, "redo").trigger();
  EXPECT_EQ(project.Ranges(), marked);
  shows(window, true);

  // Selected lines, through the actions: the message and the table as bytes
  // (the selection ends inside the table's line), then all of it as a table.
  const std::size_t table = lineAt(kAddressTable, LineKind::kDump);
  source.SetSelection({table - 1, 3}, {table, 2});
  Action(window, "markBytes").trigger();
  EXPECT_EQ(project.Ranges(), (std::vector<MarkedRange>{{0x200, kTableEnd, RangeMark::kBytes}}));
  source.SetSelection({lineAt(0x200, LineKind::kDump), 0}, {lineAt(0x210, LineKind::kDump) + 1, 0});
  Action(window, "markTable").trigger();
  EXPECT_EQ(project.Ranges(), (std::vector<MarkedRange>{{0x200, kTableEnd, RangeMark::kAddressTable}}));
  Action(window, "undo").trigger();
  Action(window, "undo").trigger();
  EXPECT_EQ(project.Ranges(), marked);

  Action(window, "save").trigger();
  EXPECT_EQ(ReadProject(ProjectFile()).Ranges(), marked);
  MainWindow again;
  Open(again);
  ShowSource(again);
  EXPECT_EQ(again.document().Core().project().Ranges(), marked);
  shows(again, true);
}

// In the source, a line of a table of addresses follows (Enter, Ctrl+click,
// Go > Follow) the label its word at the cursor names, or its first word that
// names one when the cursor is on none; the references dock on a target's
// label lists the table's word with its line, and goes there.
TEST_F(ProjectEditTest, FollowAndReferencesOfATableOfAddressesInTheSource) {
  WriteTableImage(hex_);
  WriteFile(ProjectFile(), "format = 1\n[[ranges]]\nstart = 0x208\nend = 0x212\nmark = \"table\"\n");
  MainWindow window;
  Open(window);
  ShowSource(window);
  LineView& source = Part<LineView>(window, "sourcePane");
  source.setFocus();
  const std::size_t table = PaneLineAt(source, kAddressTable, LineKind::kDump);
  const std::string line(source.Line(table));
  ASSERT_EQ(line, "\tdw\tL_00004C, R_00005E, 0x1234, R_00006E, T_000200");
  const auto caretAt = [&](const std::string& text, std::size_t into) {
    const std::size_t column = line.find(text);
    EXPECT_NE(column, std::string::npos) << text;
    source.SetSelection({table, column + into}, {table, column + into});
  };

  struct Case {
    const char* at;    // the text at the cursor
    std::size_t into;  // how far into it
    std::uint32_t to;  // the label the caret goes to
  };
  const Case cases[] = {
      {"L_00004C", 0, 0x4C},  {"R_00005E", 3, kDelay}, {"R_00006E", 8, 0x6E},
      {"T_000200", 4, 0x200}, {"0x1234", 2, 0x4C},  // a number: the first word that names a label
      {"dw", 1, 0x4C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    caretAt(c.at, c.into);
    QTest::keyClick(&source, Qt::Key_Return);
    EXPECT_EQ(source.InfoOf(source.Caret().line).address, c.to);
    EXPECT_EQ(source.InfoOf(source.Caret().line).kind, LineKind::kLabel);
    Action(window, "back").trigger();
    EXPECT_EQ(source.Caret().line, table);
  }
  caretAt("T_000200", 0);
  Action(window, "follow").trigger();
  EXPECT_TRUE(CaretLine(source).starts_with("T_000200:")) << CaretLine(source);
  // Ctrl+click on R_00006E: the caret goes where the click is, and on.
  source.GoToLine(table);
  const qreal charWidth = QFontMetricsF(source.font()).horizontalAdvance(QLatin1Char('0'));
  const int columns = DisplayColumns(std::string_view(line).substr(0, line.find("R_00006E") + 2));
  QPoint click = source.PointOfLine(table);
  click.rx() += static_cast<int>((columns - 10) * charWidth);  // PointOfLine: the tenth column
  // The tip under the mouse names that word's target, not the line's first.
  QHelpEvent help(QEvent::ToolTip, click, source.viewport()->mapToGlobal(click));
  QApplication::sendEvent(source.viewport(), &help);
  EXPECT_TRUE(QToolTip::text().startsWith("$006E: movlw UPPER(T_000200)")) << QToolTip::text().toStdString();
  QTest::mouseClick(source.viewport(), Qt::LeftButton, Qt::ControlModifier, click);
  EXPECT_TRUE(CaretLine(source).starts_with("R_00006E:")) << CaretLine(source);

  // The references dock on R_00005E's label: its call and the table's word,
  // each with its line of code; a double click on the word goes to its line.
  source.GoToLine(PaneLineAt(source, kDelay, LineKind::kLabel));
  auto& references = Part<QAbstractItemView>(window, "referenceView");
  EXPECT_EQ(Column(references, 0), (QStringList{"$004E", "$020A"}));
  EXPECT_EQ(Column(references, 1), (QStringList{"call", "table entry"}));
  EXPECT_EQ(Column(references, 2),
            (QStringList{"rcall R_00005E", "dw L_00004C, R_00005E, 0x1234, R_00006E, T_000200"}));
  DoubleClickRow(references, 1);
  EXPECT_EQ(source.Caret().line, table);
  EXPECT_EQ(StatusMessage(window), "");
}

// With the source shown in the listing's place, the edit keys act where the
// source's cursor is, not where the hidden listing's caret was left.
TEST_F(ProjectEditTest, EditsActAtTheSourceCursorWhenTheSourceIsShown) {
  MainWindow window;
  Open(window);
  Listing(window).GoToLine(LineAt(window, kBtg, LineKind::kInstruction));
  ShowSource(window);
  LineView& source = Part<LineView>(window, "sourcePane");
  ASSERT_TRUE(source.isVisible());
  const auto lineOf = [&](std::int64_t address, LineKind kind) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < source.LineCount(); ++i)
      if (source.InfoOf(i).address == address && source.InfoOf(i).kind == kind) return i;
    return std::nullopt;
  };
  const auto label = lineOf(kDelay, LineKind::kLabel);
  ASSERT_TRUE(label);
  source.GoToLine(*label);
  dialogs.textAnswers.push_back("delay");
  Action(window, "rename").trigger();
  const Project& project = window.document().Core().project();
  ASSERT_NE(project.NameAt(NameKind::kCode, kDelay), nullptr);
  EXPECT_EQ(*project.NameAt(NameKind::kCode, kDelay), "delay");
  EXPECT_EQ(project.NameAt(NameKind::kCode, kBtg), nullptr);
  // The source view shows the new name at once.
  const auto renamed = lineOf(kDelay, LineKind::kLabel);
  ASSERT_TRUE(renamed);
  EXPECT_TRUE(source.Line(*renamed).starts_with("delay:")) << source.Line(*renamed);
}

// What the views show after renames in the window (where only the lines
// that carry a name are written again, after a name that placed a label and
// had the labels and the source made anew), with undo and redo, and after a
// mark, is what they show when the image is opened again with the saved
// project.
TEST_F(ProjectEditTest, ViewsAfterRenamesAreWhatOpeningAgainShows) {
  struct Shown {
    std::vector<std::string> listing, source, labels;
    std::vector<std::int64_t> sourceAddresses;
  };
  const auto shown = [](MainWindow& window) {
    Shown s;
    const LineView& listing = Listing(window);
    for (std::size_t i = 0; i < listing.LineCount(); ++i) s.listing.emplace_back(listing.Line(i));
    const LineView& source = Part<LineView>(window, "sourcePane");
    for (std::size_t i = 0; i < source.LineCount(); ++i) {
      s.source.emplace_back(source.Line(i));
      s.sourceAddresses.push_back(source.InfoOf(i).address);
    }
    const QAbstractItemModel& labels = *Part<QAbstractItemView>(window, "labelView").model();
    for (int row = 0; row < labels.rowCount(); ++row)
      s.labels.push_back(labels.index(row, 0).data().toString().toStdString());
    return s;
  };
  const auto sourceLineOf = [](MainWindow& window, std::int64_t address) {
    const LineView& source = Part<LineView>(window, "sourcePane");
    for (std::size_t i = 0; i < source.LineCount(); ++i)
      if (source.InfoOf(i).address == address) return i;
    ADD_FAILURE() << "no source line of " << address;
    return std::size_t{0};
  };
  constexpr std::uint32_t kWait = 0x6E, kTarget = 0x62, kTextTable = 0x200, kInside = 0x54,  // SUBLW: no register
      kReturn = 0x6C;

  MainWindow window;
  Open(window);
  ShowSource(window);
  LineView& source = Part<LineView>(window, "sourcePane");
  const auto renameInSource = [&](std::uint32_t address, const QString& name) {
    source.GoToLine(sourceLineOf(window, address));
    dialogs.textAnswers.push_back(name);
    Action(window, "rename").trigger();
  };
  // Made anew: where no label stood, a name places one.
  renameInSource(kInside, "inside");
  // Only the lines with the name written again, from here on.
  renameInSource(kDelay, "delay");  // a routine, its callers and the vector's header
  renameInSource(kWait, "wait");
  renameInSource(kDelay, "pause");        // named again
  renameInSource(kTextTable, "message");  // a table, by a data name
  renameInSource(kTarget, "again");       // a branch target
  renameInSource(kWait, "");              // the name taken away
  Action(window, "undo").trigger();
  Action(window, "undo").trigger();
  Action(window, "redo").trigger();
  // The caret stays on the line of the last rename, which shows the name.
  EXPECT_TRUE(CaretLine(source).starts_with("wait:")) << CaretLine(source);
  // A mark: the analysis, the labels and the source made again, the listing kept.
  source.GoToLine(sourceLineOf(window, kReturn));
  Action(window, "markData").trigger();
  EXPECT_EQ(window.document().Core().analysis().RoleAt(kReturn), WordRole::kData);
  EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors[0].toStdString();
  const Project& project = window.document().Core().project();
  ASSERT_NE(project.NameAt(NameKind::kCode, kDelay), nullptr);
  EXPECT_EQ(*project.NameAt(NameKind::kCode, kDelay), "pause");
  EXPECT_NE(project.NameAt(NameKind::kCode, kInside), nullptr);
  EXPECT_NE(project.NameAt(NameKind::kCode, kWait), nullptr) << "the removal was undone";
  const Shown renamed = shown(window);
  ShowListing(window);  // the listing shown again
  Action(window, "save").trigger();
  ASSERT_TRUE(fs::exists(ProjectFile()));

  MainWindow again;
  Open(again);
  ShowSource(again);
  const Shown opened = shown(again);
  EXPECT_EQ(renamed.listing, opened.listing);
  EXPECT_EQ(renamed.source, opened.source);
  EXPECT_EQ(renamed.sourceAddresses, opened.sourceAddresses);
  EXPECT_EQ(renamed.labels, opened.labels);
  const auto named = [](const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(named(opened.listing, "; $005E pause"));
  EXPECT_TRUE(named(opened.source, "\trcall\tpause"));
  EXPECT_TRUE(named(opened.labels, "message"));
}

// N on an instruction whose file operand addresses a register names the
// register (RAM or an SFR), Shift+N the instruction's own address; ':' edits
// the header comment of the label at the cursor or of the routine the
// instruction belongs to. The source shows them at once, the listing (which
// shows neither) stays; undo, redo, save and reopen bring them back.
TEST_F(ProjectEditTest, RegisterNamesAndHeaderComments) {
  constexpr std::uint32_t kIncfCount = 0x50, kInnerLoop = 0x66, kTarget = 0x62, kTable = 0x202;
  MainWindow window;
  Open(window);
  const std::string plain = ListingText(window);
  LineView& listing = Listing(window);
  const Project& project = window.document().Core().project();
  const auto edit = [&](std::size_t line, const char* action, const QString& text) {
    listing.GoToLine(line);
    dialogs.textAnswers.push_back(text);
    Action(window, action).trigger();
  };

  edit(LineAt(window, kIncfCount, LineKind::kInstruction), "rename", "count");  // INCF 0x20
  EXPECT_TRUE(dialogs.textLabels.back().contains("register 0x020")) << dialogs.textLabels.back().toStdString();
  edit(LineAt(window, kBtg, LineKind::kInstruction), "rename", "leds");  // BTG LATB, 0
  EXPECT_TRUE(dialogs.textLabels.back().contains("register 0xF8A (LATB)")) << dialogs.textLabels.back().toStdString();
  ASSERT_NE(project.NameAt(NameKind::kRegister, 0x020), nullptr);
  EXPECT_EQ(*project.NameAt(NameKind::kRegister, 0x020), "count");
  EXPECT_EQ(*project.NameAt(NameKind::kRegister, 0xF8A), "leds");
  EXPECT_EQ(project.NameAt(NameKind::kCode, kIncfCount), nullptr);
  // Shift+N names the instruction's address instead.
  edit(LineAt(window, kIncfCount, LineKind::kInstruction), "renameAddress", "step");
  EXPECT_EQ(*project.NameAt(NameKind::kCode, kIncfCount), "step");
  Action(window, "undo").trigger();
  EXPECT_EQ(project.NameAt(NameKind::kCode, kIncfCount), nullptr);

  // The header of the routine an instruction is in, and of a label.
  edit(LineAt(window, kInnerLoop, LineKind::kInstruction), "headerComment", "waits about 200 ms");
  EXPECT_TRUE(dialogs.textLabels.back().contains("R_00005E")) << dialogs.textLabels.back().toStdString();
  edit(LineAt(window, kTarget, LineKind::kLabel), "headerComment", "outer loop");
  ASSERT_EQ(project.Headers().size(), 2u);
  EXPECT_EQ(project.Headers().at(kDelay), "waits about 200 ms");
  EXPECT_EQ(project.Headers().at(kTarget), "outer loop");
  // Nowhere near a routine: said so, nothing asked.
  const std::size_t asked = dialogs.textLabels.size();
  listing.GoToLine(LineAt(window, kTable, LineKind::kInstruction));
  Action(window, "headerComment").trigger();
  EXPECT_EQ(dialogs.textLabels.size(), asked);
  EXPECT_TRUE(StatusMessage(window).contains("No routine here")) << StatusMessage(window).toStdString();
  EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors[0].toStdString();

  // Shown at once: the source with the names, the references dock's title;
  // the listing as it was.
  const auto shows = [&](MainWindow& w) {
    const std::string source = Source(w);
    EXPECT_NE(source.find("\tincf\tcount, F, ACCESS"), std::string::npos) << source;
    EXPECT_NE(source.find("\tbtg\tleds, LATB0, ACCESS"), std::string::npos) << source;
    EXPECT_NE(source.find("count\tEQU\t0x020"), std::string::npos) << source;
    EXPECT_NE(source.find("; waits about 200 ms\nR_00005E:"), std::string::npos) << source;
    EXPECT_NE(source.find("; outer loop\nL_000062:"), std::string::npos) << source;
    EXPECT_EQ(ListingText(w), plain);
  };
  shows(window);
  ShowSource(window);
  LineView& source = Part<LineView>(window, "sourcePane");
  for (std::size_t i = 0; i < source.LineCount(); ++i)
    if (source.Line(i) == "\tincf\tcount, F, ACCESS") source.GoToLine(i);
  EXPECT_TRUE(Part<QLabel>(window, "referencesTitle").text().startsWith("Register count ($0020)"))
      << Part<QLabel>(window, "referencesTitle").text().toStdString();
  ShowSource(window);

  // Undo and redo like the other edits.
  Action(window, "undo").trigger();
  EXPECT_EQ(project.Headers().count(kTarget), 0u);
  EXPECT_EQ(Source(window).find("; outer loop"), std::string::npos);
  Action(window, "redo").trigger();
  EXPECT_EQ(project.Headers().count(kTarget), 1u);

  Action(window, "save").trigger();
  MainWindow again;
  Open(again);
  EXPECT_EQ(again.document().Core().project(), project);
  shows(again);
}

// The device and instruction set a project file names: the device dialog
// preselects the project's device when the file is known before it (a start
// file, a recent file, a drop); for a file chosen after the dialog the user is
// asked whether to take the project's device instead. The project's
// instruction set applies while the window's is the automatic one.
TEST_F(ProjectEditTest, TheProjectsDeviceAndInstructionSet) {
  WriteFile(ProjectFile(), "format = 1\ndevice = \"18F4550\"\ninstruction_set = \"extended\"\n");
  const auto opened = [&](bool take) {
    MainWindow window;
    dialogs.devicePlans.push_back(Pick("18f452"));
    dialogs.fileAnswers.push_back(QString::fromStdString(hex_.string()));
    dialogs.askAnswers.push_back(take);
    dialogs.questions.clear();
    ShowAndStart(window);
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors[0].toStdString();
    EXPECT_EQ(dialogs.questions.size(), 1u);
    if (!dialogs.questions.empty()) {
      EXPECT_TRUE(dialogs.questions[0].contains("the device 18F4550") &&
                  dialogs.questions[0].contains("instead of the 18F452", Qt::CaseInsensitive))
          << dialogs.questions[0].toStdString();
    }
    const Session& core = window.document().Core();
    return std::pair{QString::fromStdString(core.deviceName()).toUpper(), core.usedInstructionSet().extended};
  };
  EXPECT_EQ(opened(true), std::pair(QString("18F4550"), true));
  EXPECT_EQ(opened(false).first, "18F452");

  // Known before the dialog: preselected, nothing asked.
  {
    MainWindow window;
    window.SetStartFile(QString::fromStdString(hex_.string()));
    QString preselected;
    dialogs.devicePlans.push_back([&](DeviceDialog& dlg) {
      const auto* current = Part<QListWidget>(dlg, "deviceList").currentItem();
      preselected = current ? current->text() : QString();
      ClickOpenFile(dlg);
    });
    dialogs.questions.clear();
    ShowAndStart(window);
    EXPECT_EQ(preselected.toUpper(), "18F4550");
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(QString::fromStdString(window.document().Core().deviceName()).toUpper(), "18F4550");
    EXPECT_TRUE(window.document().Core().usedInstructionSet().extended);

    // The window's own instruction set goes before the project's.
    Action(window, "setStandard").trigger();
    WaitLoaded(window);
    EXPECT_FALSE(window.document().Core().usedInstructionSet().extended);
    Action(window, "setAuto").trigger();
    WaitLoaded(window);
    EXPECT_TRUE(window.document().Core().usedInstructionSet().extended);
  }

  // A device named on the command line goes before the project's.
  {
    MainWindow window;
    window.SetStartDevice("18f452");
    dialogs.fileAnswers.push_back(QString::fromStdString(hex_.string()));
    dialogs.questions.clear();
    ShowAndStart(window);
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(QString::fromStdString(window.document().Core().deviceName()).toUpper(), "18F452");
  }

  // A project that names no device changes nothing and asks nothing.
  WriteFile(ProjectFile(), "format = 1\n");
  MainWindow window;
  dialogs.questions.clear();
  Open(window);
  EXPECT_TRUE(dialogs.questions.empty());
  EXPECT_EQ(QString::fromStdString(window.document().Core().deviceName()).toUpper(), "18F452");
  EXPECT_FALSE(window.document().Core().usedInstructionSet().extended);
}

TEST_F(ProjectEditTest, RefusedNamesShowWhyAndChangeNothing) {
  MainWindow window;
  Open(window);
  Rename(window, 0x64, "wait");  // L_000100_BRA, for the name taken below
  const std::string before = ListingText(window);
  const Project project = window.document().Core().project();
  const struct {
    const char* name;
    const char* why;
  } cases[] = {
      {"1st", "cannot start with a digit"},
      {"a;b", "cannot hold ';'"},
      {"MOVLW", "mnemonic"},
      {"PORTB", "symbol of the device's include file"},
      {"R_00005E", "the program's own label names"},
      {"wait", "already names code 0x000064"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.errors.clear();
    Rename(window, kDelay, c.name);
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].startsWith(QString("Rename $005E to ") + c.name + ": "))
        << dialogs.errors[0].toStdString();
    EXPECT_TRUE(dialogs.errors[0].contains(c.why)) << dialogs.errors[0].toStdString();
    EXPECT_EQ(ListingText(window), before);
    EXPECT_EQ(window.document().Core().project(), project);
  }
  // Undo takes back the one edit made, not a refused one.
  Action(window, "undo").trigger();
  EXPECT_FALSE(Action(window, "undo").isEnabled());
  EXPECT_TRUE(window.document().Core().project().Empty());
}

TEST_F(ProjectEditTest, ClosingWithUnsavedEditsAsks) {
  const struct {
    Dialogs::Unsaved answer;
    bool closes, written;
  } cases[] = {
      {Dialogs::Unsaved::Cancel, false, false},
      {Dialogs::Unsaved::Discard, true, false},
      {Dialogs::Unsaved::Save, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    fs::remove(ProjectFile());
    MainWindow window;
    Open(window);
    Rename(window, kDelay, "delay");
    dialogs.events.clear();
    dialogs.unsavedAnswers.push_back(c.answer);
    EXPECT_EQ(window.close(), c.closes);
    EXPECT_EQ(dialogs.events, (Events{"unsaved"}));
    EXPECT_EQ(fs::exists(ProjectFile()), c.written);
    if (c.written) {
      EXPECT_NE(ReadBytes(ProjectFile()).find("0x00005E = \"delay\""), std::string::npos);
    }
  }
}

TEST_F(ProjectEditTest, ADamagedProjectFileOpensTheImageWithAMessageAndIsNotWrittenOverUnasked) {
  const std::string damaged = "format = 1\n[names.code]\n0x00005E = \"de lay\"\n";
  WriteFile(ProjectFile(), damaged);
  MainWindow window;
  Open(window);
  ASSERT_EQ(dialogs.errors.size(), 1u);
  const QString file = QString::fromStdString(ProjectFile().string());
  EXPECT_TRUE(dialogs.errors[0].startsWith(file + ":3: ")) << dialogs.errors[0].toStdString();
  EXPECT_TRUE(window.document().Core().project().Empty());
  EXPECT_EQ(ListingText(window).find("delay"), std::string::npos);

  // An edit saved: the file is written over only when the user says so.
  Rename(window, kDelay, "delay");
  dialogs.askAnswers = {false};
  Action(window, "save").trigger();
  EXPECT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(ReadBytes(ProjectFile()), damaged);
  EXPECT_TRUE(window.isWindowModified());
  dialogs.askAnswers = {true};
  Action(window, "save").trigger();
  EXPECT_EQ(ReadProject(ProjectFile()), window.document().Core().project());
  EXPECT_FALSE(window.isWindowModified());
}

TEST_F(ProjectEditTest, AProjectOfAnotherImageIsUsedOnlyWhenTheUserSaysSo) {
  for (const bool goOn : {true, false}) {
    SCOPED_TRACE(goOn);
    WriteFile(ProjectFile(), "format = 1\n[image]\nsize = 4\nsha256 = \"" + std::string(64, '0') +
                                 "\"\n[names.code]\n0x00005E = \"delay\"\n");
    dialogs.askAnswers = {goOn};
    dialogs.questions.clear();
    MainWindow window;
    Open(window);
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_TRUE(dialogs.questions[0].contains("another image (4 bytes")) << dialogs.questions[0].toStdString();
    EXPECT_EQ(ListingText(window).find("; $005E delay") != std::string::npos, goOn);
    EXPECT_EQ(window.document().Core().project().Empty(), !goOn);
    EXPECT_TRUE(dialogs.errors.empty());
  }
}

TEST_F(ProjectEditTest, TheEditKeysActOnTheListingUnlessTypingIsOn) {
  MainWindow window;
  Open(window);
  LineView& listing = Listing(window);
  listing.GoToLine(LineAt(window, kDelay, LineKind::kLabel));
  listing.setFocus();
  dialogs.textAnswers.push_back("delay");
  QTest::keyClick(&listing, Qt::Key_N);
  EXPECT_EQ(dialogs.events.back(), "text");
  EXPECT_NE(CaretLine(listing).find("delay"), std::string::npos);
  QTest::keyClick(&listing, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(CaretLine(listing).find("delay"), std::string::npos);
  QTest::keyClick(&listing, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_NE(CaretLine(listing).find("delay"), std::string::npos);
  EXPECT_FALSE(listing.IsModified());
  // Typing on: the same key types into the listing.
  Action(window, "typeInListing").setChecked(true);
  dialogs.events.clear();
  listing.SetSelection({listing.Caret().line, 0}, {listing.Caret().line, 0});
  QTest::keyClick(&listing, Qt::Key_N);
  EXPECT_TRUE(dialogs.events.empty());
  EXPECT_TRUE(CaretLine(listing).starts_with("nL_000094_RCALL"));

  // A project edit then asks before the typed text goes with the relisting.
  dialogs.unsavedAnswers.push_back(Dialogs::Unsaved::Cancel);
  Action(window, "undo").trigger();
  EXPECT_EQ(dialogs.events, (Events{"unsaved"}));
  EXPECT_TRUE(CaretLine(listing).starts_with("nL_000094_RCALL")) << "nothing changed";
  dialogs.unsavedAnswers.push_back(Dialogs::Unsaved::Discard);
  Action(window, "undo").trigger();
  EXPECT_EQ(CaretLine(listing), "L_000094_RCALL   ; $005E");

  // Typing off again: Shift+; (':') the header comment, Shift+N the address.
  Action(window, "typeInListing").setChecked(false);
  dialogs.textAnswers.push_back("waits");
  QTest::keyClick(&listing, Qt::Key_Colon, Qt::ShiftModifier);
  EXPECT_EQ(window.document().Core().project().Headers().count(kDelay), 1u);
  listing.GoToLine(LineAt(window, kBtg, LineKind::kInstruction));
  dialogs.textAnswers.push_back("toggle");
  QTest::keyClick(&listing, Qt::Key_N, Qt::ShiftModifier);
  EXPECT_NE(window.document().Core().project().NameAt(NameKind::kCode, kBtg), nullptr);
}

}  // namespace
}  // namespace tolvane::gui::test
