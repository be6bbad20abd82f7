#pragma once
// The graphs as DOT text, the output of `--dot`: "calls", the call graph of
// every routine, or "cfg:ADDRESS", the control-flow graph of the routine that
// holds ADDRESS (0x1234, $1234, or the name of a label: the analysis's, such
// as R_001234, or the reader's). The nodes show the source's lines and names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

class Session;

struct DotRequest {
  enum class Graph : std::uint8_t { kCalls, kFlow };
  Graph graph = Graph::kCalls;
  // Of a control-flow graph: the address, or the label name, it was asked at.
  std::optional<std::uint32_t> address;
  std::string label;
};

// Nothing, with the reason in `problem`, for a value that is no request (the
// command line's usage error).
std::optional<DotRequest> ParseDotRequest(std::string_view value, std::string* problem = nullptr);

// What the HEX file's name gets for the file a graph is saved to:
// ".calls.dot", ".cfg-001234.dot" for an address (six hex digits at least,
// however it was written), ".cfg-NAME.dot" for a label.
std::string DotSaveSuffix(const DotRequest& request);

// The graph's DOT text, one line a string (no line ends). The session must be
// analysed. Throws InputError when no label has the name asked for, no
// routine holds the address, or the graph is larger than Graphviz's dot lays
// out in reasonable time (the window's bound, LayoutLimits).
std::vector<std::string> DotLines(const Session& session, const DotRequest& request, const std::string& fileName);

}  // namespace tolvane
