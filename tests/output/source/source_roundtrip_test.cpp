// The source printer's promise, checked with the assembler itself: gpasm turns
// the source back into the image it was made from. Images are compared as
// memory: every byte of the original at its address with its value; gpasm
// writes whole words, so the rebuilt image may also hold the other byte of a
// word the original holds one byte of, and that byte must be 0xFF.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/image_gen.h"
#include "hex/memory_image.h"
#include "support/corpus.h"
#include "support/gpasm.h"
#include "support/test_support.h"
#include "text/textfile.h"

namespace fs = std::filesystem;
using tolvane::MemoryImage;
using tolvane::test::CompareImages;
using tolvane::test::GpasmPart;
using tolvane::test::HaveGpasm;
using tolvane::test::TempDir;

namespace {

struct Outcome {
  std::string problem;  // empty: the round trip holds
  std::size_t bytes = 0;
  std::size_t warnings = 0;
  std::string cliErr = {};  // what tolvane-cli wrote to standard error
};

// Makes the source of hexFile with cliArgs, assembles it with gpasmArgs and
// compares with the original image, or with `expected` when given. gpasm may
// warn only that an address lies beyond the device's memory (220); any other
// warning, message or error is a failure.
Outcome RoundTrip(const fs::path& hexFile, const std::vector<std::string>& cliArgs,
                  const std::vector<std::string>& gpasmArgs, const MemoryImage* expected = nullptr) {
  TempDir tmp;
  const fs::path source = tmp.path() / "source.asm";
  std::vector<std::string> args = {hexFile.string(), "--source", "-o", source.string()};
  args.insert(args.end(), cliArgs.begin(), cliArgs.end());
  Outcome o;
  const auto cli = tolvane::test::RunCli(args);
  if (cli.status != 0) return {"tolvane-cli failed: " + cli.err};
  o.cliErr = cli.err;

  const tolvane::test::Assembled back = tolvane::test::Assemble(source, gpasmArgs);
  o.warnings = back.beyondMemory;
  if (!back.problem.empty()) {
    o.problem = back.problem;
    return o;
  }
  const MemoryImage original = MemoryImage::FromHexLines(tolvane::ReadTextLines(hexFile));
  o.problem = CompareImages(expected ? *expected : original, back.image);
  o.bytes = original.ByteCount();
  return o;
}

// Writes a HEX file of the bytes at their addresses.
void WriteBytes(const fs::path& path, const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& chunks) {
  std::vector<std::string> lines;
  tolvane::bench::HexImageWriter out(lines);
  for (const auto& [address, bytes] : chunks) out.Data(address, bytes);
  out.End();
  tolvane::WriteTextLinesAtomic(path, lines);
}

void WriteImage(const fs::path& path, const std::vector<std::uint16_t>& words) {
  std::vector<std::uint8_t> bytes;
  for (std::uint16_t w : words) {
    bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  std::vector<std::string> lines;
  tolvane::bench::HexImageWriter out(lines);
  out.Data(0, bytes);
  out.End();
  tolvane::WriteTextLinesAtomic(path, lines);
}

}  // namespace

TEST(SourceRoundTrip, CorpusAndExamples) {
  ASSERT_TRUE(HaveGpasm()) << tolvane::test::kNoGputils;
  const std::vector<tolvane::test::CorpusImage> images = tolvane::test::CorpusImages();
  ASSERT_FALSE(images.empty());

  std::map<std::string, int> perOrigin;
  std::size_t runs = 0, withDevice = 0, bytes = 0, warnings = 0;
  for (const auto& image : images) {
    const std::string name = image.hex.filename().string();
    bool known = false;
    const std::string part = GpasmPart(image.device, known);
    ++perOrigin[OriginName(image.origin)];
    {
      SCOPED_TRACE(name + " without a device, gpasm -p " + part);
      const Outcome o = RoundTrip(image.hex, {}, {"-p", part});
      EXPECT_EQ(o.problem, "");
      bytes += o.bytes;
      warnings += o.warnings;
      ++runs;
    }
    if (known) {
      SCOPED_TRACE(name + " with --device " + image.device);
      const Outcome o = RoundTrip(image.hex, {"--device", image.device}, {});
      EXPECT_EQ(o.problem, "");
      bytes += o.bytes;
      warnings += o.warnings;
      ++runs;
      ++withDevice;
    }
  }
  std::string counts;
  for (const auto& [origin, n] : perOrigin) counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " + origin;
  std::cout << "[ round trip ] " << images.size() << " images (" << counts << "), " << runs << " round trips ("
            << withDevice << " with a device), " << bytes << " bytes compared, " << warnings
            << " gpasm warnings 220 (address beyond the part's memory)\n";
  EXPECT_GT(perOrigin["corpus"], 0);
  EXPECT_GT(perOrigin["example"], 0);
}

// Every 16-bit word once, in standard and extended mode; then every word as
// the first word of a pair whose second word is 1111 xxxx xxxx xxxx, so that
// each two-word instruction comes out whole; and the random 128 KB image of
// the benchmarks.
TEST(SourceRoundTrip, GeneratedImages) {
  ASSERT_TRUE(HaveGpasm()) << tolvane::test::kNoGputils;
  TempDir tmp;
  std::vector<std::uint16_t> every(65536), paired;
  for (std::uint32_t w = 0; w < 65536; ++w) every[w] = static_cast<std::uint16_t>(w);
  // Pairs fill 256 KB: the first 128 KB of them go in one image, the rest in
  // a second, each within a 128 KB part.
  for (std::uint32_t w = 0; w < 65536; ++w) {
    paired.push_back(static_cast<std::uint16_t>(w));
    paired.push_back(static_cast<std::uint16_t>(0xF000 | ((w * 7u) & 0xFFF)));
  }
  WriteImage(tmp.path() / "every.hex", every);
  WriteImage(tmp.path() / "pairs1.hex", {paired.begin(), paired.begin() + 65536});
  WriteImage(tmp.path() / "pairs2.hex", {paired.begin() + 65536, paired.end()});
  tolvane::WriteTextLinesAtomic(tmp.path() / "random128k.hex",
                                tolvane::bench::GenerateImage(tolvane::bench::ImageKind::k128K));

  struct Case {
    const char* file;
    bool extended;
  };
  const Case cases[] = {{"every.hex", false},      {"every.hex", true},     {"pairs1.hex", false},
                        {"pairs1.hex", true},      {"pairs2.hex", false},   {"pairs2.hex", true},
                        {"random128k.hex", false}, {"random128k.hex", true}};
  std::size_t bytes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.extended ? " extended" : " standard"));
    std::vector<std::string> gpasm = {"-p", "p18f8722"};
    if (c.extended) gpasm.push_back("-y");
    const Outcome o = RoundTrip(tmp.path() / c.file, {c.extended ? "--extended" : "--standard"}, gpasm);
    EXPECT_EQ(o.problem, "");
    EXPECT_EQ(o.warnings, 0u);
    bytes += o.bytes;
  }
  std::cout << "[ round trip ] generated images: " << std::size(cases) << " round trips, " << bytes
            << " bytes compared\n";
}

// A program written for the extended set, assembled with gpasm -y: its source
// in extended mode assembles back, with the device (whose XINST bit the image
// sets, so no option is needed) and without.
TEST(SourceRoundTrip, ExtendedFixture) {
  ASSERT_TRUE(HaveGpasm()) << tolvane::test::kNoGputils;
  const fs::path hex = fs::path(TOLVANE_TEST_DATA) / "source" / "extended_18f4550.hex";
  for (const bool device : {false, true}) {
    SCOPED_TRACE(device ? "with --device 18F4550" : "without a device");
    const Outcome o = device ? RoundTrip(hex, {"--device", "18F4550"}, {"-y"})
                             : RoundTrip(hex, {"--extended"}, {"-y", "-p", "p18f4550"});
    EXPECT_EQ(o.problem, "");
    EXPECT_EQ(o.warnings, 0u);
  }
}

// gpasm takes 0xF00000 and up for data EEPROM (byte addressed: `de`, an odd
// org) only within the EEPROM it knows the part to have; above it, and on a
// part without EEPROM, for program memory, where an odd org is an error and a
// lone byte is padded with 0x00. Each image here failed before, as noted.
TEST(SourceRoundTrip, DataAtEepromAddresses) {
  if (!HaveGpasm()) GTEST_SKIP() << "gpasm (gputils) is not installed";
  if (tolvane::test::GputilsHeaderDir().empty()) GTEST_SKIP() << "gputils' include files are not installed";
  TempDir tmp;
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> bytes;
    std::vector<std::string> cli, gpasm;
  };
  const std::vector<std::uint8_t> one = {0x41}, three = {0x41, 0x42, 0x43};
  const Case cases[] = {
      // was `de 0x41` at 0xF00100: gpasm wrote 41 00
      {"f00100_18f452", {{0xF00100, one}}, {"--device", "18F452"}, {}},
      // was `org 0xF00101`: Error[157]
      {"f00101_18f452", {{0xF00101, one}}, {"--device", "18F452"}, {}},
      // across the end of 256 bytes of EEPROM, odd at both ends
      {"across_18f452", {{0xF000FD, {1, 2, 3, 4, 5}}}, {"--device", "18F452"}, {}},
      // 1 KB of EEPROM: its last byte alone (odd), and one past it
      {"k22", {{0xF003FF, one}, {0xF00401, one}}, {"--device", "18F46K22"}, {}},
      // no EEPROM: was Error[157] at the odd start, and 41 42 43 00
      {"j53", {{0xF00000, three}, {0xF00011, one}}, {"--device", "18F47J53"}, {}},
      // no device: one text for parts with EEPROM and without
      {"nodev_452", {{0xF00003, three}}, {}, {"-p", "p18f452"}},
      {"nodev_j53", {{0xF00003, three}}, {}, {"-p", "p18f47j53"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path hex = tmp.path() / (std::string(c.name) + ".hex");
    WriteBytes(hex, c.bytes);
    const Outcome o = RoundTrip(hex, c.cli, c.gpasm);
    EXPECT_EQ(o.problem, "");
    EXPECT_EQ(o.cliErr, "");
  }
}

// From 0x7FFF0000 up gpasm writes only the bytes from that address on up to
// the first gap, at most 16 of them, and says nothing of the rest (status 0).
// Those are left out of the source, counted in its heading and on standard
// error; everything else comes back.
TEST(SourceRoundTrip, BytesGpasmDropsAreLeftOutAndCounted) {
  if (!HaveGpasm()) GTEST_SKIP() << "gpasm (gputils) is not installed";
  TempDir tmp;
  std::vector<std::uint8_t> eighteen(18);
  for (std::size_t i = 0; i < eighteen.size(); ++i) eighteen[i] = static_cast<std::uint8_t>(0x10 + i);
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> bytes;
    std::size_t kept;  // of the bytes from 0x7FFF0000 up, in address order
    const char* warning;
  };
  const Case cases[] = {
      // was written as `org 0x7FFF0002`, and gpasm wrote nothing
      {"at_7fff0002",
       {{0x0100, {0x12, 0x00}}, {0x7FFF0002, {0x12, 0x34}}},
       0,
       "2 bytes from 0x7FFF0002 up are left out of the source"},
      {"run_of_18",
       {{0x7FFEFFFE, {0xAA, 0xBB}}, {0x7FFF0000, eighteen}, {0x80000000, {0x01}}},
       16,
       "3 bytes from 0x7FFF0010 up are left out of the source"},
      // 0x7FFF0001 alone is written as a word from 0x7FFF0000; after the gap nothing
      {"gap",
       {{0x7FFF0001, {0x55}}, {0x7FFF0004, {0x66, 0x77}}},
       1,
       "2 bytes from 0x7FFF0004 up are left out of the source"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path hex = tmp.path() / (std::string(c.name) + ".hex");
    WriteBytes(hex, c.bytes);
    MemoryImage expected;
    std::size_t high = 0;
    for (const auto& [address, bytes] : c.bytes)
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto a = static_cast<std::uint32_t>(address + i);
        if (a < 0x7FFF0000 || high++ < c.kept) expected.Write(a, &bytes[i], 1);
      }
    const Outcome o = RoundTrip(hex, {}, {"-p", "p18f452"}, &expected);
    EXPECT_EQ(o.problem, "");
    EXPECT_NE(o.cliErr.find(c.warning), std::string::npos) << o.cliErr;
  }
}

// The HEX file's name stands in the source's first comment line; a newline in
// it must not end that line and let the rest of the name become source.
TEST(SourceRoundTrip, FileNameCannotInjectSource) {
  if (!HaveGpasm()) GTEST_SKIP() << "gpasm (gputils) is not installed";
  TempDir tmp;
  const fs::path hex = tmp.path() / "nl\n\torg 0x7000\n\tdw 0x1234 ; .hex";
  WriteBytes(hex, {{0x0000, {0x12, 0x00}}});
  const Outcome o = RoundTrip(hex, {}, {"-p", "p18f452"});
  EXPECT_EQ(o.problem, "");
  const auto cli = tolvane::test::RunCli({hex.string(), "--source"});
  EXPECT_EQ(cli.out.substr(0, cli.out.find('\n')),
            "; nl\\n\torg 0x7000\\n\tdw 0x1234 ; .hex as gpasm source: assembling it gives back the "
            "image, byte for byte.");
}
