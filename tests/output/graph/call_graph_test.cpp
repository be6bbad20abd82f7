// The call graph on one small program of calls (a diamond, a cycle, a vector
// and a reader's entry): whole, around a routine at several depths, and
// within a node bound.
#include "output/graph/call_graph.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "support/program_image.h"

namespace tolvane {
namespace {

using test::ImageOf;

// 0x0000 GOTO main, 0x0008 RETFIE; main calls A and B; A calls C; B calls C
// and D; C calls E and E calls C; a reader's entry at 0xB0 calls D.
const MemoryImage& Program() {
  static const MemoryImage image = ImageOf({
      {0x0000, {0xEF20, 0xF000}},                          // GOTO 0x40
      {0x0008, {0x0010}},                                  // RETFIE
      {0x0040, {0xEC30, 0xF000, 0xEC38, 0xF000, 0xD7FF}},  // CALL A; CALL B; BRA $
      {0x0060, {0xEC40, 0xF000, 0x0012}},                  // A: CALL C
      {0x0070, {0xEC40, 0xF000, 0xEC48, 0xF000, 0x0012}},  // B: CALL C; CALL D
      {0x0080, {0xEC50, 0xF000, 0x0012}},                  // C: CALL E
      {0x0090, {0x0012}},                                  // D
      {0x00A0, {0xEC40, 0xF000, 0x0012}},                  // E: CALL C
      {0x00B0, {0xEC48, 0xF000, 0x0012}},                  // a reader's entry: CALL D
  });
  return image;
}

const Analysis& ProgramAnalysis() {
  static const Analysis analysis = [] {
    AnalysisOptions options;
    options.hints.entries = {0x00B0};
    return Analysis::Run(Program(), options);
  }();
  return analysis;
}

std::string Hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

std::vector<std::string> Describe(const CallGraph& g) {
  std::vector<std::string> out;
  for (const CallGraphNode& n : g.nodes) {
    std::string line = Hex(n.entry);
    if (n.vector) line += " vector";
    if (n.readerEntry) line += " entry";
    if (n.centre) line += " centre";
    if (n.hiddenCallers + n.hiddenCallees > 0)
      line += " hidden " + std::to_string(n.hiddenCallers) + "/" + std::to_string(n.hiddenCallees);
    out.push_back(line);
  }
  for (const CallGraphEdge& e : g.edges)
    out.push_back(Hex(g.nodes[e.caller].entry) + " -> " + Hex(g.nodes[e.callee].entry));
  return out;
}

struct CallCase {
  const char* name;
  CallGraphOptions options;
  std::vector<std::string> expected;
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class CallGraphCases : public ::testing::TestWithParam<CallCase> {};

TEST_P(CallGraphCases, GraphIsAsWritten) {
  EXPECT_EQ(Describe(BuildCallGraph(ProgramAnalysis(), GetParam().options)), GetParam().expected);
}

CallGraphOptions Around(std::uint32_t centre, unsigned callers, unsigned callees, std::size_t maxNodes = 0) {
  CallGraphOptions options;
  options.centre = centre;
  options.callerDepth = callers;
  options.calleeDepth = callees;
  options.maxNodes = maxNodes;
  return options;
}

CallGraphOptions Whole(std::size_t maxNodes) {
  CallGraphOptions options;
  options.maxNodes = maxNodes;
  return options;
}

const CallCase kCallCases[] = {
    {"Whole",
     Whole(0),
     {"0x0000 vector", "0x0008 vector", "0x0060", "0x0070", "0x0080", "0x0090", "0x00A0", "0x00B0 entry",
      "0x0000 -> 0x0060", "0x0000 -> 0x0070", "0x0060 -> 0x0080", "0x0070 -> 0x0080", "0x0070 -> 0x0090",
      "0x0080 -> 0x00A0", "0x00A0 -> 0x0080", "0x00B0 -> 0x0090"}},
    {"OneUpOneDown",
     Around(0x70, 1, 1),
     {"0x0000 vector hidden 0/1", "0x0070 centre", "0x0080 hidden 2/1", "0x0090 hidden 1/0", "0x0000 -> 0x0070",
      "0x0070 -> 0x0080", "0x0070 -> 0x0090"}},
    {"TwoDownThroughACycle",
     Around(0x70, 0, 2),
     {"0x0070 centre hidden 1/0", "0x0080 hidden 1/0", "0x0090 hidden 1/0", "0x00A0", "0x0070 -> 0x0080",
      "0x0070 -> 0x0090", "0x0080 -> 0x00A0", "0x00A0 -> 0x0080"}},
    {"BoundTakesCalleesBeforeCallers",
     Around(0x70, 1, 1, 3),
     {"0x0070 centre hidden 1/0", "0x0080 hidden 2/1", "0x0090 hidden 1/0", "0x0070 -> 0x0080", "0x0070 -> 0x0090"}},
    {"BoundOfTheWholeStartsWhereNothingCalls",
     Whole(4),
     {"0x0000 vector hidden 0/1", "0x0008 vector", "0x0060 hidden 0/1", "0x00B0 entry hidden 0/1", "0x0000 -> 0x0060"}},
    {"NoSuchRoutine", Around(0x42, 1, 1), {}},
};

INSTANTIATE_TEST_SUITE_P(Shapes, CallGraphCases, ::testing::ValuesIn(kCallCases),
                         [](const ::testing::TestParamInfo<CallCase>& test) { return std::string(test.param.name); });

TEST(CallGraph, NodeOfFindsRoutinesInTheGraphOnly) {
  const CallGraph g = BuildCallGraph(ProgramAnalysis(), Around(0x70, 0, 1));
  ASSERT_TRUE(g.NodeOf(0x80).has_value());
  EXPECT_EQ(g.nodes[*g.NodeOf(0x80)].entry, 0x80u);
  EXPECT_FALSE(g.NodeOf(0xA0).has_value());
}

}  // namespace
}  // namespace tolvane
