#pragma once
// The control-flow graph of the routine at the code view's caret: its basic
// blocks as boxes of their lines as the code view writes them (a label's
// name above), the entry block bold, the blocks that return with a double
// border, a block that stops the flow red, the places the flow leaves the
// routine for as ellipses, and an arrow for each way on (fall-through black,
// jumps blue, branches and skips taken green and not taken red, skips
// dashed, the cases of a computed jump purple with their number). The
// caret's line is marked. A click on a line goes there in the code view; a
// double click on a call goes to the callee, whose graph the panel then
// shows (Back and Forward go through the places as in the code view).
#include <cstdint>
#include <optional>
#include <string>

#include "graph_panel.h"
#include "output/graph/flow_graph.h"

namespace tolvane::gui {

class FlowGraphPanel : public GraphPanel {
  Q_OBJECT

 public:
  static const Placement kPlacement;
  FlowGraphPanel(const Document& document, const DockHost& host, QWidget* parent = nullptr);

  void CaretMoved(const CaretPlace& place, bool again) override;
  // The graph drawn, or being laid out; nothing when the caret is in no
  // routine.
  const std::optional<FlowGraph>& Graph() const { return graph_; }

  // What the view draws of a graph: its blocks, then its exits, as the
  // layout spec has them; a block's name line (heading) and its
  // instructions (the address in six hex digits, then the line), a call's
  // line opening the callee; its edges in order.
  static GraphPicture PictureOf(const FlowGraph& graph, const GraphText& text);

 protected:
  void Cleared() override;
  void AnalysisChanged() override { graph_.reset(); }
  void Refresh() override { Make(true); }
  std::string DotText() const override;
  QString ExportName() const override;

 private:
  // Shows the graph of the caret's routine; `again`: made anew even when it
  // is the one shown.
  void Make(bool again);

  std::optional<std::uint32_t> caret_;
  std::optional<FlowGraph> graph_;
};

}  // namespace tolvane::gui
