// The control-flow graph of a routine: its instructions from the routine's
// extent, its ways on from the analysis's references and, for falling
// through, from what each instruction lets the flow do next.
#include "output/graph/flow_graph.h"

#include <algorithm>
#include <map>

namespace tolvane {

namespace {

constexpr std::uint16_t kPclLow = 0xF9;  // PCL's access-bank address

// An instruction of the routine and what the flow does after it.
struct Step {
  std::uint32_t at = 0;
  std::uint32_t next = 0;  // the address after its words
  bool fallsOn = false;    // the flow may go on to `next`
  FlowEdgeKind fallKind = FlowEdgeKind::kFallThrough;
  bool returns = false;
  bool leader = false;     // starts a block
  bool continues = false;  // its block goes on with the next step
};

// The instruction at `a` as the analysis decoded it: its second word is the
// next word where the flow took that word as its operand (or as code of its
// own); where it did not, the word is not there or a reader made it data.
Instruction InstructionAt(const MemoryImage& image, const Analysis& analysis, const DecodeOptions& decode,
                          std::uint32_t a) {
  const auto word = [&](std::uint32_t w) -> std::optional<std::uint16_t> {
    const auto lo = image.At(w), hi = image.At(w + 1);
    if (!lo || !hi) return std::nullopt;
    return static_cast<std::uint16_t>(*lo | *hi << 8);
  };
  std::optional<std::uint16_t> next;
  const WordRole after = analysis.RoleAt(a + 2);
  if (after == WordRole::kOperand || after == WordRole::kCode) next = word(a + 2);
  return Decode(word(a).value_or(0xFFFF), next, decode);
}

bool IsComputedJump(const Instruction& insn) {
  if (insn.indexed || insn.a != 0 || insn.f != kPclLow) return false;
  return (insn.opcode == Opcode::kAddwf && insn.d == 1) || insn.opcode == Opcode::kMovwf;
}

// What the flow does after `insn`, apart from its references: whether it
// goes on to the next instruction, and how.
void TakeWayOn(const Instruction& insn, bool skips, Step& step) {
  step.returns = insn.opcode == Opcode::kReturn || insn.opcode == Opcode::kRetfie || insn.opcode == Opcode::kRetlw;
  const bool endsPath = step.returns || insn.opcode == Opcode::kReset || insn.opcode == Opcode::kGoto ||
                        insn.opcode == Opcode::kBra || IsComputedJump(insn);
  step.fallsOn = !endsPath && insn.fault != DecodeFault::kUndefined && insn.fault != DecodeFault::kSecondWordMissing;
  if (skips)
    step.fallKind = FlowEdgeKind::kSkipNotTaken;
  else if (insn.form == OperandForm::kRelative8)  // BC, BN, BNC, BNN, BNOV, BNZ, BOV, BZ
    step.fallKind = FlowEdgeKind::kBranchNotTaken;
}

FlowEdgeKind EdgeKindOf(RefKind kind, const Instruction& insn) {
  switch (kind) {
    case RefKind::kGoto: return FlowEdgeKind::kJump;
    case RefKind::kBranch: return insn.opcode == Opcode::kBra ? FlowEdgeKind::kJump : FlowEdgeKind::kBranchTaken;
    case RefKind::kSkip: return FlowEdgeKind::kSkipTaken;
    default: return FlowEdgeKind::kCase;
  }
}

bool IsFlowReference(RefKind kind) {
  return kind == RefKind::kGoto || kind == RefKind::kBranch || kind == RefKind::kSkip || kind == RefKind::kTableEntry ||
         kind == RefKind::kCall;
}

class FlowGraphBuilder {
 public:
  FlowGraphBuilder(const MemoryImage& image, const Analysis& analysis, const DecodeOptions& decode)
      : image_(image), analysis_(analysis), decode_(decode) {}

  FlowGraph Build(const Routine& routine) {
    graph_.routine = routine.entry;
    CollectSteps(routine);
    CollectReferences();
    FindLeaders(routine.entry);
    MakeBlocks();
    MakeEdges();
    return std::move(graph_);
  }

 private:
  // The routine's instructions: the code words of its extent.
  void CollectSteps(const Routine& routine) {
    for (const AddressRange& range : routine.extent)
      for (std::uint32_t a = range.start & ~1u; a < range.end; a += 2)
        if (analysis_.RoleAt(a) == WordRole::kCode) steps_.push_back(Step{a});
    insns_.reserve(steps_.size());
    for (Step& step : steps_) {
      insns_.push_back(InstructionAt(image_, analysis_, decode_, step.at));
      step.next = step.at + 2u * insns_.back().size;
    }
  }

  // The step of the instruction at `a`, if it is one of the routine's.
  std::optional<std::size_t> StepAt(std::uint32_t a) const {
    const auto it =
        std::lower_bound(steps_.begin(), steps_.end(), a, [](const Step& s, std::uint32_t v) { return s.at < v; });
    if (it == steps_.end() || it->at != a) return std::nullopt;
    return static_cast<std::size_t>(it - steps_.begin());
  }

  // The references of the flow from the routine's instructions, by
  // instruction, then by target.
  void CollectReferences() {
    for (const Reference& r : analysis_.References())
      if (IsFlowReference(r.kind))
        if (const auto k = StepAt(r.from)) refs_.push_back({*k, r});
    std::sort(refs_.begin(), refs_.end(), [](const auto& x, const auto& y) {
      return x.first != y.first ? x.first < y.first : x.second.to < y.second.to;
    });
    std::vector<bool> skips(steps_.size(), false);
    for (const auto& [k, r] : refs_) skips[k] = skips[k] || r.kind == RefKind::kSkip;
    for (std::size_t k = 0; k < steps_.size(); ++k) TakeWayOn(insns_[k], skips[k], steps_[k]);
  }

  // The references from step k, as a range of refs_.
  std::pair<std::size_t, std::size_t> RefsOf(std::size_t k) const {
    const auto from =
        std::lower_bound(refs_.begin(), refs_.end(), k, [](const auto& x, std::size_t v) { return x.first < v; });
    auto to = from;
    while (to != refs_.end() && to->first == k) ++to;
    return {static_cast<std::size_t>(from - refs_.begin()), static_cast<std::size_t>(to - refs_.begin())};
  }

  // A block starts at the entry, at every target of a branch, jump, skip or
  // case, and after an instruction that does not simply fall through.
  void FindLeaders(std::uint32_t entry) {
    if (const auto k = StepAt(entry)) steps_[*k].leader = true;
    for (const auto& [k, r] : refs_)
      if (r.kind != RefKind::kCall)
        if (const auto t = StepAt(r.to)) steps_[*t].leader = true;
    for (std::size_t k = 0; k < steps_.size(); ++k) {
      const auto [first, last] = RefsOf(k);
      bool onlyFalls = steps_[k].fallsOn && steps_[k].fallKind == FlowEdgeKind::kFallThrough;
      for (std::size_t i = first; i < last; ++i) onlyFalls = onlyFalls && refs_[i].second.kind == RefKind::kCall;
      const bool nextStep = k + 1 < steps_.size() && steps_[k + 1].at == steps_[k].next;
      steps_[k].continues = onlyFalls && nextStep;
      if (!steps_[k].continues && steps_[k].fallsOn)
        if (const auto t = StepAt(steps_[k].next)) steps_[*t].leader = true;
    }
    for (std::size_t k = 0; k + 1 < steps_.size(); ++k)
      if (steps_[k + 1].leader) steps_[k].continues = false;
  }

  void MakeBlocks() {
    blockOf_.assign(steps_.size(), 0);
    for (std::size_t k = 0; k < steps_.size(); ++k) {
      if (k == 0 || !steps_[k - 1].continues) {
        FlowBlock block;
        block.start = steps_[k].at;
        block.entry = steps_[k].at == graph_.routine;
        graph_.blocks.push_back(std::move(block));
      }
      FlowBlock& block = graph_.blocks.back();
      block.instructions.push_back(steps_[k].at);
      block.end = steps_[k].next;
      block.returns = steps_[k].returns;
      blockOf_[k] = graph_.blocks.size() - 1;
    }
  }

  // The exit for a way out to `target`, made the first time.
  std::size_t ExitFor(std::uint32_t target) {
    const auto [it, added] = exitIndex_.try_emplace(target, 0);
    if (added) {
      FlowExit exit{target, FlowExit::Kind::kCode};
      if (analysis_.RoutineAt(target))
        exit.kind = FlowExit::Kind::kRoutine;
      else if (analysis_.RoleAt(target) != WordRole::kCode || target % 2 != 0)
        exit.kind = FlowExit::Kind::kNotCode;
      it->second = exitOrder_.size();
      exitOrder_.push_back(exit);
    }
    return it->second;
  }

  void AddEdge(FlowEdgeKind kind, std::size_t k, std::uint32_t target, int caseIndex) {
    FlowEdge edge{kind, blockOf_[k], 0, false, steps_[k].at, target, caseIndex};
    if (const auto t = StepAt(target)) {
      edge.to = blockOf_[*t];
    } else {
      edge.toExit = true;
      edge.to = ExitFor(target);
    }
    graph_.edges.push_back(edge);
  }

  void MakeEdges() {
    for (std::size_t k = 0; k < steps_.size(); ++k) {
      const auto [first, last] = RefsOf(k);
      for (std::size_t i = first; i < last; ++i)
        if (refs_[i].second.kind == RefKind::kCall)
          graph_.calls.push_back(
              {steps_[k].at, refs_[i].second.to, blockOf_[k], analysis_.RoutineAt(refs_[i].second.to) != nullptr});
      if (steps_[k].continues) continue;
      const Step& step = steps_[k];
      const std::size_t before = graph_.edges.size();
      if (step.fallsOn) AddEdge(step.fallKind, k, step.next, -1);
      int cases = 0;
      for (std::size_t i = first; i < last; ++i) {
        const Reference& r = refs_[i].second;
        if (r.kind == RefKind::kCall) continue;
        const FlowEdgeKind kind = EdgeKindOf(r.kind, insns_[k]);
        AddEdge(kind, k, r.to, kind == FlowEdgeKind::kCase ? cases++ : -1);
      }
      graph_.blocks[blockOf_[k]].stops = !step.returns && graph_.edges.size() == before;
    }
    SortExits();
  }

  // Exits by address, and the edges' indices with them.
  void SortExits() {
    std::vector<std::size_t> order(exitOrder_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t x, std::size_t y) { return exitOrder_[x].address < exitOrder_[y].address; });
    std::vector<std::size_t> rank(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      rank[order[i]] = i;
      graph_.exits.push_back(exitOrder_[order[i]]);
    }
    for (FlowEdge& e : graph_.edges)
      if (e.toExit) e.to = rank[e.to];
  }

  const MemoryImage& image_;
  const Analysis& analysis_;
  const DecodeOptions& decode_;
  FlowGraph graph_;
  std::vector<Step> steps_;                              // by address
  std::vector<Instruction> insns_;                       // one for each step
  std::vector<std::pair<std::size_t, Reference>> refs_;  // by step
  std::vector<std::size_t> blockOf_;                     // for each step
  std::map<std::uint32_t, std::size_t> exitIndex_;       // by target: index into exitOrder_
  std::vector<FlowExit> exitOrder_;                      // as first met
};

}  // namespace

const char* FlowEdgeKindName(FlowEdgeKind kind) {
  switch (kind) {
    case FlowEdgeKind::kFallThrough: return "fall-through";
    case FlowEdgeKind::kJump: return "jump";
    case FlowEdgeKind::kBranchTaken: return "branch taken";
    case FlowEdgeKind::kBranchNotTaken: return "branch not taken";
    case FlowEdgeKind::kSkipTaken: return "skip taken";
    case FlowEdgeKind::kSkipNotTaken: return "skip not taken";
    case FlowEdgeKind::kCase: return "case";
  }
  return "";
}

std::optional<std::size_t> FlowGraph::BlockHolding(std::uint32_t address) const {
  const auto it = std::upper_bound(blocks.begin(), blocks.end(), address,
                                   [](std::uint32_t a, const FlowBlock& b) { return a < b.start; });
  if (it == blocks.begin()) return std::nullopt;
  const FlowBlock& block = *(it - 1);
  if (address >= block.end) return std::nullopt;
  return static_cast<std::size_t>(it - 1 - blocks.begin());
}

std::size_t FlowGraph::EntryBlock() const {
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].entry) return i;
  return 0;
}

const Routine* RoutineOwning(const Analysis& analysis, std::uint32_t address) {
  for (const Routine& r : analysis.Routines())
    for (const AddressRange& range : r.extent)
      if (address >= range.start && address < range.end) return &r;
  return nullptr;
}

FlowGraph BuildFlowGraph(const MemoryImage& image, const Analysis& analysis, const DecodeOptions& decode,
                         const Routine& routine) {
  return FlowGraphBuilder(image, analysis, decode).Build(routine);
}

std::optional<FlowGraph> BuildFlowGraphAt(const MemoryImage& image, const Analysis& analysis,
                                          const DecodeOptions& decode, std::uint32_t address) {
  const Routine* routine = RoutineOwning(analysis, address);
  if (!routine) return std::nullopt;
  return BuildFlowGraph(image, analysis, decode, *routine);
}

}  // namespace tolvane
