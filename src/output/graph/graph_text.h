#pragma once
// What the nodes of a graph show. The graphs hold addresses only; the text
// of an instruction's line and the name of an address come from whoever
// shows the graph (the window gives its code view's lines, the command line
// the source's), through GraphText.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "hex/memory_image.h"
#include "output/graph/call_graph.h"
#include "output/graph/flow_graph.h"
#include "output/source/source_printer.h"

namespace tolvane {

struct GraphText {
  // The line of the instruction at an address as the code view shows it (a
  // TAB may stand between mnemonic and operands); empty for none.
  std::function<std::string(std::uint32_t)> line;
  // The name of the label at an address; empty where no label stands.
  std::function<std::string(std::uint32_t)> name;
};

// One line of a node.
struct NodeLine {
  std::int64_t address = -1;  // the instruction's; -1 for the line that names the block
  std::string text;
};

// A block's lines: "NAME:" where a label stands at its start, then each
// instruction's line.
std::vector<NodeLine> FlowBlockLines(const FlowGraph& graph, std::size_t block, const GraphText& text);
// The name of an address, or 0x and six hex digits where it has none.
std::string AddressName(std::uint32_t address, const GraphText& text);

// The lines a node's box shows, TABs expanded to columns of eight: of a
// block the line naming it, then each instruction's address (six hex
// digits) and line; of an exit its name; of a routine its name, and the
// callers and callees the graph leaves out on a line of their own.
std::vector<std::string> FlowBlockShown(const FlowGraph& graph, std::size_t block, const GraphText& text);
std::vector<std::string> CallNodeShown(const CallGraph& graph, std::size_t node, const GraphText& text);
// Blanks for the TABs of `s`, up to the next column of eight.
std::string ExpandTabs(std::string_view s);

// The lines and names of the gpasm source (see source_printer.h): the text
// the command line shows in a graph. Holds the source it was made from.
class SourceGraphText {
 public:
  // Writes the source (BuildSource) and collects its labels.
  SourceGraphText(const MemoryImage& image, const Analysis& analysis, const SourceOptions& options,
                  const SourceDevice& device);
  // From a source already written: its lines, what each gives back, and the
  // labels it was written with (Labels::Collect with the source's project).
  SourceGraphText(TextLines lines, const std::vector<SourceLineRef>& refs, Labels labels);
  // The line at `address` without its leading TAB (an instruction's, or the
  // dw line of code gpasm would not give back as written); empty for none.
  std::string Line(std::uint32_t address) const;
  // The label's name at `address`; empty for none.
  std::string Name(std::uint32_t address) const;
  // Line and Name as a GraphText, valid while this lives where it is (not moved).
  GraphText Text() const;

 private:
  TextLines lines_;
  std::vector<std::pair<std::uint32_t, std::size_t>> rows_;  // an instruction's address and its row, by address
  Labels labels_;
};

}  // namespace tolvane
