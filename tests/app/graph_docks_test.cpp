// The graph docks and the strings dock, driven as a reader would: through
// the Graphs menu's actions, Go to, clicks in the graph and Back/Forward.
// The control-flow graph of every routine of the repository's images shows
// exactly the analysis's blocks, exits and edges; a click goes to a line, a
// double click on a call opens the callee's graph; the call graph is the
// analysis's around the caret's routine to the depths chosen; the graphs
// export as SVG, PNG and DOT; the strings dock finds the USB string
// descriptors of an assembled image and marks one as text, undoably.
#include <QDockWidget>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeView>
#include <QtTest/QTest>
#include <algorithm>
#include <filesystem>

#include "app_test_support.h"
#include "call_graph_panel.h"
#include "flow_graph_panel.h"
#include "output/graph/call_graph.h"
#include "output/graph/flow_graph.h"
#include "strings_panel.h"

namespace tolvane::gui::test {
namespace {

namespace fs = std::filesystem;

// Waits until the panel has drawn what it was last asked for.
void WaitDrawn(const GraphPanel& panel) {
  QTRY_VERIFY_WITH_TIMEOUT(!panel.Laying(), 20000);
  Settle();
}

class GraphDocksTest : public BlinkTest {
 protected:
  FlowGraphPanel& Flow() { return Part<FlowGraphPanel>(window, "flowGraph"); }
  CallGraphPanel& Calls() { return Part<CallGraphPanel>(window, "callGraph"); }
  std::int64_t CaretAddress() {
    const LineView& code = Listing(window).isVisible() ? Listing(window) : Part<LineView>(window, "sourcePane");
    return code.InfoOf(code.Caret().line).address;
  }
  // Clicks (or double-clicks) the line of `address` in a graph.
  void ClickLine(GraphView& view, std::int64_t address, bool twice) {
    const auto where = view.LineOf(address);
    ASSERT_TRUE(where) << "no line of the graph goes to " << address;
    view.RevealLine(where->first, where->second);
    const QPoint at = view.LinePoint(where->first, where->second);
    ASSERT_TRUE(view.viewport()->rect().contains(at));
    if (twice)
      QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
    else
      QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    Settle();
  }
};

// The nodes a graph should show, as the addresses of their lines, and its
// edges as pairs of nodes, both in the layout's order: blocks, then exits.
struct Expected {
  std::vector<std::vector<std::int64_t>> nodes;
  std::vector<std::pair<std::size_t, std::size_t>> edges;
};

Expected ExpectedOf(const FlowGraph& graph) {
  Expected e;
  for (const FlowBlock& b : graph.blocks) e.nodes.emplace_back(b.instructions.begin(), b.instructions.end());
  for (const FlowExit& x : graph.exits) e.nodes.push_back({x.address});
  for (const FlowEdge& edge : graph.edges)
    e.edges.emplace_back(edge.from, edge.toExit ? graph.blocks.size() + edge.to : edge.to);
  std::sort(e.edges.begin(), e.edges.end());
  return e;
}

// What the view drew, in the same terms: each box's lines that go to an
// instruction (not its name line), each arrow's two boxes.
Expected DrawnOf(const GraphView& view) {
  Expected d;
  for (const GraphView::DrawnNode& node : view.DrawnNodes()) {
    EXPECT_EQ(node.node, d.nodes.size()) << "one box a node, in order";
    std::vector<std::int64_t> addresses;
    for (const GraphPicture::Line& line : view.Picture().nodes[node.node].lines)
      if (!line.heading) addresses.push_back(line.address);
    EXPECT_FALSE(node.box.isEmpty());
    d.nodes.push_back(std::move(addresses));
  }
  d.edges = view.DrawnEdges();
  return d;
}

// The images of the repository: the real firmware kept for the tests, the
// examples as this build assembled them, the extended-set source's image.
std::vector<fs::path> RepositoryImages() {
  std::vector<fs::path> images;
  for (const fs::path& dir : {fs::path(TOLVANE_SOURCE_DIR) / "tests/data/corpus", fs::path(TOLVANE_EXAMPLES_BUILT),
                              fs::path(TOLVANE_SOURCE_DIR) / "tests/data/source"})
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().extension() == ".hex") images.push_back(entry.path());
  std::sort(images.begin(), images.end());
  return images;
}

TEST_F(GraphDocksTest, FlowGraphOfEveryRoutineShowsTheAnalysisBlocksAndEdges) {
  Action(window, "openFlowGraph").trigger();
  ASSERT_TRUE(Part<QDockWidget>(window, "flowGraphDock").isVisible());
  const std::vector<fs::path> images = RepositoryImages();
  ASSERT_GE(images.size(), 10u);
  std::size_t routines = 0;
  for (const fs::path& image : images) {
    SCOPED_TRACE(image.filename().string());
    Load(window, QString::fromStdString(image.string()));
    ASSERT_TRUE(window.document().Core().analyzed());
    const Document& doc = window.document();
    for (const Routine& routine : doc.Analysis().Routines()) {
      SCOPED_TRACE(AddressText(routine.entry).toStdString());
      GoTo(AddressText(routine.entry));
      WaitDrawn(Flow());
      ASSERT_TRUE(Flow().Graph());
      EXPECT_EQ(Flow().Graph()->routine, routine.entry);
      const FlowGraph graph = BuildFlowGraph(doc.Image(), doc.Analysis(), doc.Decode(), routine);
      const Expected expected = ExpectedOf(graph);
      const Expected drawn = DrawnOf(Flow().View());
      EXPECT_EQ(drawn.nodes, expected.nodes);
      EXPECT_EQ(drawn.edges, expected.edges);
      ++routines;
    }
  }
  EXPECT_GT(routines, 150u) << "every routine of the images, the examples' and the firmware's";
}

// A click on a line goes there in the code view (a step of the history); a
// double click on a call opens the callee's graph; Back and Forward lead
// through the places and the graphs; the dock makes nothing while hidden.
TEST_F(GraphDocksTest, ClickGoesToTheLineDoubleClickOpensTheCallee) {
  GoTo("0x4C");
  EXPECT_FALSE(Flow().Graph()) << "a hidden dock makes no graph";
  Action(window, "openFlowGraph").trigger();
  WaitDrawn(Flow());
  ASSERT_TRUE(Flow().Graph());
  EXPECT_EQ(Flow().Graph()->routine, 0x0u) << "blink's main loop belongs to the reset vector's routine";
  EXPECT_EQ(Flow().View().Current(), (std::pair<int, int>{2, 1})) << "the caret's line marked: BTG in its block";
  EXPECT_NE(Flow().Title().indexOf("RESET_VECTOR"), -1) << Flow().Title().toStdString();

  ClickLine(Flow().View(), 0x50, false);
  EXPECT_EQ(CaretAddress(), 0x50);
  // A double click is a click, then a double click.
  ClickLine(Flow().View(), 0x4E, false);  // RCALL R_00005E
  EXPECT_EQ(CaretAddress(), 0x4E);
  ClickLine(Flow().View(), 0x4E, true);
  WaitDrawn(Flow());
  EXPECT_EQ(CaretAddress(), 0x5E);
  ASSERT_TRUE(Flow().Graph());
  EXPECT_EQ(Flow().Graph()->routine, 0x5Eu);

  Action(window, "back").trigger();
  WaitDrawn(Flow());
  EXPECT_EQ(CaretAddress(), 0x4E);
  EXPECT_EQ(Flow().Graph()->routine, 0x0u);
  Action(window, "back").trigger();
  WaitDrawn(Flow());
  EXPECT_EQ(CaretAddress(), 0x50);
  Action(window, "forward").trigger();
  Action(window, "forward").trigger();
  WaitDrawn(Flow());
  EXPECT_EQ(CaretAddress(), 0x5E);
  EXPECT_EQ(Flow().Graph()->routine, 0x5Eu);

  // Data at the caret keeps the graph shown, with no line marked.
  GoTo("0x200");
  WaitDrawn(Flow());
  EXPECT_EQ(Flow().Graph()->routine, 0x5Eu);
  EXPECT_EQ(Flow().View().Current(), (std::pair<int, int>{-1, -1}));
}

// The call graph around the caret's routine is the analysis's to the depths
// chosen, the vector bold and the centre filled; a click on a routine goes
// there and the graph follows.
TEST_F(GraphDocksTest, CallGraphAroundTheCaretsRoutine) {
  GoTo("0x5E");
  Action(window, "openCallGraph").trigger();
  WaitDrawn(Calls());
  ASSERT_TRUE(Calls().Graph());
  const auto check = [&](std::uint32_t centre) {
    CallGraphOptions options = Calls().Options();
    ASSERT_EQ(options.centre, centre);
    const CallGraph expected = BuildCallGraph(window.document().Analysis(), options);
    const GraphView& view = Calls().View();
    const auto nodes = view.DrawnNodes();
    ASSERT_EQ(nodes.size(), expected.nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const GraphPicture::Node& node = view.Picture().nodes[i];
      EXPECT_EQ(node.lines.front().address, expected.nodes[i].entry);
      EXPECT_EQ((node.style & GraphPicture::kBold) != 0, expected.nodes[i].vector);
      EXPECT_EQ((node.style & GraphPicture::kFilled) != 0, expected.nodes[i].centre);
    }
    std::vector<std::pair<std::size_t, std::size_t>> edges;
    for (const CallGraphEdge& e : expected.edges) edges.emplace_back(e.caller, e.callee);
    std::sort(edges.begin(), edges.end());
    EXPECT_EQ(view.DrawnEdges(), edges);
  };
  check(0x5E);
  ASSERT_EQ(Calls().Graph()->nodes.size(), 2u) << "R_00005E and the reset vector's routine that calls it";
  EXPECT_EQ(Calls().View().DrawnNodes()[0].lines.front(), "RESET_VECTOR");

  // No callers: the routine alone.
  Part<QSpinBox>(window, "callGraphCallers").setValue(0);
  WaitDrawn(Calls());
  check(0x5E);
  EXPECT_EQ(Calls().Graph()->nodes.size(), 1u);
  EXPECT_EQ(Calls().Graph()->nodes[0].hiddenCallers, 1u);
  EXPECT_EQ(Calls().View().Picture().nodes[0].lines.back().text, "+1 callers, +0 callees");

  Part<QSpinBox>(window, "callGraphCallers").setValue(1);
  WaitDrawn(Calls());
  ClickLine(Calls().View(), 0x0, false);
  WaitDrawn(Calls());
  EXPECT_EQ(CaretAddress(), 0x0);
  check(0x0);
  EXPECT_EQ(Calls().Graph()->nodes.size(), 3u) << "the reset vector's routine and both its callees";
}

// Export writes the graph shown as SVG, PNG and DOT, under the names the
// save dialog gave; the offered name is the file's, with the routine's.
TEST_F(GraphDocksTest, ExportsAsSvgPngAndDot) {
  GoTo("0x5E");
  Action(window, "openFlowGraph").trigger();
  WaitDrawn(Flow());
  const QList<QAction*> formats = Part<QToolButton>(window, "flowGraphExport").menu()->actions();
  ASSERT_EQ(formats.size(), 3);
  const fs::path dir = Cwd();
  for (int i = 0; i < 3; ++i)
    dialogs.saveAnswers.push_back(QString::fromStdString((dir / "graph").string()) + QString::number(i));
  for (QAction* format : formats) format->trigger();
  ASSERT_EQ(dialogs.saveStarts.size(), 3u);
  EXPECT_TRUE(dialogs.saveStarts[0].endsWith("blink.hex.cfg-00005E.svg")) << dialogs.saveStarts[0].toStdString();
  EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();

  const std::string svg = ReadBytes(dir / "graph0.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("R_00005E"), std::string::npos) << "its text as text";
  const QImage png(QString::fromStdString((dir / "graph1.png").string()));
  ASSERT_FALSE(png.isNull());
  EXPECT_GT(png.width(), 50);
  const std::string dot = ReadBytes(dir / "graph2.dot");
  EXPECT_TRUE(dot.starts_with("digraph cfg {\n")) << dot;
  EXPECT_EQ(dot.find('\r'), std::string::npos);
  EXPECT_NE(dot.find("b_00005E"), std::string::npos);

  // A file that cannot be written is said so, and nothing else happens.
  dialogs.saveAnswers.push_back(QString::fromStdString((dir / "no-such-folder" / "g.svg").string()));
  formats[0]->trigger();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].contains("could not be written")) << dialogs.errors[0].toStdString();
}

// The strings dock finds the USB string descriptors (UTF-16LE, one of them
// beyond ASCII) and the other texts of an assembled image, with the code
// that reads them; Mark as text makes one edit of the project, which Undo
// takes back.
TEST_F(GraphDocksTest, StringsDockFindsTheUsbDescriptorsAndMarksText) {
  Load(window, TOLVANE_APP_USB_STRINGS);
  Action(window, "showStrings").trigger();
  Settle();
  const auto& view = Part<QTreeView>(window, "stringsView");
  const QStringList kinds = Column(view, StringTableModel::kKind);
  const QStringList texts = Column(view, StringTableModel::kText);
  ASSERT_EQ(kinds.size(), texts.size());
  QStringList descriptors;
  for (int i = 0; i < kinds.size(); ++i)
    if (kinds[i] == "usb descriptor") descriptors << texts[i];
  EXPECT_EQ(descriptors, (QStringList{"Tolvane", QString::fromUtf8("PIC18 gr\xC3\xBCn"), "0042"}));
  EXPECT_TRUE(texts.contains("Hello, world\\r\\n"));
  const int product = static_cast<int>(texts.indexOf(QString::fromUtf8("PIC18 gr\xC3\xBCn")));
  EXPECT_TRUE(Column(view, StringTableModel::kReaders)[product].startsWith("$004C")) << "its TBLRD";

  // Enter on the row goes to the string, on its readers to the first.
  auto& tree = Part<QTreeView>(window, "stringsView");
  tree.setFocus();
  tree.setCurrentIndex(tree.model()->index(product, StringTableModel::kReaders));
  QTest::keyClick(&tree, Qt::Key_Return);
  Settle();
  EXPECT_EQ(CaretAddress(), 0x4C);

  const int menu = static_cast<int>(texts.indexOf("Menu"));
  ASSERT_GE(menu, 0);
  tree.setCurrentIndex(tree.model()->index(menu, 0));
  QTest::mouseClick(&Part<QPushButton>(window, "stringsMarkText"), Qt::LeftButton);
  Settle();
  const auto marked = [&] {
    const auto& ranges = window.document().Core().project().Ranges();
    return std::any_of(ranges.begin(), ranges.end(), [](const MarkedRange& r) {
      return r.mark == RangeMark::kText && r.start == 0x23E && r.end == 0x248;
    });
  };
  EXPECT_TRUE(marked()) << "the string's ten bytes, as words";
  const QStringList after = Column(view, StringTableModel::kMarked);
  EXPECT_EQ(after[static_cast<int>(Column(view, StringTableModel::kText).indexOf("Menu"))], "text");
  Action(window, "undo").trigger();
  Settle();
  EXPECT_FALSE(marked());
}

}  // namespace
}  // namespace tolvane::gui::test
