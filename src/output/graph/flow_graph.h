#pragma once
// The control-flow graph of one routine, as the analysis found its flow: the
// routine's instructions cut into basic blocks, and the ways from each block
// to the next. Every edge that is not a fall-through is one of the analysis's
// references from the block's last instruction (a branch, jump, skip or case
// of a computed jump); a fall-through goes on to the next instruction where
// the instruction lets the flow go on (a call, a conditional branch not taken,
// a skip not skipping, any plain instruction). Calls are kept apart from the
// flow: a call goes on to the next instruction and ends no block (the
// analysis takes every routine to return).
//
// A way out of the routine (a jump into another routine, a fall-through into
// another's entry, a branch to words that are no code) ends at an exit: a
// node of its own for each address left to.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/analysis.h"
#include "decoder/instruction.h"
#include "hex/memory_image.h"

namespace tolvane {

enum class FlowEdgeKind : std::uint8_t {
  kFallThrough,     // on into the next instruction (after a call, too)
  kJump,            // BRA, GOTO
  kBranchTaken,     // a conditional branch that branches
  kBranchNotTaken,  // one that does not: on to the next instruction
  kSkipTaken,       // a skip that skips the next instruction (one word or two)
  kSkipNotTaken,    // one that does not: on to the next instruction
  kCase,            // a case of a computed jump (ADDWF PCL or MOVWF PCL)
};
// "fall-through", "jump", "branch taken", "branch not taken", "skip taken",
// "skip not taken", "case".
const char* FlowEdgeKindName(FlowEdgeKind kind);

// Instructions that follow one another without a way in or out between them.
struct FlowBlock {
  std::uint32_t start = 0, end = 0;         // bytes, end excluded (after the last instruction's words)
  std::vector<std::uint32_t> instructions;  // their addresses, in order
  bool entry = false;                       // starts at the routine's entry
  bool returns = false;                     // ends in RETURN, RETFIE or RETLW
  // Ends with no way on: RESET, a word of no instruction, an instruction
  // whose second word is missing, a jump beyond program memory.
  bool stops = false;
};

// Where a way out of the routine leads.
struct FlowExit {
  enum class Kind : std::uint8_t {
    kRoutine,  // another routine's entry (a jump as its tail, or a fall-through into it)
    kCode,     // code of another routine, or of none
    kNotCode,  // words no flow made code (not in the image, or data)
  };
  std::uint32_t address = 0;
  Kind kind = Kind::kCode;
};

struct FlowEdge {
  FlowEdgeKind kind = FlowEdgeKind::kFallThrough;
  std::size_t from = 0;  // the block it leaves
  std::size_t to = 0;    // the block (or with toExit, the exit) it goes to
  bool toExit = false;
  std::uint32_t at = 0;      // the instruction it leaves from: the last of its block
  std::uint32_t target = 0;  // the address it goes to
  int caseIndex = -1;        // of a case: its place in the computed jump's table, from 0
};

// A call from an instruction of the routine.
struct FlowCall {
  std::uint32_t at = 0;      // the CALL or RCALL
  std::uint32_t callee = 0;  // its target
  std::size_t block = 0;     // the block of the CALL
  bool routine = false;      // the target is a routine's entry (else a call to no code)
};

struct FlowGraph {
  std::uint32_t routine = 0;      // the routine's entry
  std::vector<FlowBlock> blocks;  // by address; the entry block among them
  std::vector<FlowExit> exits;    // by address
  std::vector<FlowEdge> edges;    // by block, then in the order its last instruction goes on
  std::vector<FlowCall> calls;    // by address

  // The block that holds the instruction at `address` (any of its words);
  // nothing when it is not one of the routine's.
  std::optional<std::size_t> BlockHolding(std::uint32_t address) const;
  // The entry block.
  std::size_t EntryBlock() const;
};

// The routine whose instructions include the one at `address` (any of its
// words); null when no routine owns it.
const Routine* RoutineOwning(const Analysis& analysis, std::uint32_t address);

// The control-flow graph of a routine of `analysis`, which was made of
// `image` with `decode`.
FlowGraph BuildFlowGraph(const MemoryImage& image, const Analysis& analysis, const DecodeOptions& decode,
                         const Routine& routine);
// The same for the routine that owns the instruction at `address`; nothing
// when no routine owns it.
std::optional<FlowGraph> BuildFlowGraphAt(const MemoryImage& image, const Analysis& analysis,
                                          const DecodeOptions& decode, std::uint32_t address);

}  // namespace tolvane
