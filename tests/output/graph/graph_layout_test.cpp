// The layout: boxes of the sizes asked for, apart, inside the bounding box
// and top to bottom along the flow; each edge from its tail's box to its
// head's, in the front end's frame (y down); limits and Graphviz's messages
// reported, never printed; layouts from several threads at once.
#include "output/graph/layout/graph_layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis.h"
#include "support/program_image.h"

namespace tolvane {
namespace {

using test::ImageOf;

// A routine with a call, a skip, a loop back and a computed jump's cases.
MemoryImage Program() {
  return ImageOf({{0x0000, {0xEF20, 0xF000}},  // GOTO 0x40
                  {0x0040,
                   {0xD80F,            // RCALL 0x60
                    0xB020,            // BTFSC 0x20, 0
                    0xE1FD,            // BNZ 0x40: back to the start
                    0x26F9,            // ADDWF PCL, F
                    0xD002, 0xD002,    // BRA 0x4E, BRA 0x50
                    0x0C01,            // RETLW 1
                    0x0012, 0x0012}},  // RETURN, RETURN
                  {0x0060, {0x0012}}});
}

struct Laid {
  FlowGraph graph;
  LayoutSpec spec;
  GraphLayout layout;
};

Laid LayOutProgram() {
  const MemoryImage image = Program();
  const Analysis analysis = Analysis::Run(image, {});
  Laid laid{*BuildFlowGraphAt(image, analysis, {}, 0x40), {}, {}};
  const GraphText text{[](std::uint32_t) { return std::string("movwf\tLATB, ACCESS"); }, nullptr};
  laid.spec = FlowGraphLayoutSpec(laid.graph, FlowGraphTextSizer(laid.graph, text));
  laid.layout = LayOutGraph(laid.spec);
  return laid;
}

// How far p lies from the outline of the box: 0 on it.
double FromOutline(const GraphPoint& p, const NodeBox& box) {
  const double dx = std::abs(p.x - box.centre.x) - box.size.width / 2;
  const double dy = std::abs(p.y - box.centre.y) - box.size.height / 2;
  if (dx > 0 || dy > 0) return std::hypot(std::max(dx, 0.0), std::max(dy, 0.0));
  return std::min(-dx, -dy);
}

TEST(GraphLayout, BoxesOfTheSizesAskedForApartAndInside) {
  const Laid laid = LayOutProgram();
  const GraphLayout& l = laid.layout;
  ASSERT_EQ(l.nodes.size(), laid.spec.nodes.size());
  ASSERT_EQ(l.edges.size(), laid.spec.edges.size());
  EXPECT_TRUE(l.warnings.empty());
  for (std::size_t i = 0; i < l.nodes.size(); ++i) {
    const NodeBox& box = l.nodes[i];
    EXPECT_NEAR(box.size.width, laid.spec.nodes[i].width, 0.05);
    EXPECT_NEAR(box.size.height, laid.spec.nodes[i].height, 0.05);
    EXPECT_GE(box.centre.x - box.size.width / 2, -0.5);
    EXPECT_GE(box.centre.y - box.size.height / 2, -0.5);
    EXPECT_LE(box.centre.x + box.size.width / 2, l.size.width + 0.5);
    EXPECT_LE(box.centre.y + box.size.height / 2, l.size.height + 0.5);
    for (std::size_t k = i + 1; k < l.nodes.size(); ++k) {
      const NodeBox& other = l.nodes[k];
      const bool apart = std::abs(box.centre.x - other.centre.x) >= (box.size.width + other.size.width) / 2 ||
                         std::abs(box.centre.y - other.centre.y) >= (box.size.height + other.size.height) / 2;
      EXPECT_TRUE(apart) << "nodes " << i << " and " << k << " overlap";
    }
  }
}

TEST(GraphLayout, EdgesRunFromTailToHeadDownTheFlow) {
  const Laid laid = LayOutProgram();
  const GraphLayout& l = laid.layout;
  for (std::size_t i = 0; i < l.edges.size(); ++i) {
    SCOPED_TRACE("edge " + std::to_string(i));
    const EdgePath& path = l.edges[i];
    const LayoutEdgeSpec& spec = laid.spec.edges[i];
    ASSERT_FALSE(path.splines.empty());
    for (const auto& spline : path.splines) EXPECT_EQ(spline.size() % 3, 1u) << "not a cubic Bezier spline";
    ASSERT_TRUE(path.arrowTip.has_value());
    EXPECT_LT(FromOutline(path.splines.front().front(), l.nodes[spec.from]), 3.0);
    EXPECT_LT(FromOutline(*path.arrowTip, l.nodes[spec.to]), 3.0);
    // Forward in the program is downwards on the page, but for the one
    // loop back to the start.
    const FlowEdge& e = laid.graph.edges[i];
    if (!e.toExit && e.target > e.at) {
      EXPECT_LT(l.nodes[spec.from].centre.y, l.nodes[spec.to].centre.y);
    }
    EXPECT_EQ(path.labelCentre.has_value(), !spec.label.empty());
  }
  const auto loop = std::find_if(laid.graph.edges.begin(), laid.graph.edges.end(),
                                 [](const FlowEdge& e) { return e.kind == FlowEdgeKind::kBranchTaken; });
  ASSERT_NE(loop, laid.graph.edges.end());
  EXPECT_EQ(loop->target, 0x40u);
}

TEST(GraphLayout, RefusesWhatItCannotLayOut) {
  LayoutSpec big;
  big.nodes.assign(11, GraphSize{10, 10});
  LayoutLimits limits;
  limits.maxNodes = 10;
  try {
    LayOutGraph(big, limits);
    ADD_FAILURE() << "a graph beyond the limit was laid out";
  } catch (const GraphLayoutError& e) {
    EXPECT_NE(std::string(e.what()).find("11 nodes"), std::string::npos) << e.what();
  }
  LayoutSpec dangling;
  dangling.nodes.assign(2, GraphSize{10, 10});
  dangling.edges.push_back({0, 2, {}, 1});
  EXPECT_THROW(LayOutGraph(dangling), GraphLayoutError);
  EXPECT_TRUE(LayOutGraph(LayoutSpec{}).nodes.empty());
}

// Runs f with the process's standard error going to a file; gives what was written.
template <class F>
std::string StderrOf(F&& f) {
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  const int saved = dup(2);
  dup2(fileno(capture), 2);
  f();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  std::rewind(capture);
  for (int c; (c = std::fgetc(capture)) != EOF;) text += static_cast<char>(c);
  std::fclose(capture);
  return text;
}

TEST(GraphLayout, GraphvizMessagesAreKeptNotPrinted) {
  LayoutSpec spec;
  spec.nodes.assign(2, GraphSize{20, 10});
  spec.edges.push_back({0, 1, "\xFF\xFE", 1});  // no UTF-8: Graphviz warns
  GraphLayout layout;
  const std::string printed = StderrOf([&] { layout = LayOutGraph(spec); });
  EXPECT_EQ(printed, "");
  EXPECT_FALSE(layout.warnings.empty());
  ASSERT_EQ(layout.nodes.size(), 2u);
}

// Labels are measured as in a fixed-pitch font (0.6 of the font size a
// character, 1.2 a line), whatever fonts the machine has: narrow and wide
// letters take the same room.
TEST(GraphLayout, EdgeLabelsMeasuredInFixedPitch) {
  LayoutSpec spec;
  spec.nodes.assign(3, GraphSize{20, 10});
  spec.edges.push_back({0, 1, "iiii", 1});
  spec.edges.push_back({0, 2, "WWWW", 1});
  spec.labelFontSize = 10;
  const GraphLayout l = LayOutGraph(spec);
  for (const EdgePath& e : l.edges) {
    ASSERT_TRUE(e.labelCentre.has_value());
    EXPECT_NEAR(e.labelSize.width, 4 * 0.6 * 10, 0.01);
    EXPECT_NEAR(e.labelSize.height, 1.2 * 10, 0.01);
  }
}

TEST(GraphLayout, CallGraphLaidOut) {
  const MemoryImage image = ImageOf({{0x0000, {0xEF20, 0xF000}},
                                     {0x0040, {0xEC30, 0xF000, 0xEC40, 0xF000, 0xD7FF}},  // CALL 0x60; CALL 0x80
                                     {0x0060, {0xEC40, 0xF000, 0x0012}},                  // CALL 0x80
                                     {0x0080, {0x0012}}});
  const Analysis analysis = Analysis::Run(image, {});
  const CallGraph graph = BuildCallGraph(analysis, {});
  const GraphLayout l = LayOutGraph(CallGraphLayoutSpec(graph, CallGraphTextSizer(graph, {})));
  ASSERT_EQ(l.nodes.size(), 3u);
  // Callers above their callees.
  for (const CallGraphEdge& e : graph.edges) EXPECT_LT(l.nodes[e.caller].centre.y, l.nodes[e.callee].centre.y);
}

TEST(GraphLayout, LayoutsFromSeveralThreadsAgree) {
  const Laid alone = LayOutProgram();
  std::vector<std::thread> threads;
  std::vector<int> differing(4, 0);
  for (std::size_t t = 0; t < differing.size(); ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 5; ++k) {
        const Laid laid = LayOutProgram();
        for (std::size_t i = 0; i < laid.layout.nodes.size(); ++i)
          differing[t] += laid.layout.nodes[i].centre.x != alone.layout.nodes[i].centre.x ||
                          laid.layout.nodes[i].centre.y != alone.layout.nodes[i].centre.y;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(differing, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace tolvane
