#include "output/graph/dot_writer.h"

#include <cstdint>
#include <cstdio>

#include "text/convert.h"

namespace tolvane {

namespace {

// The length of the UTF-8 sequence at s[i], or 0 where none starts there
// (overlong forms, surrogates and code points past U+10FFFF are none).
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned c = byte(i);
  std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (c >= 0xF5 || n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  if (c == 0xE0 && byte(i + 1) < 0xA0) return 0;   // overlong
  if (c == 0xED && byte(i + 1) >= 0xA0) return 0;  // a surrogate
  if (c == 0xF0 && byte(i + 1) < 0x90) return 0;   // overlong
  if (c == 0xF4 && byte(i + 1) >= 0x90) return 0;  // past U+10FFFF
  return n;
}

std::string Hex6(std::uint32_t v) {
  std::string s;
  AppendHex(s, v, 6);
  return s;
}

void Line(std::string& out, std::string_view text) {
  out += text;
  out += '\n';
}

const char* EdgeStyle(FlowEdgeKind kind) {
  switch (kind) {
    case FlowEdgeKind::kFallThrough: return "color=\"black\"";
    case FlowEdgeKind::kJump: return "color=\"blue\"";
    case FlowEdgeKind::kBranchTaken: return "color=\"darkgreen\"";
    case FlowEdgeKind::kBranchNotTaken: return "color=\"red\"";
    case FlowEdgeKind::kSkipTaken: return "color=\"darkgreen\", style=\"dashed\"";
    case FlowEdgeKind::kSkipNotTaken: return "color=\"red\", style=\"dashed\"";
    case FlowEdgeKind::kCase: return "color=\"purple\"";
  }
  return "";
}

std::string BlockNode(const FlowBlock& b) { return "b_" + Hex6(b.start); }
std::string ExitNode(const FlowExit& e) { return "x_" + Hex6(e.address); }

}  // namespace

std::string DotLabel(std::string_view text) {
  std::string out = "\"";
  bool lineOpen = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    lineOpen = true;
    if (c == '\n') {
      out += "\\l";
      lineOpen = false;
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '&') {
      out += "&amp;";
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\\\x%02X", c);
      out += buf;
    } else if (c >= 0x80) {
      const std::size_t n = Utf8Length(text, i);
      out += n == 0 ? std::string_view("\xEF\xBF\xBD") : text.substr(i, n);
      i += n == 0 ? 1 : n;
      continue;
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  if (lineOpen) out += "\\l";
  out += '"';
  return out;
}

std::string FlowGraphDot(const FlowGraph& graph, const GraphText& text) {
  std::string out;
  Line(out, "digraph cfg {");
  Line(out, "  graph [label=" + DotLabel("control flow of " + AddressName(graph.routine, text)) +
                ", labelloc=\"t\", fontname=\"monospace\"];");
  Line(out, "  node [shape=\"box\", fontname=\"monospace\", fontsize=\"10\"];");
  Line(out, "  edge [fontname=\"monospace\", fontsize=\"9\"];");
  for (std::size_t i = 0; i < graph.blocks.size(); ++i) {
    const FlowBlock& b = graph.blocks[i];
    std::string label;
    for (const std::string& line : FlowBlockShown(graph, i, text)) label += line + '\n';
    std::string attrs = "label=" + DotLabel(label);
    if (b.entry) attrs += ", style=\"bold\", entry=\"true\"";
    if (b.returns) attrs += ", peripheries=\"2\", returns=\"true\"";
    if (b.stops) attrs += ", color=\"red\", stops=\"true\"";
    Line(out, "  " + BlockNode(b) + " [" + attrs + "];");
  }
  for (const FlowExit& e : graph.exits) {
    static constexpr const char* kKinds[] = {"routine", "code", "not code"};
    Line(out, "  " + ExitNode(e) + " [shape=\"ellipse\", label=" + DotLabel(ExpandTabs(AddressName(e.address, text))) +
                  ", exit=\"" + kKinds[static_cast<int>(e.kind)] + "\"];");
  }
  for (const FlowEdge& e : graph.edges) {
    std::string attrs = std::string("kind=\"") + FlowEdgeKindName(e.kind) + "\", " + EdgeStyle(e.kind);
    if (e.kind == FlowEdgeKind::kCase) attrs += ", label=\"" + std::to_string(e.caseIndex) + "\"";
    if (e.kind == FlowEdgeKind::kFallThrough || e.kind == FlowEdgeKind::kBranchNotTaken ||
        e.kind == FlowEdgeKind::kSkipNotTaken)
      attrs += ", weight=\"4\"";
    const std::string to = e.toExit ? ExitNode(graph.exits[e.to]) : BlockNode(graph.blocks[e.to]);
    Line(out, "  " + BlockNode(graph.blocks[e.from]) + " -> " + to + " [" + attrs + "];");
  }
  Line(out, "}");
  return out;
}

std::string CallGraphDot(const CallGraph& graph, const GraphText& text) {
  std::string out;
  Line(out, "digraph calls {");
  Line(out, "  node [shape=\"box\", fontname=\"monospace\", fontsize=\"10\"];");
  const auto node = [&](std::size_t k) { return "r_" + Hex6(graph.nodes[k].entry); };
  for (std::size_t k = 0; k < graph.nodes.size(); ++k) {
    const CallGraphNode& n = graph.nodes[k];
    std::string label;
    for (const std::string& line : CallNodeShown(graph, k, text)) label += line + '\n';
    std::string attrs = "label=" + DotLabel(label);
    std::string style;
    if (n.vector) style += "bold";
    if (n.readerEntry) style += style.empty() ? "dashed" : ",dashed";
    if (n.centre) style += style.empty() ? "filled" : ",filled";
    if (!style.empty()) attrs += ", style=\"" + style + "\"";
    if (n.centre) attrs += ", fillcolor=\"lightyellow\", centre=\"true\"";
    if (n.vector) attrs += ", vector=\"true\"";
    if (n.readerEntry) attrs += ", entry=\"true\"";
    Line(out, "  " + node(k) + " [" + attrs + "];");
  }
  for (const CallGraphEdge& e : graph.edges) Line(out, "  " + node(e.caller) + " -> " + node(e.callee) + ";");
  Line(out, "}");
  return out;
}

}  // namespace tolvane
