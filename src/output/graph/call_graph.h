#pragma once
// The call graph: the analysis's routines and who calls whom, whole or
// around one routine (its callers and callees to a chosen depth).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/analysis.h"

namespace tolvane {

struct CallGraphNode {
  std::uint32_t entry = 0;   // the routine's
  bool vector = false;       // the reset or an interrupt vector
  bool readerEntry = false;  // an entry a reader gave (not reached by a call or a vector)
  bool centre = false;       // the routine the graph was asked around
  // Callers and callees the graph leaves out (beyond the depth or the node limit).
  std::size_t hiddenCallers = 0, hiddenCallees = 0;
};

struct CallGraphEdge {
  std::size_t caller = 0, callee = 0;  // nodes
};

struct CallGraph {
  std::vector<CallGraphNode> nodes;  // by entry
  std::vector<CallGraphEdge> edges;  // by caller, then callee; each pair once
  // The node of the routine at `entry`; nothing when it is not in the graph.
  std::optional<std::size_t> NodeOf(std::uint32_t entry) const;
};

struct CallGraphOptions {
  // The routine the graph is around; nothing: every routine.
  std::optional<std::uint32_t> centre;
  // Around a centre: how many calls up (callers) and down (callees) it reaches.
  unsigned callerDepth = 1;
  unsigned calleeDepth = 2;
  // At most this many routines (0: no bound): the nearest first, level by
  // level (callees before callers at one distance); of the whole graph, by
  // distance from the routines nothing calls.
  std::size_t maxNodes = 0;
};

// Empty when a centre is asked for that is no routine's entry.
CallGraph BuildCallGraph(const Analysis& analysis, const CallGraphOptions& options);

}  // namespace tolvane
