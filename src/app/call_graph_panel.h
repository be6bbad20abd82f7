#pragma once
// The call graph around the routine at the code view's caret: its callers
// and their callers up to a depth, its callees and theirs down to another
// (both chosen above the graph), each routine a box with its name, the
// vectors bold, the entries the reader gave dashed, the routine at the
// caret filled; a box says how many callers and callees it has beyond the
// graph. A click or double click on a routine goes to it in the code view,
// and the graph follows to be centred on it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "graph_panel.h"
#include "output/graph/call_graph.h"

class QSpinBox;

namespace tolvane::gui {

class CallGraphPanel : public GraphPanel {
  Q_OBJECT

 public:
  static const Placement kPlacement;
  // At most so many routines are drawn, the nearest first: Graphviz lays
  // them out within the window's time budget.
  static constexpr std::size_t kMaxNodes = 250;

  CallGraphPanel(const Document& document, const DockHost& host, QWidget* parent = nullptr);

  void CaretMoved(const CaretPlace& place, bool again) override;
  // The graph drawn, or being laid out; nothing when the caret is in no
  // routine.
  const std::optional<CallGraph>& Graph() const { return graph_; }
  // How deep the graph reaches: calls up to the callers, calls down to the
  // callees.
  void SetDepths(unsigned callers, unsigned callees);
  CallGraphOptions Options() const;

  // What the view draws of a graph: a node a routine (its name, then what
  // the graph leaves out of it), each line going to the routine's entry; an
  // edge a caller's calls of a callee.
  static GraphPicture PictureOf(const CallGraph& graph, const GraphText& text);

 protected:
  void Cleared() override;
  void AnalysisChanged() override { graph_.reset(); }
  void Refresh() override { Make(true); }
  std::string DotText() const override;
  QString ExportName() const override;

 private:
  void Make(bool again);

  QSpinBox* callers_;
  QSpinBox* callees_;
  std::optional<std::uint32_t> caret_;
  std::optional<CallGraph> graph_;
  std::optional<std::uint32_t> centre_;  // the routine of the graph shown
};

}  // namespace tolvane::gui
