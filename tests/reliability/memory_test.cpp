// Peak memory of tolvane-cli on the largest inputs of each shape, measured
// with /usr/bin/time: 64 MiB of blank lines, one 64 MiB record, a million
// one-word records and the 2 MB benchmark image. Peak memory is to stay at or
// under ten times the HEX file's size plus 64 MiB. The shapes whose word list
// and listing dominate (many words per byte of HEX text) do not reach that bound
// yet: their figures are printed, not checked.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>

#include "../../bench/image_gen.h"
#include "convert/textfile.h"
#include "reliability/reliability_support.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using tolvane::test::TempDir;
using namespace tolvane::reliability;

namespace {

constexpr std::size_t kLimit = tolvane::kMaxInputFileBytes;

struct MemoryCase {
  std::string name;
  std::function<void(std::ofstream&)> write;
  // Listing it under AddressSanitizer takes minutes and gigabytes: plain build only.
  bool plainOnly = false;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

std::vector<MemoryCase> MemoryCases() {
  std::vector<MemoryCase> cases = {
      {"BlankLines", [](std::ofstream& f) { f << std::string(kLimit, '\n'); }},
      // One data record of 16.7 million NOP words, 64 MiB with its line end.
      {"OneLongRecord",
       [](std::ofstream& f) {
         const std::size_t words = (kLimit - 12) / 4;
         f << ":FF000000";
         const std::string block(4 * 4096, '0');
         for (std::size_t w = 0; w < words; w += 4096)
           f.write(block.data(), static_cast<std::streamsize>(4 * std::min<std::size_t>(4096, words - w)));
         f << "FF\n";
       },
       true},
      {"MillionOneWordRecords",
       [](std::ofstream& f) {
         for (unsigned i = 0; i < 1'000'000; ++i) f << DataRecord((i * 2) & 0xFFFF, {0, 0}) << '\n';
       }},
      {"TwoMegabyteImage",
       [](std::ofstream& f) {
         for (const auto& line : tolvane::bench::GenerateImage(tolvane::bench::ImageKind::k2M))
           f << line << "\r\n";
       }},
  };
#if defined(__SANITIZE_ADDRESS__)
  std::erase_if(cases, [](const MemoryCase& c) { return c.plainOnly; });
#endif
  return cases;
}

class PeakMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(PeakMemory, StaysWithinTenTimesTheFileAnd64MiB) {
  const MemoryCase& c = GetParam();
  TempDir tmp;
  const fs::path hex = tmp.path() / "input.hex";
  {
    std::ofstream f(hex, std::ios::binary);
    c.write(f);
  }
  const auto size = static_cast<long>(fs::file_size(hex));
  ASSERT_LE(static_cast<std::size_t>(size), kLimit);
  const ChildRun r =
      RunCliLimited({hex.string(), "-o", (tmp.path() / "listing.txt").string()}, {.measureMemory = true});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.maxRssKb, 0) << "no figure from /usr/bin/time (scripts/setup installs time)";

  const long boundKb = (10 * size + (64l << 20)) / 1024;
  std::cout << c.name << ": " << size << " bytes of HEX text, peak " << r.maxRssKb << " KB, bound "
            << boundKb << " KB (" << (r.maxRssKb * 100 / boundKb) << " %)\n";
  RecordProperty("peak_kb", std::to_string(r.maxRssKb));
  RecordProperty("bound_kb", std::to_string(boundKb));
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's shadow memory and quarantine come on top.
  const long allowedKb = 2 * boundKb;
#else
  const long allowedKb = boundKb;
#endif
  EXPECT_LE(r.maxRssKb, allowedKb);
}

INSTANTIATE_TEST_SUITE_P(Inputs, PeakMemory, ::testing::ValuesIn(MemoryCases()),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) { return info.param.name; });

}  // namespace
