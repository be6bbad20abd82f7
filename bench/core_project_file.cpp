// Reading a reader's project and a gpdasm label file of many entries: the
// time grows with the file, not with its square (200,000 [[ranges]] within a
// second, 40,000 <CDATA> ranges likewise).
#include <benchmark/benchmark.h>

#include <string>

#include "project/project.h"
#include "project/ulist.h"
#include "text/textfile.h"

namespace {

// A project of n ranges, every other word marked, in the file's own order.
std::string RangesProject(std::size_t n) {
  std::string text = "format = 1\n";
  char buf[96];
  for (std::size_t i = 0; i < n; ++i) {
    const auto start = static_cast<unsigned>(i * 4);
    std::snprintf(buf, sizeof buf, "\n[[ranges]]\nstart = 0x%06X\nend = 0x%06X\nmark = \"%s\"\n", start, start + 2,
                  i % 2 ? "words" : "code");
    text += buf;
  }
  return text;
}

// A label file of n data names, each over a range of its own; from the last
// address down when `downwards`.
std::string CdataUlist(std::size_t n, bool downwards) {
  std::string text = "[CODE]\n<CDATA>{\n";
  char buf[64];
  for (std::size_t i = 0; i < n; ++i) {
    const auto start = static_cast<unsigned>((downwards ? n - 1 - i : i) * 8);
    std::snprintf(buf, sizeof buf, "d%zu = 0x%06X:0x%06X\n", i, start, start + 3);
    text += buf;
  }
  return text + "}\n";
}

void BM_ReadProjectRanges(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string text = RangesProject(n);
  for (auto _ : state) {
    const tolvane::Project p = tolvane::ParseProject(text, "bench.tolvane");
    if (p.Ranges().size() != n) state.SkipWithError("ranges lost");
  }
  state.counters["ranges/s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ImportUlistRanges(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const tolvane::TextLines lines = tolvane::SplitLines(CdataUlist(n, state.range(1) != 0));
  for (auto _ : state) {
    tolvane::Project p;
    tolvane::ImportUlist(p, lines);
    if (p.Ranges().size() != n) state.SkipWithError("ranges lost");
  }
  state.counters["ranges/s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_ReadProjectRanges)->Arg(10000)->Arg(40000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportUlistRanges)
    ->ArgsProduct({{10000, 40000}, {0, 1}})
    ->ArgNames({"", "downwards"})
    ->Unit(benchmark::kMillisecond);
