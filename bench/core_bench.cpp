// Benchmarks of the core on the generated images: HEX lines to the typed
// image, image to finished listing (without and with a device), the whole
// load, the analysis, its JSON document and its source, the include-file read and the
// device list. Rates are program words
// (for the include file: its lines) per second.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "device/discovery.h"
#include "device/inc_reader.h"
#include "device/sfr_table.h"
#include "hex/image_items.h"
#include "hex/memory_image.h"
#include "image_gen.h"
#include "output/json/json_printer.h"
#include "output/source/source_printer.h"
#include "reached_program.h"
#include "session/outputs.h"
#include "session/session.h"
#include "text/textfile.h"

namespace {

using tolvane::Session;
using tolvane::bench::GenerateImage;
using tolvane::bench::ImageKind;

constexpr const char* kHeaderDir = "/usr/share/gputils/header/";
constexpr const char* kDevice = "18F8722";

// Each image is generated once per process.
const tolvane::TextLines& Image(ImageKind kind) {
  static const tolvane::TextLines small(GenerateImage(ImageKind::k128K));
  static const tolvane::TextLines large(GenerateImage(ImageKind::k2M));
  return kind == ImageKind::k128K ? small : large;
}

ImageKind KindArg(const benchmark::State& state) { return state.range(0) == 0 ? ImageKind::k128K : ImageKind::k2M; }

// Whole program words of an image's items.
std::size_t WordItems(const std::vector<tolvane::ImageItem>& items) {
  std::size_t n = 0;
  for (const auto& item : items) n += item.kind == tolvane::ItemKind::kWord;
  return n;
}

void SetWordRate(benchmark::State& state, std::size_t words) {
  state.counters["words"] = benchmark::Counter(static_cast<double>(words) * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

bool HaveHeaderDir() {
  std::error_code ec;
  return std::filesystem::is_directory(kHeaderDir, ec);
}

// HEX lines to the typed image and its items.
void BM_ReadImage(benchmark::State& state) {
  const auto& lines = Image(KindArg(state));
  std::size_t words = 0;
  for (auto _ : state) {
    const tolvane::MemoryImage image = tolvane::MemoryImage::FromHexLines(lines);
    const auto items = tolvane::ItemsOf(image);
    words = WordItems(items);
    benchmark::DoNotOptimize(items.data());
  }
  SetWordRate(state, words);
}

// The image is read once; every iteration builds the whole listing from it
// (header, both walks, labels).
void RunBuildListing(benchmark::State& state, Session& dis) {
  Session::LoadOptions imageOnly;
  imageOnly.buildListing = false;
  imageOnly.makeWordList = false;
  dis.LoadHexLines(Image(KindArg(state)), imageOnly);
  const std::size_t words = WordItems(dis.items());
  for (auto _ : state) {
    dis.BuildListing();
    benchmark::DoNotOptimize(dis.listing().chars().data());
  }
  state.counters["lines"] = static_cast<double>(dis.listing().size());
  SetWordRate(state, words);
}

void BM_BuildListing(benchmark::State& state) {
  Session dis;
  RunBuildListing(state, dis);
}

void BM_BuildListingDevice(benchmark::State& state) {
  if (!HaveHeaderDir()) {
    state.SkipWithError("gputils header folder not found; case skipped");
    for (auto _ : state) {
    }
    return;
  }
  Session dis;
  dis.SelectDevice(kHeaderDir, kDevice);
  RunBuildListing(state, dis);
}

// HEX lines to finished listing, as a load does once the file is read.
void BM_LoadHexLines(benchmark::State& state) {
  const auto& lines = Image(KindArg(state));
  Session dis;
  for (auto _ : state) {
    dis.LoadHexLines(lines);
    benchmark::DoNotOptimize(dis.listing().chars().data());
  }
  SetWordRate(state, WordItems(dis.items()));
}

// The image is read once; every iteration runs the whole analysis of it
// (flow, BSR, tables, references, routines, regions), in the standard set
// without a device.
void BM_Analysis(benchmark::State& state) {
  const tolvane::MemoryImage image = tolvane::MemoryImage::FromHexLines(Image(KindArg(state)));
  const std::size_t words = WordItems(tolvane::ItemsOf(image));
  std::size_t regions = 0;
  for (auto _ : state) {
    const tolvane::Analysis analysis = tolvane::Analysis::Run(image, {});
    regions = analysis.Regions().size();
    benchmark::DoNotOptimize(regions);
  }
  state.counters["regions"] = static_cast<double>(regions);
  SetWordRate(state, words);
}

// The analysis of a program the flow reaches whole (argument 0: 128 KB,
// 1: 2 MB).
void BM_AnalysisReached(benchmark::State& state) {
  const std::uint32_t bytes = state.range(0) == 0 ? 128u << 10 : 2u << 20;
  const tolvane::MemoryImage image = tolvane::bench::ReachedProgram(bytes);
  std::size_t regions = 0;
  for (auto _ : state) {
    const tolvane::Analysis analysis = tolvane::Analysis::Run(image, {});
    regions = analysis.Regions().size();
    benchmark::DoNotOptimize(regions);
  }
  state.counters["regions"] = static_cast<double>(regions);
  SetWordRate(state, bytes / 2);
}

// An output of an analysis made once (`write(image, analysis, sink)`),
// written to a sink that only counts its bytes.
template <class Write>
void RunAnalysisOutput(benchmark::State& state, Write write) {
  const tolvane::MemoryImage image = tolvane::MemoryImage::FromHexLines(Image(KindArg(state)));
  const std::size_t words = WordItems(tolvane::ItemsOf(image));
  const tolvane::Analysis analysis = tolvane::Analysis::Run(image, {});
  std::size_t bytes = 0;
  const tolvane::LineBlockSink count = [&](const tolvane::TextLines& block) {
    bytes += block.chars().size() + block.size();
  };
  for (auto _ : state) {
    bytes = 0;
    write(image, analysis, count);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  SetWordRate(state, words);
}

// The JSON document.
void BM_AnalysisJson(benchmark::State& state) {
  RunAnalysisOutput(state, [](const auto& image, const auto& analysis, const auto& sink) {
    tolvane::WriteJson(image, analysis, {}, sink);
  });
}

// The gpasm source, without a device.
void BM_Source(benchmark::State& state) {
  RunAnalysisOutput(state, [](const auto& image, const auto& analysis, const auto& sink) {
    tolvane::WriteSource(image, analysis, {}, {}, sink);
  });
}

void BM_ProcessIncFile(benchmark::State& state) {
  const std::filesystem::path file = std::string(kHeaderDir) + "p18f8722.inc";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    state.SkipWithError("p18f8722.inc not found; case skipped");
    for (auto _ : state) {
    }
    return;
  }
  const std::size_t lines = tolvane::ReadTextLines(file).size();
  std::size_t entries = 0;
  for (auto _ : state) {
    tolvane::SfrTable sfr;
    tolvane::DeviceData dev;
    tolvane::ProcessIncFile(file, sfr, dev);
    entries = sfr.DeviceEntryCount() + dev.bitNames.size() + dev.configOptions.size();
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["lines"] = benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

// The device list of gputils' header folder, as the device dialog and
// --list-devices make it (argument 1: each file's head read to see whether it
// names a device; 0: the file names alone, for comparison).
void BM_ListDevices(benchmark::State& state) {
  std::error_code ec;
  if (!std::filesystem::is_directory(kHeaderDir, ec)) {
    state.SkipWithError("gputils' header folder not found; case skipped");
    for (auto _ : state) {
    }
    return;
  }
  std::size_t devices = 0;
  for (auto _ : state) {
    devices = state.range(0) ? tolvane::ListDevices(kHeaderDir).size()
                             : tolvane::DeviceNamesFromFiles(tolvane::FindIncFiles(kHeaderDir)).size();
    benchmark::DoNotOptimize(devices);
  }
  state.counters["devices"] = static_cast<double>(devices);
}

// Argument 0: the 128 KB image; 1: the 2 MB image.
BENCHMARK(BM_ReadImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildListing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildListingDevice)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadHexLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Analysis)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisReached)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisJson)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Source)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessIncFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListDevices)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
