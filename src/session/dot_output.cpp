#include "session/dot_output.h"

#include <cctype>
#include <cstdio>

#include "names/labels.h"
#include "output/graph/call_graph.h"
#include "output/graph/dot_writer.h"
#include "output/graph/flow_graph.h"
#include "output/graph/graph_text.h"
#include "output/graph/layout/graph_layout.h"
#include "session/outputs.h"
#include "session/session.h"
#include "text/convert.h"
#include "text/errors.h"

namespace tolvane {

namespace {

constexpr std::string_view kCalls = "calls";
constexpr std::string_view kFlow = "cfg:";

// gpasm's characters of a label: a letter, '_', '.' or '?' first, then
// those and digits.
bool IsLabelName(std::string_view s) {
  if (s.empty()) return false;
  const auto first = [](unsigned char c) { return std::isalpha(c) || c == '_' || c == '.' || c == '?'; };
  if (!first(static_cast<unsigned char>(s[0]))) return false;
  for (const char c : s)
    if (!first(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// "0x1234" or "$1234": one to eight hex digits.
std::optional<std::uint32_t> HexAddress(std::string_view s) {
  if (s.starts_with("0x") || s.starts_with("0X"))
    s.remove_prefix(2);
  else if (s.starts_with("$"))
    s.remove_prefix(1);
  else
    return std::nullopt;
  if (s.empty() || s.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                                        ? c - '0'
                                                        : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
  }
  return value;
}

std::string Hex6(std::uint32_t address) {
  std::string s;
  AppendHex(s, address, 6);
  return s;
}

// The address a label name stands for: the reader's name or the analysis's.
std::uint32_t LabelAddress(const Labels& labels, const std::string& name) {
  for (const Label& label : labels.All())
    if (labels.Name(label) == name) return label.address;
  throw InputError("--dot cfg:" + name + ": no label has this name");
}

void CheckSize(std::size_t nodes, std::size_t edges, const char* what, const char* nodeWord, const char* edgeWord) {
  const LayoutLimits limits;
  if (nodes <= limits.maxNodes && edges <= limits.maxEdges) return;
  throw InputError(std::string(what) + " has " + std::to_string(nodes) + " " + nodeWord + " and " +
                   std::to_string(edges) + " " + edgeWord + ", more than Graphviz's dot lays out in reasonable time (" +
                   std::to_string(limits.maxNodes) + " " + nodeWord + ", " + std::to_string(limits.maxEdges) + " " +
                   edgeWord + ")");
}

// The DOT text cut at its line ends.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> CallsDot(const Session& session) {
  const CallGraph graph = BuildCallGraph(session.analysis(), {});
  CheckSize(graph.nodes.size(), graph.edges.size(), "the call graph", "routines", "calls");
  const Labels labels = CollectLabels(session);
  GraphText text;
  text.name = [&labels](std::uint32_t address) {
    const Label* label = labels.At(address);
    return label ? labels.Name(*label) : std::string();
  };
  return LinesOf(CallGraphDot(graph, text));
}

std::vector<std::string> FlowDot(const Session& session, const DotRequest& request, const std::string& fileName) {
  // The labels the source is written with name the lines and the blocks.
  Labels labels = CollectLabels(session);
  const std::uint32_t address = request.address ? *request.address : LabelAddress(labels, request.label);
  const std::string asked = request.address ? "0x" + Hex6(address) : request.label;
  const DecodeOptions decode{session.usedInstructionSet().extended};
  const auto graph = BuildFlowGraphAt(session.image(), session.analysis(), decode, address);
  if (!graph)
    throw InputError("--dot cfg:" + asked + ": no routine holds " +
                     (request.address ? std::string("this address") : "0x" + Hex6(address)));
  CheckSize(graph->blocks.size() + graph->exits.size(), graph->edges.size(),
            ("the control-flow graph of 0x" + Hex6(graph->routine)).c_str(), "blocks", "edges");
  std::vector<SourceLineRef> refs;
  TextLines lines = SourceLines(session, fileName, nullptr, &refs);
  const SourceGraphText source(std::move(lines), refs, std::move(labels));
  return LinesOf(FlowGraphDot(*graph, source.Text()));
}

}  // namespace

std::optional<DotRequest> ParseDotRequest(std::string_view value, std::string* problem) {
  const auto fail = [&](const std::string& why) -> std::optional<DotRequest> {
    if (problem) *problem = why;
    return std::nullopt;
  };
  if (value == kCalls) return DotRequest{};
  if (!value.starts_with(kFlow))
    return fail("'" + std::string(value) + "': write calls or cfg:ADDRESS (0x1234, $1234 or a label's name)");
  const std::string_view where = value.substr(kFlow.size());
  DotRequest request;
  request.graph = DotRequest::Graph::kFlow;
  if (const auto address = HexAddress(where)) {
    request.address = address;
  } else if (where.starts_with("0x") || where.starts_with("0X") || where.starts_with("$")) {
    return fail("'" + std::string(where) + "' is no address: write one to eight hex digits after 0x or $");
  } else if (IsLabelName(where)) {
    request.label = std::string(where);
  } else {
    return fail("'" + std::string(where) + "': write the address as 0x1234 or $1234, or a label's name");
  }
  return request;
}

std::string DotSaveSuffix(const DotRequest& request) {
  if (request.graph == DotRequest::Graph::kCalls) return ".calls.dot";
  return ".cfg-" + (request.address ? Hex6(*request.address) : request.label) + ".dot";
}

std::vector<std::string> DotLines(const Session& session, const DotRequest& request, const std::string& fileName) {
  return request.graph == DotRequest::Graph::kCalls ? CallsDot(session) : FlowDot(session, request, fileName);
}

}  // namespace tolvane
