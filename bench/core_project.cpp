// A reader's rename on the 2 MB image (and the 128 KB one): the project edit
// and the label names made anew, and the edit with the whole source written
// again. The analysis is run once: a name changes no code or data.
#include <benchmark/benchmark.h>

#include <string>

#include "analysis/analysis.h"
#include "hex/memory_image.h"
#include "image_gen.h"
#include "names/labels.h"
#include "output/source/source_printer.h"
#include "project/project.h"

namespace {

using tolvane::bench::GenerateImage;
using tolvane::bench::ImageKind;

struct Prepared {
  tolvane::MemoryImage image;
  tolvane::Analysis analysis;
  tolvane::Project project;
  std::uint32_t renamed = 0;  // the address of a routine called from somewhere
};

// An image, its analysis and a project naming every label of it.
const Prepared& Prepare(ImageKind kind) {
  static Prepared cache[2];
  Prepared& p = cache[kind == ImageKind::k128K ? 0 : 1];
  if (!p.image.Runs().empty()) return p;
  p.image = tolvane::MemoryImage::FromHexLines(tolvane::TextLines(GenerateImage(kind)));
  p.analysis = tolvane::Analysis::Run(p.image, tolvane::AnalysisOptions{});
  const tolvane::Labels labels = tolvane::Labels::Collect(p.image, p.analysis, {});
  for (const tolvane::Label& l : labels.All())
    p.project.Apply(
        tolvane::ProjectEdit::SetName(tolvane::NameKind::kCode, l.address, "n" + std::to_string(l.address)));
  for (const tolvane::Routine& r : p.analysis.Routines())
    if (!r.callers.empty() && labels.At(r.entry)) {
      p.renamed = r.entry;
      break;
    }
  return p;
}

ImageKind KindArg(const benchmark::State& state) { return state.range(0) == 0 ? ImageKind::k128K : ImageKind::k2M; }

// The edit and the names every printer takes (Labels), made anew.
void BM_RenameLabels(benchmark::State& state) {
  const Prepared& p = Prepare(KindArg(state));
  tolvane::Project project = p.project;
  int n = 0;
  for (auto _ : state) {
    project.Apply(
        tolvane::ProjectEdit::SetName(tolvane::NameKind::kCode, p.renamed, "renamed_" + std::to_string(n++ % 2)));
    const tolvane::Labels labels = tolvane::Labels::Collect(p.image, p.analysis, {}, &project);
    benchmark::DoNotOptimize(labels.All().data());
  }
  state.counters["names"] = static_cast<double>(project.Names(tolvane::NameKind::kCode).size());
}

// The edit and the whole source with the new name.
void BM_RenameSource(benchmark::State& state) {
  const Prepared& p = Prepare(KindArg(state));
  tolvane::Project project = p.project;
  tolvane::SourceOptions options;
  options.project = &project;
  int n = 0;
  for (auto _ : state) {
    project.Apply(
        tolvane::ProjectEdit::SetName(tolvane::NameKind::kCode, p.renamed, "renamed_" + std::to_string(n++ % 2)));
    const tolvane::TextLines source = tolvane::BuildSource(p.image, p.analysis, options, {});
    benchmark::DoNotOptimize(source.size());
  }
}

}  // namespace

BENCHMARK(BM_RenameLabels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameSource)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
