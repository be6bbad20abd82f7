// The call graph from the routines' lists of calls: callees from each
// routine's own list, callers from all of them turned round.
#include "output/graph/call_graph.h"

#include <algorithm>

namespace tolvane {

namespace {

class CallGraphBuilder {
 public:
  explicit CallGraphBuilder(const Analysis& analysis) : analysis_(analysis), routines_(analysis.Routines()) {
    callees_.resize(routines_.size());
    callers_.resize(routines_.size());
    for (std::size_t k = 0; k < routines_.size(); ++k)
      for (const std::uint32_t entry : routines_[k].calls)
        if (const auto callee = IndexOf(entry)) {
          callees_[k].push_back(*callee);
          callers_[*callee].push_back(k);
        }
    // callers_ came in caller order, so each list is ascending already.
  }

  CallGraph Build(const CallGraphOptions& options) {
    taken_.assign(routines_.size(), false);
    limit_ = options.maxNodes == 0 ? routines_.size() : options.maxNodes;
    if (options.centre) {
      const auto centre = IndexOf(*options.centre);
      if (!centre) return {};
      TakeAround(*centre, options.callerDepth, options.calleeDepth);
    } else {
      TakeWhole();
    }
    return Make(options.centre);
  }

 private:
  std::optional<std::size_t> IndexOf(std::uint32_t entry) const {
    const Routine* r = analysis_.RoutineAt(entry);
    if (!r) return std::nullopt;
    return static_cast<std::size_t>(r - routines_.data());
  }

  bool Take(std::size_t k) {
    if (taken_[k] || order_.size() >= limit_) return false;
    taken_[k] = true;
    order_.push_back(k);
    return true;
  }

  // One level further along `links` from the routines of `frontier`.
  void Widen(std::vector<std::size_t>& frontier, const std::vector<std::vector<std::size_t>>& links) {
    std::vector<std::size_t> next;
    for (const std::size_t k : frontier)
      for (const std::size_t to : links[k])
        if (Take(to)) next.push_back(to);
    frontier.swap(next);
  }

  void TakeAround(std::size_t centre, unsigned callerDepth, unsigned calleeDepth) {
    Take(centre);
    std::vector<std::size_t> down{centre}, up{centre};
    for (unsigned d = 1; d <= std::max(callerDepth, calleeDepth); ++d) {
      if (d <= calleeDepth) Widen(down, callees_);
      if (d <= callerDepth) Widen(up, callers_);
    }
  }

  // Every routine; within a bound, down from those nothing calls, then the
  // rest (cycles nothing outside them calls) by address.
  void TakeWhole() {
    std::vector<std::size_t> frontier;
    for (std::size_t k = 0; k < routines_.size(); ++k)
      if (callers_[k].empty() && Take(k)) frontier.push_back(k);
    while (!frontier.empty()) Widen(frontier, callees_);
    for (std::size_t k = 0; k < routines_.size(); ++k) Take(k);
  }

  CallGraph Make(std::optional<std::uint32_t> centre) const {
    CallGraph graph;
    std::vector<std::size_t> node(routines_.size(), 0);
    std::vector<std::size_t> sorted = order_;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::uint32_t> entries = analysis_.Entries();
    std::sort(entries.begin(), entries.end());
    for (const std::size_t k : sorted) {
      const Routine& r = routines_[k];
      CallGraphNode n;
      n.entry = r.entry;
      n.vector = r.vector;
      n.readerEntry = !r.vector && std::binary_search(entries.begin(), entries.end(), r.entry);
      n.centre = centre && *centre == r.entry;
      for (const std::size_t c : callers_[k]) n.hiddenCallers += !taken_[c];
      for (const std::size_t c : callees_[k]) n.hiddenCallees += !taken_[c];
      node[k] = graph.nodes.size();
      graph.nodes.push_back(n);
    }
    for (const std::size_t k : sorted)
      for (const std::size_t c : callees_[k])
        if (taken_[c]) graph.edges.push_back({node[k], node[c]});
    return graph;
  }

  const Analysis& analysis_;
  const std::vector<Routine>& routines_;
  std::vector<std::vector<std::size_t>> callees_, callers_;  // by routine, ascending
  std::vector<bool> taken_;
  std::vector<std::size_t> order_;  // the routines taken, in the order taken
  std::size_t limit_ = 0;
};

}  // namespace

std::optional<std::size_t> CallGraph::NodeOf(std::uint32_t entry) const {
  const auto it = std::lower_bound(nodes.begin(), nodes.end(), entry,
                                   [](const CallGraphNode& n, std::uint32_t e) { return n.entry < e; });
  if (it == nodes.end() || it->entry != entry) return std::nullopt;
  return static_cast<std::size_t>(it - nodes.begin());
}

CallGraph BuildCallGraph(const Analysis& analysis, const CallGraphOptions& options) {
  return CallGraphBuilder(analysis).Build(options);
}

}  // namespace tolvane
