// The control-flow graph: each kind of way on on the smallest program that
// shows it, written out in full; then, over every image of the repository,
// that each routine's graph holds exactly its instructions and exactly the
// ways on the analysis found.
#include "output/graph/flow_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/analysis.h"
#include "decoder/instruction.h"
#include "session/session.h"
#include "support/corpus.h"
#include "support/program_image.h"

namespace tolvane {
namespace {

using test::ImageOf;
using test::Words;

const Words kResetToMain{0x0000, {0xEF20, 0xF000}};  // GOTO 0x40

std::string Hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

// The graph as lines: its blocks, its edges (to a block by its start, to an
// exit by its address and kind), its calls.
std::vector<std::string> Describe(const FlowGraph& g) {
  std::vector<std::string> out;
  for (const FlowBlock& b : g.blocks) {
    std::string line = "block " + Hex(b.start) + "-" + Hex(b.end) + ":";
    for (const std::uint32_t a : b.instructions) line += " " + Hex(a);
    if (b.entry) line += " entry";
    if (b.returns) line += " returns";
    if (b.stops) line += " stops";
    out.push_back(line);
  }
  static const char* const kExitKinds[] = {"routine", "code", "not code"};
  for (const FlowEdge& e : g.edges) {
    std::string line = Hex(e.at) + " -> ";
    if (e.toExit)
      line += std::string("exit ") + Hex(g.exits[e.to].address) + " (" +
              kExitKinds[static_cast<int>(g.exits[e.to].kind)] + ")";
    else
      line += Hex(g.blocks[e.to].start);
    line += std::string(" ") + FlowEdgeKindName(e.kind);
    if (e.caseIndex >= 0) line += " " + std::to_string(e.caseIndex);
    out.push_back(line);
  }
  for (const FlowCall& c : g.calls)
    out.push_back("call " + Hex(c.at) + " -> " + Hex(c.callee) + (c.routine ? "" : " (no routine)"));
  return out;
}

struct GraphCase {
  const char* name;
  std::vector<Words> image;
  std::uint32_t at;  // an address of the routine
  std::vector<std::string> expected;
};

void PrintTo(const GraphCase& c, std::ostream* os) { *os << c.name; }

class FlowGraphCases : public ::testing::TestWithParam<GraphCase> {};

TEST_P(FlowGraphCases, GraphIsAsWritten) {
  const GraphCase& c = GetParam();
  const MemoryImage image = ImageOf(c.image);
  const Analysis analysis = Analysis::Run(image, {});
  const auto graph = BuildFlowGraphAt(image, analysis, {}, c.at);
  ASSERT_TRUE(graph.has_value());
  EXPECT_EQ(Describe(*graph), c.expected);
}

const GraphCase kGraphCases[] = {
    {"CallEndsNoBlockAndBranchGoesBothWays",
     {kResetToMain,
      {0x0040,
       {0x0E01,    // MOVLW 1
        0xD80E,    // RCALL 0x60
        0xE002,    // BZ 0x4A
        0x0000,    // NOP
        0x0012,    // RETURN
        0xD7FD}},  // BRA 0x46
      {0x0060, {0x0012}}},
     0x0042,
     {"block 0x0000-0x0004: 0x0000 entry", "block 0x0040-0x0046: 0x0040 0x0042 0x0044",
      "block 0x0046-0x004A: 0x0046 0x0048 returns", "block 0x004A-0x004C: 0x004A", "0x0000 -> 0x0040 jump",
      "0x0044 -> 0x0046 branch not taken", "0x0044 -> 0x004A branch taken", "0x004A -> 0x0046 jump",
      "call 0x0042 -> 0x0060"}},
    {"SkipOverTwoWordInstructionLandsAfterBothWords",
     {kResetToMain,
      {0x0040,
       {0xB020,          // BTFSC 0x20, 0
        0xC020, 0xF021,  // MOVFF 0x020, 0x021
        0x0012}}},       // RETURN
     0x0000,
     {"block 0x0000-0x0004: 0x0000 entry", "block 0x0040-0x0042: 0x0040", "block 0x0042-0x0046: 0x0042",
      "block 0x0046-0x0048: 0x0046 returns", "0x0000 -> 0x0040 jump", "0x0040 -> 0x0042 skip not taken",
      "0x0040 -> 0x0046 skip taken", "0x0042 -> 0x0046 fall-through"}},
    {"ComputedJumpGoesToEachCase",
     {kResetToMain,
      {0x0040,
       {0x26F9,          // ADDWF PCL, F
        0xD003, 0xD003,  // BRA 0x4A, BRA 0x4C
        0x0C05,          // RETLW 5
        0x0000,          // no case: after the run of BRA, GOTO and RETLW
        0x0012, 0x0012}}},
     0x0040,
     {"block 0x0000-0x0004: 0x0000 entry", "block 0x0040-0x0042: 0x0040", "block 0x0042-0x0044: 0x0042",
      "block 0x0044-0x0046: 0x0044", "block 0x0046-0x0048: 0x0046 returns", "block 0x004A-0x004C: 0x004A returns",
      "block 0x004C-0x004E: 0x004C returns", "0x0000 -> 0x0040 jump", "0x0040 -> 0x0042 case 0",
      "0x0040 -> 0x0044 case 1", "0x0040 -> 0x0046 case 2", "0x0042 -> 0x004A jump", "0x0044 -> 0x004C jump"}},
    {"WaysOutOfTheRoutineEndAtExits",
     {kResetToMain,
      {0x0040,
       {0xD807,            // RCALL 0x50
        0xE106,            // BNZ 0x50: into the routine the RCALL made
        0xEF00, 0xF008}},  // GOTO 0x1000: not in the image
      {0x0050, {0x0000, 0x0012}}},
     0x0040,
     {"block 0x0000-0x0004: 0x0000 entry", "block 0x0040-0x0044: 0x0040 0x0042", "block 0x0044-0x0048: 0x0044",
      "0x0000 -> 0x0040 jump", "0x0042 -> 0x0044 branch not taken", "0x0042 -> exit 0x0050 (routine) branch taken",
      "0x0044 -> exit 0x1000 (not code) jump", "call 0x0040 -> 0x0050"}},
    {"FallingIntoAnotherRoutineEndsAtItsEntry",
     {kResetToMain,
      {0x0040,
       {0xD801,     // RCALL 0x44
        0x0000,     // NOP, then on into the routine at 0x44
        0x0012}}},  // RETURN
     0x0040,
     {"block 0x0000-0x0004: 0x0000 entry", "block 0x0040-0x0044: 0x0040 0x0042", "0x0000 -> 0x0040 jump",
      "0x0042 -> exit 0x0044 (routine) fall-through", "call 0x0040 -> 0x0044"}},
    {"PathsThatStop",
     {kResetToMain,
      {0x0040,
       {0xB020,     // BTFSC 0x20, 0
        0x00FF,     // RESET
        0x0001}}},  // no instruction
     0x0040,
     {"block 0x0000-0x0004: 0x0000 entry", "block 0x0040-0x0042: 0x0040", "block 0x0042-0x0044: 0x0042 stops",
      "block 0x0044-0x0046: 0x0044 stops", "0x0000 -> 0x0040 jump", "0x0040 -> 0x0042 skip not taken",
      "0x0040 -> 0x0044 skip taken"}},
    {"LoopBackToTheEntry",
     {{0x0000,
       {0x0000,     // NOP
        0xE1FE}}},  // BNZ 0x0000
     0x0002,
     {"block 0x0000-0x0004: 0x0000 0x0002 entry", "0x0002 -> exit 0x0004 (not code) branch not taken",
      "0x0002 -> 0x0000 branch taken"}},
};

INSTANTIATE_TEST_SUITE_P(Rules, FlowGraphCases, ::testing::ValuesIn(kGraphCases),
                         [](const ::testing::TestParamInfo<GraphCase>& test) { return std::string(test.param.name); });

TEST(FlowGraph, BlockHoldingFindsEveryWordOfAnInstruction) {
  const MemoryImage image = ImageOf({kResetToMain, {0x0040, {0xB020, 0xC020, 0xF021, 0x0012}}});
  const Analysis analysis = Analysis::Run(image, {});
  const auto graph = BuildFlowGraphAt(image, analysis, {}, 0x44);  // MOVFF's second word
  ASSERT_TRUE(graph.has_value());
  EXPECT_EQ(graph->routine, 0x0000u);
  const auto block = graph->BlockHolding(0x44);
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(graph->blocks[*block].start, 0x42u);
  EXPECT_FALSE(graph->BlockHolding(0x48).has_value());
  EXPECT_EQ(graph->blocks[graph->EntryBlock()].start, 0x0000u);
  // Words no routine owns have no graph.
  EXPECT_FALSE(BuildFlowGraphAt(image, analysis, {}, 0x20).has_value());
}

// --- every routine of the repository's images ------------------------------------

// The images of tests/data/corpus, the examples, and the images of tests/data/source.
std::vector<test::CorpusImage> RepositoryImages() {
  std::vector<test::CorpusImage> images = test::CorpusImages();
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(TOLVANE_TEST_DATA) / "source"))
    if (e.path().extension() == ".hex") images.push_back({e.path(), test::CorpusImage::Origin::kExtra, "18f4550"});
  return images;
}

// The bytes an instruction takes, as the analysis marked its words.
std::uint32_t SizeOf(const Analysis& a, std::uint32_t at) { return a.RoleAt(at + 2) == WordRole::kOperand ? 4 : 2; }

bool IsRoutineInstruction(const Routine& r, const Analysis& a, std::uint32_t at) {
  return a.RoleAt(at) == WordRole::kCode && std::any_of(r.extent.begin(), r.extent.end(), [&](const AddressRange& x) {
           return at >= x.start && at < x.end;
         });
}

// (from, to, what) of a way on that is no fall-through.
using Way = std::tuple<std::uint32_t, std::uint32_t, std::string>;

std::string WayOfReference(RefKind kind) {
  return kind == RefKind::kSkip ? "skip" : kind == RefKind::kTableEntry ? "case" : "branch";
}

std::string WayOfEdge(FlowEdgeKind kind) {
  return kind == FlowEdgeKind::kSkipTaken ? "skip" : kind == FlowEdgeKind::kCase ? "case" : "branch";
}

bool IsFallThrough(FlowEdgeKind kind) {
  return kind == FlowEdgeKind::kFallThrough || kind == FlowEdgeKind::kBranchNotTaken ||
         kind == FlowEdgeKind::kSkipNotTaken;
}

void CheckInstructions(const Routine& r, const Analysis& a, const FlowGraph& g) {
  std::vector<std::uint32_t> owned, inBlocks;
  for (const AddressRange& x : r.extent)
    for (std::uint32_t at = x.start; at < x.end; at += 2)
      if (a.RoleAt(at) == WordRole::kCode) owned.push_back(at);
  for (const FlowBlock& b : g.blocks) {
    ASSERT_FALSE(b.instructions.empty());
    EXPECT_EQ(b.start, b.instructions.front());
    EXPECT_EQ(b.end, b.instructions.back() + SizeOf(a, b.instructions.back()));
    for (std::size_t i = 0; i + 1 < b.instructions.size(); ++i)
      EXPECT_EQ(b.instructions[i + 1], b.instructions[i] + SizeOf(a, b.instructions[i]))
          << "block at " << Hex(b.start) << " is not one run";
    inBlocks.insert(inBlocks.end(), b.instructions.begin(), b.instructions.end());
  }
  std::sort(inBlocks.begin(), inBlocks.end());
  EXPECT_EQ(inBlocks, owned) << "the blocks hold other instructions than the routine's extent";
  ASSERT_EQ(std::count_if(g.blocks.begin(), g.blocks.end(), [](const FlowBlock& b) { return b.entry; }), 1);
  EXPECT_EQ(g.blocks[g.EntryBlock()].start, r.entry);
}

void CheckWays(const Routine& r, const Analysis& a, const FlowGraph& g) {
  std::vector<Way> fromAnalysis, fromGraph;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> callsOfAnalysis, callsOfGraph;
  for (const Reference& ref : a.References()) {
    if (!IsRoutineInstruction(r, a, ref.from)) continue;
    if (ref.kind == RefKind::kCall) callsOfAnalysis.push_back({ref.from, ref.to});
    if (ref.kind == RefKind::kBranch || ref.kind == RefKind::kGoto || ref.kind == RefKind::kSkip ||
        ref.kind == RefKind::kTableEntry)
      fromAnalysis.push_back({ref.from, ref.to, WayOfReference(ref.kind)});
  }
  for (const FlowEdge& e : g.edges) {
    const FlowBlock& from = g.blocks[e.from];
    EXPECT_EQ(e.at, from.instructions.back()) << "an edge leaves from inside block " << Hex(from.start);
    if (e.toExit) {
      EXPECT_EQ(g.exits[e.to].address, e.target);
      EXPECT_FALSE(IsRoutineInstruction(r, a, e.target)) << "an exit to the routine's own " << Hex(e.target);
    } else {
      EXPECT_EQ(g.blocks[e.to].start, e.target) << "an edge into the middle of a block";
    }
    if (IsFallThrough(e.kind))
      EXPECT_EQ(e.target, e.at + SizeOf(a, e.at)) << "a fall-through from " << Hex(e.at) << " skips a word";
    else
      fromGraph.push_back({e.at, e.target, WayOfEdge(e.kind)});
  }
  for (const FlowCall& c : g.calls) callsOfGraph.push_back({c.at, c.callee});
  std::sort(fromAnalysis.begin(), fromAnalysis.end());
  std::sort(fromGraph.begin(), fromGraph.end());
  std::sort(callsOfAnalysis.begin(), callsOfAnalysis.end());
  EXPECT_EQ(fromGraph, fromAnalysis);
  EXPECT_EQ(callsOfGraph, callsOfAnalysis);
  std::vector<std::uint32_t> callees;
  for (const FlowCall& c : g.calls)
    if (c.routine) callees.push_back(c.callee);
  std::sort(callees.begin(), callees.end());
  callees.erase(std::unique(callees.begin(), callees.end()), callees.end());
  EXPECT_EQ(callees, std::vector<std::uint32_t>(r.calls.begin(), r.calls.end()));
}

// Every block is reached within the routine (the analysis gave it the
// instructions its flow reached first), but after a word of no
// instruction, where the flow stops and the routine still takes the next.
void CheckReached(const Analysis& a, const FlowGraph& g, const MemoryImage& image, const DecodeOptions& decode) {
  std::vector<bool> reached(g.blocks.size(), false);
  for (const FlowEdge& e : g.edges)
    if (!e.toExit) reached[e.to] = true;
  const std::vector<std::uint32_t>& invalid = a.InvalidReached();
  for (std::size_t i = 0; i < g.blocks.size(); ++i) {
    const FlowBlock& b = g.blocks[i];
    if (b.entry || reached[i]) continue;
    const bool afterInvalid =
        std::any_of(invalid.begin(), invalid.end(), [&](std::uint32_t v) { return v + 2 == b.start; });
    EXPECT_TRUE(afterInvalid) << "block " << Hex(b.start) << " is reached by no edge";
  }
  for (const FlowBlock& b : g.blocks) {
    const std::uint32_t last = b.instructions.back();
    const auto byte = [&](std::uint32_t x) { return image.At(x).value_or(0xFF); };
    const Instruction insn = Decode(static_cast<std::uint16_t>(byte(last) | byte(last + 1) << 8), std::nullopt, decode);
    const bool returns =
        insn.opcode == Opcode::kReturn || insn.opcode == Opcode::kRetfie || insn.opcode == Opcode::kRetlw;
    EXPECT_EQ(b.returns, returns) << "block " << Hex(b.start);
  }
}

TEST(FlowGraphCorpus, EveryRoutinesGraphHoldsWhatTheAnalysisFound) {
  std::size_t routines = 0;
  for (const test::CorpusImage& image : RepositoryImages()) {
    SCOPED_TRACE(image.hex.filename().string());
    Session core;
    test::LoadAndAnalyze(core, image);
    const DecodeOptions decode{core.usedInstructionSet().extended};
    for (const Routine& r : core.analysis().Routines()) {
      SCOPED_TRACE("routine " + Hex(r.entry));
      const FlowGraph g = BuildFlowGraph(core.image(), core.analysis(), decode, r);
      CheckInstructions(r, core.analysis(), g);
      CheckWays(r, core.analysis(), g);
      CheckReached(core.analysis(), g, core.image(), decode);
      ++routines;
    }
  }
  EXPECT_GT(routines, 0u);
}

}  // namespace
}  // namespace tolvane
