#include "output/graph/graph_text.h"

#include <algorithm>

#include "names/labels.h"
#include "text/convert.h"

namespace tolvane {

std::string AddressName(std::uint32_t address, const GraphText& text) {
  std::string name = text.name ? text.name(address) : std::string();
  if (!name.empty()) return name;
  name = "0x";
  AppendHex(name, address, 6);
  return name;
}

std::vector<NodeLine> FlowBlockLines(const FlowGraph& graph, std::size_t block, const GraphText& text) {
  const FlowBlock& b = graph.blocks[block];
  std::vector<NodeLine> lines;
  lines.reserve(b.instructions.size() + 1);
  if (std::string name = text.name ? text.name(b.start) : std::string(); !name.empty())
    lines.push_back({-1, name + ":"});
  for (const std::uint32_t at : b.instructions) lines.push_back({at, text.line ? text.line(at) : std::string()});
  return lines;
}

std::string ExpandTabs(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (const char c : s) {
    if (c != '\t') {
      out += c;
      continue;
    }
    do out += ' ';
    while (out.size() % 8 != 0);
  }
  return out;
}

std::vector<std::string> FlowBlockShown(const FlowGraph& graph, std::size_t block, const GraphText& text) {
  std::vector<std::string> shown;
  for (const NodeLine& line : FlowBlockLines(graph, block, text)) {
    std::string s;
    if (line.address >= 0) {
      AppendHex(s, static_cast<std::uint32_t>(line.address), 6);
      s += "  ";
    }
    shown.push_back(ExpandTabs(s + line.text));
  }
  return shown;
}

std::vector<std::string> CallNodeShown(const CallGraph& graph, std::size_t node, const GraphText& text) {
  const CallGraphNode& n = graph.nodes[node];
  std::vector<std::string> shown{ExpandTabs(AddressName(n.entry, text))};
  if (n.hiddenCallers + n.hiddenCallees > 0)
    shown.push_back("+" + std::to_string(n.hiddenCallers) + " callers, +" + std::to_string(n.hiddenCallees) +
                    " callees");
  return shown;
}

SourceGraphText::SourceGraphText(const MemoryImage& image, const Analysis& analysis, const SourceOptions& options,
                                 const SourceDevice& device) {
  std::vector<SourceLineRef> refs;
  TextLines lines = BuildSource(image, analysis, options, device, nullptr, &refs);
  *this = SourceGraphText(std::move(lines), refs, Labels::Collect(image, analysis, options.decode, options.project));
}

SourceGraphText::SourceGraphText(TextLines lines, const std::vector<SourceLineRef>& refs, Labels labels)
    : lines_(std::move(lines)), labels_(std::move(labels)) {
  for (std::size_t row = 0; row < refs.size() && row < lines_.size(); ++row)
    // Code gpasm could not write back as an instruction stands as a dw line.
    if ((refs[row].kind == SourceLineKind::kInstruction || refs[row].kind == SourceLineKind::kData) &&
        refs[row].address >= 0)
      rows_.push_back({static_cast<std::uint32_t>(refs[row].address), row});
  std::sort(rows_.begin(), rows_.end());
}

std::string SourceGraphText::Line(std::uint32_t address) const {
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), std::pair<std::uint32_t, std::size_t>{address, 0});
  if (it == rows_.end() || it->first != address) return {};
  std::string_view line = lines_[it->second];
  while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
  return std::string(line);
}

std::string SourceGraphText::Name(std::uint32_t address) const {
  const Label* label = labels_.At(address);
  return label ? labels_.Name(*label) : std::string();
}

GraphText SourceGraphText::Text() const {
  return {[this](std::uint32_t a) { return Line(a); }, [this](std::uint32_t a) { return Name(a); }};
}

}  // namespace tolvane
