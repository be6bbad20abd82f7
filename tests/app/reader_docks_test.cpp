// The reader's docks and files: bookmarks with a note (Ctrl+D, Ctrl+B), the
// places Find all lists (text, regular expression, bytes; F3 walks them),
// and the File menu's imports and exports (a label file in and out, the
// analysis as JSON).
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QtTest/QTest>
#include <fstream>

#include "app_test_support.h"
#include "project/ulist.h"
#include "session/outputs.h"

namespace tolvane::gui::test {
namespace {

namespace fs = std::filesystem;

class DocksTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    hex_ = Cwd() / "blink.hex";
    fs::copy_file(Blink().toStdString(), hex_);
    dialogs.devicePlans.push_back(Pick("18f452"));
    dialogs.fileAnswers.push_back(QString::fromStdString(hex_.string()));
    ShowAndStart(window);
    ASSERT_TRUE(window.document().IsOpen());
    QApplication::setActiveWindow(&window);
  }
  LineView& Code() { return Source(window); }
  std::int64_t CaretAddress() { return Code().InfoOf(Code().Caret().line).address; }
  void CaretTo(std::uint32_t address) { Code().GoToLine(PaneLineAt(Code(), address, LineKind::kInstruction)); }
  QTreeView& View(const char* name) { return Part<QTreeView>(window, name); }
  QString Title(const char* name) { return Part<QLabel>(window, name).text(); }
  void FindAll(const QString& text, bool regex = false, bool bytes = false) {
    Action(window, "find").trigger();
    Part<QCheckBox>(window, "findRegex").setChecked(regex);
    Part<QCheckBox>(window, "findBytes").setChecked(bytes);
    Part<QLineEdit>(window, "findText").setText(text);
    Action(window, "findAll").trigger();
  }

  fs::path hex_;
  const bool fresh_ = (FreshSettings(), true);  // before the window reads them
  MainWindow window;
};

// Ctrl+D makes a bookmark at the caret with the note asked for, or takes the
// one there away; Ctrl+B goes to the next, round to the first; the dock lists
// them by address with their notes and lines, and goes there on a double
// click. A reload keeps them; another file does not.
TEST_F(DocksTest, BookmarksWithANoteOnCtrlDAndCtrlB) {
  QTreeView& view = View("bookmarkView");
  EXPECT_TRUE(Title("bookmarksTitle").startsWith("No bookmarks"));
  const std::pair<std::uint32_t, QString> marks[] = {{0x5E, "delay"}, {0x4C, QString::fromUtf8("toggle \u00fc")}};
  for (const auto& [address, note] : marks) {
    CaretTo(address);
    dialogs.textAnswers.push_back(note);
    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
  }
  // Cancelled: none made; an empty note is a note.
  CaretTo(0x6E);
  QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(view.model()->rowCount(), 2);
  dialogs.textAnswers.push_back("");
  QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(Column(view, 0), (QStringList{"$004C", "$005E", "$006E"}));
  EXPECT_EQ(Column(view, 1), (QStringList{QString::fromUtf8("toggle \u00fc"), "delay", ""}));
  EXPECT_EQ(Column(view, 2)[0], "btg LATB, LATB0, ACCESS");
  EXPECT_EQ(Title("bookmarksTitle"), "3 bookmarks");
  // The gutter signs them beside their addresses.
  const auto gutter = [&](std::uint32_t address) {
    return Code().GutterTextOf(PaneLineAt(Code(), address, LineKind::kInstruction));
  };
  EXPECT_EQ(gutter(0x4C), QString::fromUtf8("00004C \u25CF"));
  EXPECT_EQ(gutter(0x4E), "00004E");

  // Ctrl+B from the top: each in turn, then round again; Ctrl+Shift+B back.
  Code().GoToLine(0);
  std::vector<std::int64_t> visited;
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(&window, Qt::Key_B, Qt::ControlModifier);
    visited.push_back(CaretAddress());
  }
  EXPECT_EQ(visited, (std::vector<std::int64_t>{0x4C, 0x5E, 0x6E, 0x4C}));
  QTest::keyClick(&window, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(CaretAddress(), 0x6E);
  // Ctrl+D on a bookmark takes it away.
  QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(Column(view, 0), (QStringList{"$004C", "$005E"}));
  EXPECT_EQ(gutter(0x6E), "00006E");
  // A double click goes there (Back comes back).
  Code().GoToLine(0);
  DoubleClickRow(view, 1);
  EXPECT_EQ(CaretAddress(), 0x5E);
  Action(window, "back").trigger();
  EXPECT_EQ(CaretAddress(), 0x0000) << "the place of the top";

  Action(window, "reload").trigger();
  WaitLoaded(window);
  EXPECT_EQ(Column(view, 0), (QStringList{"$004C", "$005E"}));
  Load(window, DataFile("small.hex"));
  EXPECT_EQ(view.model()->rowCount(), 0);
  EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors[0].toStdString();
}

// Find all lists every place in the view shown with its address, line and
// text; F3 and Shift+F3 walk them while the find bar asks for the same; a
// double click shows one.
TEST_F(DocksTest, FindAllListsThePlacesAndF3WalksThem) {
  QTreeView& view = View("foundView");
  FindAll("movwf");
  EXPECT_TRUE(Part<QDockWidget>(window, "foundDock").isVisible());
  // blink.hex's MOVWFs in the annotated source, each once, in order.
  const QStringList addresses = Column(view, 0);
  EXPECT_EQ(addresses, (QStringList{"$0044", "$0060", "$0070", "$0074", "$0078", "$0084"}));
  EXPECT_EQ(Title("foundTitle"), "6 places of \"movwf\" in the annotated code");
  EXPECT_EQ(Column(view, 2)[0], "movwf TRISB, ACCESS");
  // F3 walks them from the first, round to the first again.
  std::vector<std::int64_t> walked;
  for (int i = 0; i < 7; ++i) {
    QTest::keyClick(&window, Qt::Key_F3);
    walked.push_back(CaretAddress());
    EXPECT_EQ(Code().SelectedText(), "movwf");
  }
  EXPECT_EQ(walked, (std::vector<std::int64_t>{0x44, 0x60, 0x70, 0x74, 0x78, 0x84, 0x44}));
  QTest::keyClick(&window, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(CaretAddress(), 0x84);
  // A double click on one.
  DoubleClickRow(view, 2);
  EXPECT_EQ(CaretAddress(), 0x70);

  // Another text: F3 finds it as before until Find all lists it.
  Part<QLineEdit>(window, "findText").setText("tblrd");
  Code().GoToLine(0);
  QTest::keyClick(&window, Qt::Key_F3);
  EXPECT_EQ(CaretAddress(), 0x7E);
  EXPECT_EQ(view.model()->rowCount(), 6) << "the list is the last Find all's";

  // A regular expression, and bytes (found in the image, shown where a line
  // holds them).
  FindAll("bra\\s+L_0000[46]", true);
  EXPECT_EQ(Column(view, 0), (QStringList{"$005C", "$0066", "$006A"}));
  FindAll("8A 70", false, true);  // BTG LATB, 0
  EXPECT_EQ(Column(view, 0), QStringList{"$004C"});
  EXPECT_TRUE(Title("foundTitle").startsWith("1 place of the bytes 8A 70")) << Title("foundTitle").toStdString();
  QTest::keyClick(&window, Qt::Key_F3);
  EXPECT_EQ(CaretAddress(), 0x4C);
  // In the listing, the listing's lines.
  ShowListing(window);
  FindAll("MOVWF");
  EXPECT_TRUE(Title("foundTitle").endsWith("in the listing")) << Title("foundTitle").toStdString();
  EXPECT_EQ(Column(view, 2)[0], "MOVWF TRISB, 0");
}

// File > Export writes the project's names as a label file and the analysis
// as JSON; File > Import takes a label file's names as one command that
// Undo takes back. A label file it cannot read changes nothing and says
// where.
TEST_F(DocksTest, LabelFilesInAndOutAndTheAnalysisAsJson) {
  const fs::path in = Cwd() / "names.ulist";
  std::ofstream(in) << "; names from elsewhere\n[CODE]\nloop = 0x00004C\nwait = 0x00005E\n[DATA]\ncounter = 0x020\n";
  dialogs.fileAnswers.push_back(QString::fromStdString(in.string()));
  Action(window, "importUlist").trigger();
  ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors[0].toStdString();
  const Project& project = window.document().Core().project();
  ASSERT_NE(project.NameAt(NameKind::kCode, 0x5E), nullptr);
  EXPECT_EQ(*project.NameAt(NameKind::kRegister, 0x020), "counter");
  const QString source = Code().toPlainText();
  EXPECT_TRUE(source.contains("\trcall\twait")) << "shown at once";
  EXPECT_TRUE(source.contains("\tincf\tcounter, F, ACCESS"));
  EXPECT_TRUE(window.isWindowModified());
  Action(window, "undo").trigger();
  EXPECT_TRUE(project.Names(NameKind::kCode).empty());
  EXPECT_FALSE(Code().toPlainText().contains("\trcall\twait"));
  Action(window, "redo").trigger();
  EXPECT_EQ(project.Names(NameKind::kCode).size(), 2u);

  // Out again: the names as the label file the core writes.
  const fs::path out = Cwd() / "out.ulist";
  dialogs.saveAnswers.push_back(QString::fromStdString(out.string()));
  Action(window, "exportUlist").trigger();
  std::string expected;
  for (const std::string_view line : FormatUlist(project, &window.document().Image())) (expected += line) += '\n';
  EXPECT_EQ(ReadBytes(out), expected);
  EXPECT_NE(expected.find("wait = 0x00005E"), std::string::npos);

  // The analysis as JSON: what the session writes.
  const fs::path json = Cwd() / "blink.json";
  dialogs.saveAnswers.push_back(QString::fromStdString(json.string()));
  Action(window, "exportJson").trigger();
  std::string written;
  WriteJson(window.document().Core(), "blink.hex", [&](const TextLines& block) {
    for (const std::string_view line : block) (written += line) += '\n';
  });
  EXPECT_EQ(ReadBytes(json), written);
  EXPECT_NE(written.find("\"wait\""), std::string::npos) << "with the reader's names";

  // A faulty label file: said where, nothing changes.
  std::ofstream(in, std::ios::trunc) << "[CODE]\nmovlw = 0x000040\n";
  dialogs.fileAnswers.push_back(QString::fromStdString(in.string()));
  const Project before = project;
  Action(window, "importUlist").trigger();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].startsWith(QString::fromStdString(in.string()) + ":2: "))
      << dialogs.errors[0].toStdString();
  EXPECT_EQ(project, before);
}

}  // namespace
}  // namespace tolvane::gui::test
