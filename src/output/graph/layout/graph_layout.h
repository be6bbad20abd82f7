#pragma once
// The graphs laid out by Graphviz's `dot` (libgvc and libcgraph), as plain
// data a front end draws: node boxes, edge splines with their arrow tips,
// edge label places. One coordinate system for all of it: points (1/72
// inch), the origin at the top left of the graph's bounding box, y growing
// downwards (as in a QGraphicsScene).
//
// A library of its own beside the core: the window and the tests link it;
// the command line writes DOT text and needs no Graphviz.
//
// Graphviz keeps its state in globals and is not thread-safe: every layout
// is made under one lock. Its messages are caught, never printed; an error
// throws GraphLayoutError with them.
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/graph/call_graph.h"
#include "output/graph/flow_graph.h"
#include "output/graph/graph_text.h"

namespace tolvane {

struct GraphPoint {
  double x = 0, y = 0;
};

struct GraphSize {
  double width = 0, height = 0;  // points
};

struct LayoutEdgeSpec {
  std::size_t from = 0, to = 0;  // nodes
  // Shown beside the edge; its room is measured as in a fixed-pitch font,
  // 0.6 of labelFontSize a character and 1.2 of it high (Graphviz's own
  // measure would take the machine's fonts).
  std::string label;
  int weight = 1;  // the heavier, the straighter and shorter
};

struct LayoutSpec {
  // A node is a box of the size given: what it shows is the front end's to
  // draw inside it, in the font it measured the size with.
  std::vector<GraphSize> nodes;
  std::vector<LayoutEdgeSpec> edges;
  double labelFontSize = 9;  // points, of the edge labels
};

struct NodeBox {
  GraphPoint centre;
  GraphSize size;
};

struct EdgePath {
  // Cubic Bezier splines (one for each edge Graphviz draws): the start point,
  // then three points (two controls and an end) a piece; from the tail's box
  // to the head's.
  std::vector<std::vector<GraphPoint>> splines;
  // The tip of the arrow at the head: the last spline ends at the arrow's
  // base, the arrow runs from there to here.
  std::optional<GraphPoint> arrowTip;
  std::optional<GraphPoint> labelCentre;  // where the label's box is centred
  GraphSize labelSize;
};

struct GraphLayout {
  GraphSize size;                     // of the bounding box
  std::vector<NodeBox> nodes;         // one for each node of the spec, in its order
  std::vector<EdgePath> edges;        // one for each edge of the spec, in its order
  std::vector<std::string> warnings;  // Graphviz's, if any
};

// What `dot` is given at most: larger graphs take it minutes (20,000 routines:
// 45 s with its effort bounded, 5 min without), so they are refused at once.
struct LayoutLimits {
  std::size_t maxNodes = 2000;
  std::size_t maxEdges = 8000;
};

class GraphLayoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Lays the spec out top to bottom. Throws GraphLayoutError when the graph is
// beyond the limits, an edge names no node, or Graphviz fails.
GraphLayout LayOutGraph(const LayoutSpec& spec, const LayoutLimits& limits = {});

// The size of each node, by its index in the spec.
using NodeSizer = std::function<GraphSize(std::size_t node)>;

// The spec of a control-flow graph: its blocks, then its exits, as nodes;
// its edges in order (fall-throughs and ways not taken heavier, cases
// labelled with their number).
LayoutSpec FlowGraphLayoutSpec(const FlowGraph& graph, const NodeSizer& size);
// The spec of a call graph: its routines as nodes, its edges in order.
LayoutSpec CallGraphLayoutSpec(const CallGraph& graph, const NodeSizer& size);

// A fixed-pitch font's measures, for sizes made without the front end's font.
struct TextMetrics {
  double charWidth = 6.0;  // points
  double lineHeight = 12.0;
  double padding = 4.0;  // on each side
};
// The box lines of text take (TABs to columns of eight).
GraphSize TextBoxSize(const std::vector<std::string>& lines, const TextMetrics& metrics = {});
// Sizers that measure what FlowGraphDot and CallGraphDot show.
NodeSizer FlowGraphTextSizer(const FlowGraph& graph, const GraphText& text, const TextMetrics& metrics = {});
NodeSizer CallGraphTextSizer(const CallGraph& graph, const GraphText& text, const TextMetrics& metrics = {});

}  // namespace tolvane
