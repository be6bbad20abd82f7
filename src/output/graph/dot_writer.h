#pragma once
// The graphs as Graphviz DOT text, for `dot` and the tools that read it: LF
// line ends, node names made of the addresses only, and every text from
// outside (names, instruction lines with their comments) written as a quoted
// string whose characters can neither end it nor act as one of the label
// escapes Graphviz reads (\N, \G, \l ..., &amp; ...): a text shows as it is,
// with control characters as \xNN and bytes that are no UTF-8 as U+FFFD.
#include <string>
#include <string_view>

#include "output/graph/call_graph.h"
#include "output/graph/flow_graph.h"
#include "output/graph/graph_text.h"

namespace tolvane {

// The control-flow graph: a box a block (its address and lines, left
// aligned), an ellipse an exit, an edge a way on with its kind as its
// `kind` attribute ("fall-through", "branch taken" ..., see
// FlowEdgeKindName); the entry block drawn bold, blocks that return with a
// double border.
std::string FlowGraphDot(const FlowGraph& graph, const GraphText& text);

// The call graph: a box a routine (its name; the vectors bold, the centre
// filled, a reader's entries dashed; the callers and callees left out
// counted on a line of its own), an edge a caller's calls of a callee.
std::string CallGraphDot(const CallGraph& graph, const GraphText& text);

// `text` as a DOT quoted string (with its quotes) for a label that shows it
// as it is; each '\n' in `text` ends a line, left aligned.
std::string DotLabel(std::string_view text);

}  // namespace tolvane
