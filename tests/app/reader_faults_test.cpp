// Faults a reverse engineer met in the window, each as it was seen: a mark in
// the annotated source that threw the view elsewhere, text beyond ASCII shown
// as Latin-1, the routines dock's keys, the code squeezed at small sizes, no
// reload and no question when the file changes on disk, closing, the
// desktop's entry, and a register named two ways.
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTreeView>
#include <QtTest/QTest>
#include <fstream>

#include "app_icon.h"
#include "app_test_support.h"
#include "text_codec.h"

namespace tolvane::gui::test {
namespace {

namespace fs = std::filesystem;
using Events = std::vector<std::string>;

// The window on a copy of blink.hex in the test's folder (so that saves and
// changes land there), listed for the 18F452, active, the annotated source
// shown.
class ReaderTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    hex_ = Cwd() / "blink.hex";
    fs::copy_file(Blink().toStdString(), hex_);
    dialogs.devicePlans.push_back(Pick("18f452"));
    dialogs.fileAnswers.push_back(HexFile());
    ShowAndStart(window);
    ASSERT_TRUE(window.document().IsOpen());
    QApplication::setActiveWindow(&window);
  }

  QString HexFile() const { return QString::fromStdString(hex_.string()); }
  void GoTo(const QString& where) {
    dialogs.textAnswers.push_back(where);
    Action(window, "goTo").trigger();
  }
  std::int64_t CaretAddress() const { return Source(window).InfoOf(Source(window).Caret().line).address; }

  fs::path hex_;
  // The window's device dialog reads the settings when it is made: fresh
  // ones first.
  const bool fresh_ = (FreshSettings(), true);
  MainWindow window;
};

// Ctrl+G in the listing, Ctrl+U, Ctrl+G T_000200, Down, B: the caret went to
// the source line with the listing's caret's number, and the view elsewhere.
TEST_F(ReaderTest, AMarkInTheSourceKeepsTheCaretAndTheView) {
  ShowListing(window);
  GoTo("0x6E");
  ASSERT_GT(Listing(window).Caret().line, 40u);
  ShowSource(window);
  LineView& source = Source(window);
  GoTo("T_000200");
  source.setFocus();
  QTest::keyClick(&source, Qt::Key_Down);
  ASSERT_EQ(CaretAddress(), 0x200);
  const int top = source.verticalScrollBar()->value();
  // The marked bytes may take a line more or less; the view stays by them.
  const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
  QTest::keyClick(&source, Qt::Key_B);
  ASSERT_EQ(window.document().Core().project().Ranges().size(), 1u);
  EXPECT_EQ(CaretAddress(), 0x200);
  EXPECT_TRUE(CaretLine(source).starts_with("\tdb\t0x42, 0x6C")) << CaretLine(source);
  EXPECT_TRUE(near(source.verticalScrollBar()->value(), top)) << source.verticalScrollBar()->value() << " " << top;
  // Undo keeps them too.
  Action(window, "undo").trigger();
  EXPECT_EQ(CaretAddress(), 0x200);
  EXPECT_TRUE(near(source.verticalScrollBar()->value(), top)) << source.verticalScrollBar()->value() << " " << top;
}

// A comment `grün` showed as `grÃ¼n`: the source pane read the project's
// UTF-8 as Latin-1. Every pane and dock that shows the reader's text reads it
// as UTF-8, the caret steps over a character, find finds it in either case,
// and it comes back from the project file.
TEST_F(ReaderTest, TheReadersTextIsUtf8WhereverItIsShown) {
  const QString green = QString::fromUtf8("gr\u00fcn");
  LineView& source = Source(window);
  source.GoToLine(PaneLineAt(source, 0x4C, LineKind::kInstruction));
  dialogs.textAnswers.push_back(green);
  Action(window, "comment").trigger();
  ASSERT_EQ(CaretAddress(), 0x4C);
  const QString line = Decode(CaretLine(source), true);
  EXPECT_TRUE(line.endsWith("; " + green)) << line.toStdString();
  EXPECT_TRUE(source.toPlainText().contains("; " + green));
  // The caret passes the ü in one step, and a double click takes the word.
  const std::size_t u = CaretLine(source).find("\xC3\xBC");
  ASSERT_NE(u, std::string::npos);
  source.SetSelection({source.Caret().line, u}, {source.Caret().line, u});
  source.setFocus();
  QTest::keyClick(&source, Qt::Key_Right);
  EXPECT_EQ(source.Caret().column, u + 2);
  QTest::keyClick(&source, Qt::Key_Left);
  EXPECT_EQ(source.Caret().column, u);
  // The references dock's code column, and the dialog asking again.
  const QTreeView& references = Part<QTreeView>(window, "referenceView");
  EXPECT_TRUE(Column(references, 2).contains("btg LATB, LATB0, ACCESS ; " + green))
      << Column(references, 2).join('|').toStdString();
  dialogs.textAnswers.push_back(QString());  // cancelled
  Action(window, "comment").trigger();
  EXPECT_EQ(dialogs.textStarts.back(), green);
  // Find, with and without regard to case.
  source.GoToLine(0);
  Action(window, "find").trigger();
  for (const QString& typed : {QString::fromUtf8("GR\u00dcN"), green}) {
    SCOPED_TRACE(typed.toStdString());
    source.GoToLine(0);
    Part<QLineEdit>(window, "findText").setText(typed);
    Action(window, "findNext").trigger();
    EXPECT_EQ(source.SelectedText(), green);
  }
  // Saved and opened again.
  Action(window, "save").trigger();
  ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors[0].toStdString();
  Action(window, "reload").trigger();
  WaitLoaded(window);
  EXPECT_TRUE(source.toPlainText().contains("; " + green));
}

// Enter in the routines dock's filter did nothing, Tab walked the table cell
// by cell, Esc did not return to the code.
TEST_F(ReaderTest, TheRoutinesFilterTakesEnterTabAndEsc) {
  auto& filter = Part<QLineEdit>(window, "labelFilter");
  auto& view = Part<QTableView>(window, "labelView");
  filter.setFocus();
  QTest::keyClicks(&filter, "r_00006");
  QTest::keyClick(&filter, Qt::Key_Return);
  EXPECT_EQ(CaretAddress(), 0x6E);
  EXPECT_TRUE(CaretLine(Source(window)).starts_with("R_00006E:"));
  EXPECT_EQ(QApplication::focusWidget(), &Source(window)) << "the keys go to the code there";
  // Back in the dock: Tab from the filter is one stop in the table, the next
  // leaves it.
  filter.setFocus();
  QTest::keyClick(&filter, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), &view);
  QTest::keyClick(&view, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), &view);
  EXPECT_NE(QApplication::focusWidget(), &filter);
  // Esc, in the table and in the filter, goes back to the code view.
  for (QWidget* from : std::initializer_list<QWidget*>{&view, &filter}) {
    SCOPED_TRACE(from->objectName().toStdString());
    from->setFocus();
    QTest::keyClick(from, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), &Source(window));
  }
}

// At small sizes the code view got 3-4 lines while the docks kept theirs.
TEST_F(ReaderTest, AtSmallSizesTheCodeKeepsMostOfTheRoom) {
  for (const QSize size : {QSize(640, 400), QSize(800, 480)}) {
    SCOPED_TRACE(size.height());
    window.resize(size);
    Settle();
    const LineView& code = Source(window);
    int docks = 0;
    for (const char* name : {"labelsDock", "referencesDock"})
      docks = std::max(docks, Part<QDockWidget>(window, name).height());
    EXPECT_GT(code.height(), docks) << "code " << code.height() << ", docks " << docks;
    EXPECT_GE(code.height() / code.LineHeight(), 8);
    const QStatusBar& status = *window.statusBar();
    EXPECT_LE(status.geometry().bottom(), window.height() - 1) << "the status bar is not cut off";
  }
}

// F5 loads the file again at the same place; a change on disk asks first.
TEST_F(ReaderTest, ReloadKeepsThePlaceAndAChangeOnDiskAsks) {
  GoTo("0x5E");
  const std::string line = CaretLine(Source(window));
  QTest::keyClick(&window, Qt::Key_F5);
  WaitLoaded(window);
  EXPECT_EQ(CaretLine(Source(window)), line);
  EXPECT_EQ(CaretAddress(), 0x5E);

  // The file written anew (small.hex's bytes): asked; No keeps blink's.
  const QString shown = Source(window).toPlainText();
  dialogs.askAnswers = {false};
  fs::copy_file(DataDir() / "small.hex", hex_, fs::copy_options::overwrite_existing);
  QTRY_COMPARE_WITH_TIMEOUT(dialogs.questions.size(), std::size_t{1}, 5000);
  EXPECT_TRUE(dialogs.questions[0].contains("has changed on disk")) << dialogs.questions[0].toStdString();
  EXPECT_EQ(Source(window).toPlainText(), shown);
  // Written again: Yes loads what is there now.
  dialogs.askAnswers = {true};
  std::ofstream(hex_, std::ios::binary | std::ios::trunc) << ReadBytes(DataDir() / "small.hex");
  QTRY_COMPARE_WITH_TIMEOUT(dialogs.questions.size(), std::size_t{2}, 5000);
  WaitLoaded(window);
  EXPECT_TRUE(Source(window).Line(0).starts_with("; blink.hex as gpasm source"));
  EXPECT_EQ(window.document().Core().image().Runs().front().bytes.size(), 8u) << "small.hex's eight bytes";
}

// Ctrl+W closes the file, asking first for unsaved edits.
TEST_F(ReaderTest, CloseAsksForUnsavedEditsThenEmptiesTheWindow) {
  GoTo("0x4C");
  dialogs.textAnswers.push_back("mine");
  Action(window, "comment").trigger();
  dialogs.unsavedAnswers.push_back(Dialogs::Unsaved::Cancel);
  QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(dialogs.events.back(), "unsaved");
  EXPECT_TRUE(window.document().IsOpen());
  dialogs.unsavedAnswers.push_back(Dialogs::Unsaved::Discard);
  QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(window.document().IsOpen());
  EXPECT_EQ(Source(window).LineCount(), 0u);
  EXPECT_EQ(Hex(window).LineCount(), 0u);
  EXPECT_EQ(Part<QTableView>(window, "labelView").model()->rowCount(), 0);
  EXPECT_TRUE(FileLabel(window).isEmpty());
  EXPECT_TRUE(Part<QLabel>(window, "countsStatus").text().isEmpty());
  EXPECT_FALSE(window.isWindowModified());
  EXPECT_FALSE(fs::exists(Cwd() / "blink.hex.tolvane")) << "discarded";
}

// The desktop could not match the window to its entry.
TEST_F(ReaderTest, TheWindowNamesItsDesktopEntryAndHasAnIcon) {
  EXPECT_EQ(QGuiApplication::desktopFileName(), kDesktopId);
  EXPECT_FALSE(window.windowIcon().isNull());
  EXPECT_FALSE(window.windowIcon().pixmap(32, 32).isNull());
  const std::string entry = ReadBytes(fs::path(TOLVANE_SOURCE_DIR) / "data" / (std::string(kDesktopId) + ".desktop"));
  EXPECT_NE(entry.find("\nStartupWMClass=Tolvane\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=" + std::string(kDesktopId) + "\n"), std::string::npos);
}

// The listing wrote DDRB where the source wrote TRISB for the same register
// (the include file names 0xF93 both ways): the docks name it as the source
// does, and say the listing's name beside it where the listing is shown.
TEST_F(AppTest, ARegisterHasTheSourcesNameInTheDocks) {
  const std::string folder = IncludeFolder({"p18f452.inc"});
  std::string inc = ReadBytes(folder + "p18f452.inc");
  const std::size_t trisb = inc.find("TRISB            EQU  H'0F93'");
  ASSERT_NE(trisb, std::string::npos);
  inc.insert(trisb, "DDRB             EQU  H'0F93'\n");
  std::ofstream(folder + "p18f452.inc", std::ios::binary | std::ios::trunc) << inc;
  MainWindow window;
  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(Blink());
  ShowAndStart(window);
  const auto titleAt = [&](LineView& pane, std::size_t line) {
    pane.GoToLine(line);
    return Part<QLabel>(window, "referencesTitle").text().toStdString();
  };
  LineView& source = Source(window);
  const std::size_t movwf = PaneLineAt(source, 0x44, LineKind::kInstruction);
  EXPECT_EQ(std::string(source.Line(movwf)), "\tmovwf\tTRISB, ACCESS");
  EXPECT_EQ(titleAt(source, movwf), "Register TRISB ($0F93): 1 access");
  ShowListing(window);
  LineView& listing = Listing(window);
  const std::size_t listed = LineAt(window, 0x44, LineKind::kInstruction);
  EXPECT_EQ(std::string(listing.Line(listed)), "\tMOVWF   DDRB, 0");
  EXPECT_EQ(titleAt(listing, listed), "Register TRISB ($0F93; DDRB in the listing): 1 access");
}

}  // namespace
}  // namespace tolvane::gui::test
