// The source printer's promise, checked with the assembler itself: gpasm turns
// the source back into the image it was made from. Images are compared as
// memory: every byte of the original at its address with its value; gpasm
// writes whole words, so the rebuilt image may also hold the other byte of a
// word the original holds one byte of, and that byte must be 0xFF.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/image_gen.h"
#include "convert/textfile.h"
#include "hex/memory_image.h"
#include "support/corpus.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using tolvane::MemoryImage;
using tolvane::test::RunProgram;
using tolvane::test::TempDir;

namespace {

bool HaveGpasm() { return RunProgram("gpasm", {"-v"}).status == 0; }

// The first difference between the images, or empty when they agree.
std::string CompareImages(const MemoryImage& original, const MemoryImage& rebuilt) {
  std::ostringstream why;
  for (const auto& run : original.Runs())
    for (std::size_t i = 0; i < run.bytes.size(); ++i) {
      const auto address = static_cast<std::uint32_t>(run.address + i);
      const auto got = rebuilt.At(address);
      if (!got || *got != run.bytes[i]) {
        why << std::hex << "byte at 0x" << address << ": 0x" << int{run.bytes[i]} << " in the original, "
            << (got ? "0x" + [&] { std::ostringstream s; s << std::hex << int{*got}; return s.str(); }() : "none")
            << " rebuilt";
        return why.str();
      }
    }
  for (const auto& run : rebuilt.Runs())
    for (std::size_t i = 0; i < run.bytes.size(); ++i) {
      const auto address = static_cast<std::uint32_t>(run.address + i);
      if (original.At(address)) continue;
      if (!original.At(address ^ 1u) || run.bytes[i] != 0xFF) {
        why << std::hex << "extra byte 0x" << int{run.bytes[i]} << " at 0x" << address;
        return why.str();
      }
    }
  return {};
}

struct Outcome {
  std::string problem;  // empty: the round trip holds
  std::size_t bytes = 0;
  std::size_t warnings = 0;
};

// Makes the source of hexFile with cliArgs, assembles it with gpasmArgs and
// compares. gpasm may warn only that an address lies beyond the device's
// memory (220); any other warning, message or error is a failure.
Outcome RoundTrip(const fs::path& hexFile, const std::vector<std::string>& cliArgs,
                  const std::vector<std::string>& gpasmArgs) {
  TempDir tmp;
  const fs::path source = tmp.path() / "source.asm", rebuilt = tmp.path() / "rebuilt.hex";
  std::vector<std::string> args = {hexFile.string(), "--source", "-o", source.string()};
  args.insert(args.end(), cliArgs.begin(), cliArgs.end());
  Outcome o;
  const auto cli = tolvane::test::RunCli(args);
  if (cli.status != 0) return {"tolvane-cli failed: " + cli.err};

  std::vector<std::string> gargs = {"-a", "inhx32", "-o", rebuilt.string()};
  gargs.insert(gargs.end(), gpasmArgs.begin(), gpasmArgs.end());
  // A device's configuration may choose the extended set by itself.
  if (tolvane::test::ReadFile(source).find("\n; Extended instruction set") != std::string::npos &&
      std::find(gargs.begin(), gargs.end(), "-y") == gargs.end())
    gargs.push_back("-y");
  gargs.push_back(source.string());
  const auto gp = RunProgram("gpasm", gargs, tmp.path());
  std::istringstream report(gp.out + gp.err);
  for (std::string line; std::getline(report, line);) {
    if (line.find("Warning[220]") != std::string::npos) {
      ++o.warnings;
    } else if (line.find("Error[") != std::string::npos || line.find("Warning[") != std::string::npos ||
               line.find("Message[") != std::string::npos) {
      o.problem = "gpasm: " + line;
      return o;
    }
  }
  if (gp.status != 0) return {"gpasm failed: " + gp.out + gp.err};

  const MemoryImage original = MemoryImage::FromHexLines(tolvane::ReadTextLines(hexFile));
  const MemoryImage back = MemoryImage::FromHexLines(tolvane::ReadTextLines(rebuilt));
  o.problem = CompareImages(original, back);
  o.bytes = original.ByteCount();
  return o;
}

// gpasm 1.4 does not know these parts; a part of the same family stands in.
std::string GpasmPart(const std::string& device, bool& known) {
  known = !device.empty() && fs::exists("/usr/share/gputils/header/p" + device + ".inc");
  if (known) return "p" + device;
  if (device == "18f46q35") return "p18f46k22";
  if (device == "18f67k40") return "p18f67k22";
  return "p18f8722";  // unknown: a part with 128 KB of program memory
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
  std::cout << "[ round trip ] " << images.size() << " images (" << counts << "), " << runs
            << " round trips (" << withDevice << " with a device), " << bytes << " bytes compared, "
            << warnings << " gpasm warnings 220 (address beyond the part's memory)\n";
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
  const Case cases[] = {{"every.hex", false},  {"every.hex", true},  {"pairs1.hex", false},
                        {"pairs1.hex", true},  {"pairs2.hex", false}, {"pairs2.hex", true},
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
