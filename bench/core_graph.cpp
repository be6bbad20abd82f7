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
#include "graph_images.h"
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

using tolvane::bench::RoutineOfGroups;
constexpr std::uint32_t kMain = tolvane::bench::kGraphMain;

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
