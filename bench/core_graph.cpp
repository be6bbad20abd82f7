// The graphs as a front end shows them: the control-flow graph of a routine
// of 500 blocks (and of nearly 2,000, the layout's bound) built, sized from
// the source's lines and laid out by `dot`; the call graph of the 2 MB image
// and of a program the flow reaches whole, around a routine and whole
// (within a node bound), built and laid out.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/analysis.h"
#include "hex/memory_image.h"
#include "image_gen.h"
#include "output/graph/call_graph.h"
#include "output/graph/flow_graph.h"
#include "output/graph/graph_text.h"
#include "output/graph/layout/graph_layout.h"
#include "reached_program.h"

namespace {

using tolvane::bench::GenerateImage;
using tolvane::bench::ImageKind;

constexpr std::uint32_t kMain = 0x100;

void Put(std::vector<std::uint8_t>& bytes, std::uint32_t at, std::uint16_t word) {
  if (bytes.size() < at + 2) bytes.resize(at + 2, 0xFF);
  bytes[at] = static_cast<std::uint8_t>(word & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(word >> 8);
}

std::uint16_t Relative(std::uint16_t base, std::uint32_t at, std::uint32_t target, unsigned bits) {
  const auto n = static_cast<std::int32_t>(target / 2) - static_cast<std::int32_t>(at / 2 + 1);
  return static_cast<std::uint16_t>(base | (static_cast<std::uint32_t>(n) & ((1u << bits) - 1)));
}

// One routine of `groups` groups of four blocks each: a load and a skip; a
// BRA two groups on; a BZ back to the group before (a loop); an INCF and a
// CALL of a routine that returns. Reached from the reset vector's GOTO.
tolvane::MemoryImage RoutineOfGroups(std::uint32_t groups) {
  constexpr std::uint32_t kGroupBytes = 14;
  const std::uint32_t end = kMain + groups * kGroupBytes;  // the RETURN of the routine
  const std::uint32_t callee = end + 2;
  std::vector<std::uint8_t> bytes;
  Put(bytes, 0, static_cast<std::uint16_t>(0xEF00 | ((kMain / 2) & 0xFF)));  // GOTO main
  Put(bytes, 2, static_cast<std::uint16_t>(0xF000 | (kMain / 2) >> 8));
  Put(bytes, 0x08, 0x0010);  // RETFIE
  Put(bytes, 0x18, 0x0010);  // RETFIE
  for (std::uint32_t g = 0; g < groups; ++g) {
    const std::uint32_t at = kMain + g * kGroupBytes;
    const std::uint32_t forward = g + 2 < groups ? at + 2 * kGroupBytes : end;
    const std::uint32_t back = g > 0 ? at - kGroupBytes : at;
    Put(bytes, at, 0x5020);                                                           // MOVF 0x20, W
    Put(bytes, at + 2, 0xB021);                                                       // BTFSC 0x21, 0
    Put(bytes, at + 4, Relative(0xD000, at + 4, forward, 11));                        // BRA forward
    Put(bytes, at + 6, Relative(0xE000, at + 6, back, 8));                            // BZ back
    Put(bytes, at + 8, 0x2A22);                                                       // INCF 0x22, F
    Put(bytes, at + 10, static_cast<std::uint16_t>(0xEC00 | ((callee / 2) & 0xFF)));  // CALL callee
    Put(bytes, at + 12, static_cast<std::uint16_t>(0xF000 | (callee / 2) >> 8));
  }
  Put(bytes, end, 0x0012);     // RETURN
  Put(bytes, callee, 0x0012);  // RETURN
  tolvane::MemoryImage image;
  image.Write(0, bytes.data(), bytes.size());
  return image;
}

struct Prepared {
  tolvane::MemoryImage image;
  tolvane::Analysis analysis;
};

// Building, sizing by the source's lines and laying out the control-flow
// graph of a routine of `argument` blocks (the source's text made once: a
// front end has its lines at hand).
void BM_FlowGraphLayout(benchmark::State& state) {
  Prepared p{RoutineOfGroups(static_cast<std::uint32_t>(state.range(0) / 4)), {}};
  p.analysis = tolvane::Analysis::Run(p.image, {});
  const tolvane::SourceGraphText source(p.image, p.analysis, {}, {});
  const tolvane::GraphText text = source.Text();
  std::size_t blocks = 0, edges = 0;
  for (auto _ : state) {
    const auto graph = tolvane::BuildFlowGraphAt(p.image, p.analysis, {}, kMain);
    const tolvane::GraphLayout layout =
        tolvane::LayOutGraph(tolvane::FlowGraphLayoutSpec(*graph, tolvane::FlowGraphTextSizer(*graph, text)));
    blocks = graph->blocks.size();
    edges = graph->edges.size();
    benchmark::DoNotOptimize(layout.nodes.data());
  }
  state.counters["blocks"] = static_cast<double>(blocks);
  state.counters["edges"] = static_cast<double>(edges);
}

const Prepared& Large() {
  static const Prepared p = [] {
    Prepared prepared{tolvane::MemoryImage::FromHexLines(tolvane::TextLines(GenerateImage(ImageKind::k2M))), {}};
    prepared.analysis = tolvane::Analysis::Run(prepared.image, {});
    return prepared;
  }();
  return p;
}

// The routine of the 2 MB image with the most callers and callees.
std::uint32_t BusiestRoutine(const tolvane::Analysis& analysis) {
  std::uint32_t busiest = 0;
  std::size_t most = 0;
  for (const tolvane::Routine& r : analysis.Routines())
    if (r.calls.size() + r.callers.size() > most) {
      most = r.calls.size() + r.callers.size();
      busiest = r.entry;
    }
  return busiest;
}

void LayOutCallGraph(benchmark::State& state, const tolvane::Analysis& analysis,
                     const tolvane::CallGraphOptions& options) {
  const tolvane::GraphText names;  // the sizes from the addresses' text
  std::size_t nodes = 0, edges = 0;
  for (auto _ : state) {
    const tolvane::CallGraph graph = tolvane::BuildCallGraph(analysis, options);
    const tolvane::GraphLayout layout =
        tolvane::LayOutGraph(tolvane::CallGraphLayoutSpec(graph, tolvane::CallGraphTextSizer(graph, names)));
    nodes = graph.nodes.size();
    edges = graph.edges.size();
    benchmark::DoNotOptimize(layout.nodes.data());
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["edges"] = static_cast<double>(edges);
}

// The call graph of the 2 MB image around its busiest routine (arguments:
// the depth of callers and of callees), built and laid out.
void BM_CallGraphAround2M(benchmark::State& state) {
  const Prepared& p = Large();
  tolvane::CallGraphOptions options;
  options.centre = BusiestRoutine(p.analysis);
  options.callerDepth = static_cast<unsigned>(state.range(0));
  options.calleeDepth = static_cast<unsigned>(state.range(1));
  LayOutCallGraph(state, p.analysis, options);
}

// The whole call graph of the 2 MB image (20,493 routines), built only.
void BM_CallGraphWhole2MBuild(benchmark::State& state) {
  const Prepared& p = Large();
  std::size_t nodes = 0;
  for (auto _ : state) {
    const tolvane::CallGraph graph = tolvane::BuildCallGraph(p.analysis, {});
    nodes = graph.nodes.size();
    benchmark::DoNotOptimize(graph.edges.data());
  }
  state.counters["nodes"] = static_cast<double>(nodes);
}

// The whole call graph of the 2 MB image bounded to `argument` routines,
// built and laid out: how far `dot` goes within the budget.
void BM_CallGraphBounded2M(benchmark::State& state) {
  tolvane::CallGraphOptions options;
  options.maxNodes = static_cast<std::size_t>(state.range(0));
  LayOutCallGraph(state, Large().analysis, options);
}

// The whole call graph of a 2 MB program the flow reaches whole.
void BM_CallGraphReached2M(benchmark::State& state) {
  static const Prepared p = [] {
    Prepared prepared{tolvane::bench::ReachedProgram(2u << 20), {}};
    prepared.analysis = tolvane::Analysis::Run(prepared.image, {});
    return prepared;
  }();
  LayOutCallGraph(state, p.analysis, {});
}

}  // namespace

BENCHMARK(BM_FlowGraphLayout)->Arg(500)->Arg(1992)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallGraphAround2M)->Args({1, 2})->Args({2, 3})->Args({3, 4})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallGraphWhole2MBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallGraphBounded2M)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallGraphReached2M)->Unit(benchmark::kMillisecond);
