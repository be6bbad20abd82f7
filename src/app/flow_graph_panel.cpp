#include "flow_graph_panel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

#include "document.h"
#include "navigator.h"
#include "output/graph/dot_writer.h"

namespace tolvane::gui {

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Hex6(std::uint32_t address) { return QString("%1").arg(address, 6, 16, QLatin1Char('0')).toUpper(); }

// The colours of the DOT text's edges, and dashes for the skips.
GraphPicture::Edge EdgeOf(const FlowGraph& graph, const FlowEdge& e) {
  GraphPicture::Edge edge;
  edge.from = e.from;
  edge.to = e.toExit ? graph.blocks.size() + e.to : e.to;
  edge.kind = QCoreApplication::translate("FlowGraph", FlowEdgeKindName(e.kind));
  switch (e.kind) {
    case FlowEdgeKind::kFallThrough: edge.color = Qt::black; break;
    case FlowEdgeKind::kJump: edge.color = Qt::blue; break;
    case FlowEdgeKind::kBranchTaken: edge.color = Qt::darkGreen; break;
    case FlowEdgeKind::kBranchNotTaken: edge.color = Qt::red; break;
    case FlowEdgeKind::kSkipTaken:
      edge.color = Qt::darkGreen;
      edge.dashed = true;
      break;
    case FlowEdgeKind::kSkipNotTaken:
      edge.color = Qt::red;
      edge.dashed = true;
      break;
    case FlowEdgeKind::kCase:
      edge.color = QColor(0x80, 0x00, 0x80);
      edge.label = QString::number(e.caseIndex);
      break;
  }
  return edge;
}

}  // namespace

const DockPanel::Placement FlowGraphPanel::kPlacement{
    "flowGraphDock", "showFlowGraph", QT_TRANSLATE_NOOP("DockPanel", "Control flow"),
    QT_TRANSLATE_NOOP("DockPanel", "C&ontrol-flow graph"), Qt::RightDockWidgetArea};

FlowGraphPanel::FlowGraphPanel(const Document& document, const DockHost& host, QWidget* parent)
    : GraphPanel(document, host, parent, "flowGraph", tr("&Control-flow graph"),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)) {
  connect(&View(), &GraphView::LineClicked, this,
          [this](std::int64_t address) { emit AddressChosen(static_cast<std::uint32_t>(address)); });
  connect(&View(), &GraphView::LineOpened, this,
          [this](std::int64_t address) { emit AddressChosen(static_cast<std::uint32_t>(address)); });
}

GraphPicture FlowGraphPanel::PictureOf(const FlowGraph& graph, const GraphText& text) {
  GraphPicture picture;
  for (std::size_t b = 0; b < graph.blocks.size(); ++b) {
    const FlowBlock& block = graph.blocks[b];
    GraphPicture::Node node;
    for (const NodeLine& line : FlowBlockLines(graph, b, text)) {
      if (line.address < 0) {
        node.lines.push_back({FromUtf8(line.text), block.start, -1, true});
        continue;
      }
      const auto at = static_cast<std::uint32_t>(line.address);
      const auto call = std::lower_bound(graph.calls.begin(), graph.calls.end(), at,
                                         [](const FlowCall& c, std::uint32_t a) { return c.at < a; });
      const std::int64_t opens = call != graph.calls.end() && call->at == at ? std::int64_t{call->callee} : -1;
      node.lines.push_back({Hex6(at) + "  " + FromUtf8(ExpandTabs(line.text)), at, opens, false});
    }
    if (block.entry) node.style |= GraphPicture::kBold;
    if (block.returns) node.style |= GraphPicture::kDouble;
    if (block.stops) node.style |= GraphPicture::kAlarm;
    picture.nodes.push_back(std::move(node));
  }
  for (const FlowExit& exit : graph.exits) {
    GraphPicture::Node node;
    node.lines.push_back({FromUtf8(ExpandTabs(AddressName(exit.address, text))), exit.address, exit.address, false});
    node.style = GraphPicture::kEllipse | (exit.kind == FlowExit::Kind::kNotCode ? GraphPicture::kDashed : 0u);
    picture.nodes.push_back(std::move(node));
  }
  for (const FlowEdge& e : graph.edges) picture.edges.push_back(EdgeOf(graph, e));
  return picture;
}

void FlowGraphPanel::CaretMoved(const CaretPlace& place, bool again) {
  caret_ = place.address;
  Make(again);
}

void FlowGraphPanel::Cleared() {
  caret_.reset();
  graph_.reset();
  DrawMessage(tr("No file is open"));
}

void FlowGraphPanel::Make(bool again) {
  if (!MayDraw()) return;
  const Analysis& analysis = document().Analysis();
  const Routine* routine = caret_ && document().IsOpen() ? RoutineOwning(analysis, *caret_) : nullptr;
  if (!routine) {
    // The graph shown stays, with no line marked: the caret went to data or
    // a comment.
    SetCurrent(std::nullopt, false);
    if (!graph_) DrawMessage(tr("Put the caret on an instruction to see the control flow of its routine"));
    return;
  }
  SetCurrent(caret_, true);
  if (!again && graph_ && graph_->routine == routine->entry) return;
  graph_ = BuildFlowGraph(document().Image(), analysis, document().Decode(), *routine);
  GraphPicture picture = PictureOf(*graph_, Text());
  LayoutSpec spec = FlowGraphLayoutSpec(*graph_, [&](std::size_t i) { return View().NodeSize(picture.nodes[i]); });
  const QString title = tr("%1 (%2): %n block(s)", nullptr, static_cast<int>(graph_->blocks.size()))
                            .arg(FromUtf8(AddressName(graph_->routine, Text())), AddressText(graph_->routine)) +
                        tr(", %n edge(s)", nullptr, static_cast<int>(graph_->edges.size())) +
                        tr(", %n call(s)", nullptr, static_cast<int>(graph_->calls.size()));
  Draw(std::move(picture), std::move(spec), title, graph_->EntryBlock());
}

std::string FlowGraphPanel::DotText() const { return graph_ ? FlowGraphDot(*graph_, Text()) : std::string(); }

QString FlowGraphPanel::ExportName() const {
  const QString file = QFileInfo(document().FileName()).fileName();
  return (file.isEmpty() ? QString("graph") : file) + ".cfg-" + (graph_ ? Hex6(graph_->routine) : QString());
}

}  // namespace tolvane::gui
