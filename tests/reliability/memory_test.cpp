// Peak memory of tolvane-cli on the largest inputs of each shape, measured
// with /usr/bin/time. Peak memory is to stay at or under the larger of ten
// times the HEX file's size and one and a half times the output's, plus 64 MiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "../../bench/image_gen.h"
#include "reliability/reliability_support.h"
#include "support/test_support.h"
#include "text/textfile.h"

namespace fs = std::filesystem;
using tolvane::test::TempDir;
using namespace tolvane::reliability;

namespace {

constexpr std::size_t kLimit = tolvane::kMaxInputFileBytes;

struct MemoryCase {
  std::string name;
  std::function<void(std::ofstream&)> write;
  // Plain build only: under AddressSanitizer the case takes minutes and
  // gigabytes, or its peak is mostly the sanitizer's quarantine of freed blocks
  // (256 MB by default), not the program's own memory.
  bool plainOnly = false;
  std::vector<std::string> options = {};  // beside the file and -o
  int status = 0;
};

// An extended linear address record.
std::string Segment(unsigned upper) {
  char line[32];
  std::snprintf(line, sizeof line, ":02000004%04X%02X", upper,
                (0x100 - ((6 + (upper >> 8) + (upper & 0xFF)) & 0xFF)) & 0xFF);
  return line;
}

// About 60 MiB of one-byte records, each 34 bytes past the one before, from
// `base` on: millions of records of one lone byte each.
void SparseBytes(std::ofstream& f, std::uint32_t base) {
  const std::size_t lines = (60u << 20) / 14;  // ":01AAAA00BBCC" and LF
  std::uint32_t upper = ~0u;
  for (std::size_t i = 0; i < lines; ++i) {
    const std::uint32_t address = base + static_cast<std::uint32_t>(i * 34);
    if (address >> 16 != upper) {
      upper = address >> 16;
      f << Segment(upper) << '\n';
    }
    f << DataRecord(address & 0xFFFF, {static_cast<unsigned char>(i)}) << '\n';
  }
}

// The benchmarks' 2 MB image.
void TwoMegabyteImage(std::ofstream& f) {
  for (const auto& line : tolvane::bench::GenerateImage(tolvane::bench::ImageKind::k2M)) f << line << "\r\n";
}

// A 2 MB program of nothing but BRA and RCALL.
void TwoMegabyteBranches(std::ofstream& f) {
  std::mt19937 gen(18);
  for (std::uint32_t address = 0; address < (2u << 20); address += 16) {
    if (address % 0x10000 == 0) f << Segment(address >> 16) << '\n';
    std::vector<unsigned char> bytes;
    for (int w = 0; w < 8; ++w) {
      const unsigned word = (gen() & 1 ? 0xD000u : 0xD800u) | (gen() & 0x7FF);  // BRA or RCALL
      bytes.push_back(static_cast<unsigned char>(word & 0xFF));
      bytes.push_back(static_cast<unsigned char>(word >> 8));
    }
    f << DataRecord(address & 0xFFFF, bytes) << '\n';
  }
}

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

// 64 MiB in all of `unit` over and over after one data record, so that the
// file is read, not refused: lines that are no records, or blank ones.
std::function<void(std::ofstream&)> AfterARecord(std::string unit) {
  return [unit](std::ofstream& f) {
    const std::string record = DataRecord(0, {0x12, 0xEF});
    f << record << '\n';
    std::string block;
    while (block.size() < (1u << 20)) block += unit;
    std::size_t left = kLimit - record.size() - 1;
    for (; left >= block.size(); left -= block.size()) f << block;
    for (; left >= unit.size(); left -= unit.size()) f << unit;
  };
}

// One data record of 16.7 million NOP words, 64 MiB with its line end.
void OneLongRecord(std::ofstream& f) {
  const std::size_t words = (kLimit - 12) / 4;
  f << ":FF000000";
  const std::string block(4 * 4096, '0');
  for (std::size_t w = 0; w < words; w += 4096)
    f.write(block.data(), static_cast<std::streamsize>(4 * std::min<std::size_t>(4096, words - w)));
  f << "FF\n";
}

// The case in each mode of output: the listing, the word list, the source
// and the JSON document.
void InEveryMode(std::vector<MemoryCase>& cases, const std::string& name,
                 const std::function<void(std::ofstream&)>& write) {
  const std::pair<const char*, const char*> modes[] = {
      {"", nullptr}, {"AsWords", "--words"}, {"AsSource", "--source"}, {"AsJson", "--json"}};
  for (const auto& [suffix, option] : modes) {
    MemoryCase c{name + suffix, write, true};
    if (option) c.options = {option};
    cases.push_back(std::move(c));
  }
}

std::vector<MemoryCase> MemoryCases() {
  std::vector<MemoryCase> cases = {
      // Refused (no records), once every line has been looked at.
      {"BlankLines", [](std::ofstream& f) { f << std::string(kLimit, '\n'); }, false, {}, 1},
      {"MillionOneWordRecords",
       [](std::ofstream& f) {
         for (unsigned i = 0; i < 1'000'000; ++i) f << DataRecord((i * 2) & 0xFFFF, {0, 0}) << '\n';
       }},
      {"TwoMegabyteImage", TwoMegabyteImage},
      {"SparseBytes", [](std::ofstream& f) { SparseBytes(f, 0); }, true},
      // The same configuration byte written again and again, explained each
      // time from the include file.
      {"RepeatedConfiguration",
       [](std::ofstream& f) {
         f << Segment(0x0030) << '\n';
         const std::string record = DataRecord(1, {0x22});  // CONFIG1H
         for (std::size_t i = 0; i < (60u << 20) / (record.size() + 1); ++i) f << record << '\n';
       },
       true,
       {"--device", "18F452"}},
      // As gpasm source: the same lone bytes, far above program memory.
      {"SparseBytesAbove16MBAsSource", [](std::ofstream& f) { SparseBytes(f, 0x1000000); }, true, {"--source"}},
      // A program of nothing but branches and calls: a label on nearly every word.
      {"TwoMegabyteBranchesAsSource", TwoMegabyteBranches, true, {"--source"}},
      // The analysis as JSON: the bench image (code and data by flow) and
      // the branches (a reference and a label on nearly every word).
      {"TwoMegabyteImageAsJson", TwoMegabyteImage, true, {"--json"}},
      {"TwoMegabyteBranchesAsJson", TwoMegabyteBranches, true, {"--json"}},
  };
  // Lines that are no records, blank (LF, CR LF), short (a warning each)
  // and long, and one record line of 64 MiB: in every mode.
  InEveryMode(cases, "BlankLinesAfterARecord", AfterARecord("\n"));
  InEveryMode(cases, "CrLfBlankLinesAfterARecord", AfterARecord("\r\n"));
  InEveryMode(cases, "ShortLinesNoRecords", AfterARecord("x\n"));
  InEveryMode(cases, "LongLinesNoRecords", AfterARecord(std::string(1023, 'y') + "\n"));
  InEveryMode(cases, "OneLongRecord", OneLongRecord);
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
  const fs::path out = tmp.path() / "listing.txt";
  std::vector<std::string> args{hex.string(), "-o", out.string()};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const ChildRun r = RunCliLimited(args, {.measureMemory = true});
  ASSERT_EQ(r.status, c.status) << r.err;
  ASSERT_GE(r.maxRssKb, 0) << "/usr/bin/time did not measure (scripts/setup installs it)";

  std::error_code ec;
  const auto outSize = static_cast<long>(fs::exists(out, ec) ? fs::file_size(out) : 0);
  const long boundKb = (std::max(10 * size, 3 * outSize / 2) + (64l << 20)) / 1024;
  std::cout << c.name << ": " << size << " bytes of HEX text, " << outSize << " bytes written, peak " << r.maxRssKb
            << " KB, bound " << boundKb << " KB (" << (r.maxRssKb * 100 / boundKb) << " %)\n";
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
                         [](const ::testing::TestParamInfo<MemoryCase>& test) { return test.param.name; });

}  // namespace
