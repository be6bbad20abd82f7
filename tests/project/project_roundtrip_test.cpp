// The round trip with a reader's project over every corpus image and example,
// with the device and without: gpasm gives back the image from the source.
// - Renamed: every label renamed and every access-RAM register named.
// - Marked: the data the analysis found marked as bytes and as tables of
//   addresses (by halves), the tables its table reads point at marked as
//   tables, the start of some routines marked as bytes or tables (so that the
//   flow stops there), and comments on instructions and marked data; the
//   source writes db and dw of labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "hex/memory_image.h"
#include "names/labels.h"
#include "project/project.h"
#include "session/outputs.h"
#include "session/session.h"
#include "support/corpus.h"
#include "support/gpasm.h"
#include "support/test_support.h"
#include "text/textfile.h"

namespace fs = std::filesystem;
using tolvane::NameKind;
using tolvane::Project;
using tolvane::ProjectEdit;
using tolvane::RangeMark;

namespace {

constexpr std::uint32_t kProgramEnd = 0x200000;

// The image of a HEX file, analysed without a project.
struct Analysed {
  explicit Analysed(const fs::path& hexFile) {
    tolvane::Session::LoadOptions load;
    load.buildListing = false;
    load.makeWordList = false;
    dis.LoadHexFile(hexFile, load);
    dis.Analyze();
  }
  tolvane::Session dis;
};

// A project naming each label the source of hexFile has, and registers 0x000-0x05F.
Project RenameAll(const fs::path& hexFile, std::size_t& labels) {
  const Analysed a(hexFile);
  const tolvane::Labels all = tolvane::Labels::Collect(a.dis.image(), a.dis.analysis(),
                                                       tolvane::DecodeOptions{a.dis.usedInstructionSet().extended});
  Project p;
  char name[32];
  for (const tolvane::Label& l : all.All()) {
    // Both kinds of name, and the characters gpasm allows beside letters.
    std::snprintf(name, sizeof name, l.address % 4 ? "data?%X" : "_code_%X", l.address);
    p.Apply(ProjectEdit::SetName(l.address % 4 ? NameKind::kData : NameKind::kCode, l.address, name));
  }
  for (std::uint32_t r = 0; r < 0x60; ++r) {
    std::snprintf(name, sizeof name, "ram_%02X", r);
    p.Apply(ProjectEdit::SetName(NameKind::kRegister, r, name));
  }
  labels = all.All().size();
  return p;
}

// A comment with the characters that would end a gpasm string, comment or line.
std::string CommentFor(std::uint32_t a) { return "note ; \"" + std::to_string(a) + "\" \\ -- end"; }

Project MarkData(const fs::path& hexFile) {
  const Analysed analysed(hexFile);
  const tolvane::Analysis& analysis = analysed.dis.analysis();
  Project p;
  const auto mark = [&](std::uint32_t start, std::uint32_t end, RangeMark how) {
    start = (start + 1) & ~1u;
    end = std::min(end, kProgramEnd) & ~1u;
    if (start >= end) return;
    p.Apply(ProjectEdit::Mark(start, end, how));
    p.Apply(ProjectEdit::SetComment(start, CommentFor(start)));
  };
  for (const tolvane::Region& r : analysis.Regions()) {
    if (r.start >= kProgramEnd || r.kind == tolvane::RegionKind::kCode) continue;
    const std::uint32_t middle = r.start + (r.end - r.start) / 2;
    mark(r.start, middle, RangeMark::kBytes);
    mark(middle, r.end, RangeMark::kAddressTable);
  }
  for (const tolvane::Table& t : analysis.Tables()) mark(t.start, t.end, RangeMark::kAddressTable);
  // The first 16 bytes of every third routine, bytes and tables by turns:
  // code words read as addresses point anywhere, into instructions too.
  const auto& routines = analysis.Routines();
  for (std::size_t k = 1; k < routines.size(); k += 3) {
    const tolvane::Routine& r = routines[k];
    if (!r.extent.empty())
      mark(r.entry, std::min(r.extent.front().end, r.entry + 16), k % 2 ? RangeMark::kBytes : RangeMark::kAddressTable);
  }
  // Every fifth instruction left has a comment too.
  std::size_t n = 0;
  for (const tolvane::MemoryRun& run : analysed.dis.image().Runs())
    for (std::uint64_t a = run.address & ~1u; a < run.end() && a < kProgramEnd; a += 2)
      if (analysis.RoleAt(static_cast<std::uint32_t>(a)) == tolvane::WordRole::kCode && ++n % 5 == 0)
        p.Apply(ProjectEdit::SetComment(static_cast<std::uint32_t>(a), CommentFor(static_cast<std::uint32_t>(a))));
  return p;
}

// Writes the source of every corpus image with the project `make` gives for
// it, without a device and with the image's where gputils knows it, hands its
// text to `look` and has gpasm assemble it: the image must come back. Counts
// the round trips in `runs`.
void RoundTrips(const std::function<Project(const fs::path&)>& make,
                const std::function<void(const std::string&)>& look, std::size_t& runs) {
  const std::vector<tolvane::test::CorpusImage> images = tolvane::test::CorpusImages();
  ASSERT_FALSE(images.empty());
  tolvane::test::TempDir tmp;
  for (const auto& image : images) {
    const std::string name = image.hex.filename().string();
    const fs::path projectFile = tmp.path() / (name + ".tolvane");
    tolvane::WriteProject(projectFile, make(image.hex));
    bool known = false;
    const std::string part = tolvane::test::GpasmPart(image.device, known);
    for (const bool device : {false, true}) {
      if (device && !known) continue;
      SCOPED_TRACE(name + (device ? " with --device " + image.device : " without a device"));
      const fs::path source = tmp.path() / "source.asm";
      std::vector<std::string> args = {image.hex.string(), "--source",  "-o",
                                       source.string(),    "--project", projectFile.string()};
      if (device) args.insert(args.end(), {"--device", image.device});
      const auto cli = tolvane::test::RunCli(args);
      ASSERT_EQ(cli.status, 0) << cli.err;
      look(tolvane::test::ReadFile(source));
      const tolvane::test::Assembled back =
          tolvane::test::Assemble(source, device ? std::vector<std::string>{} : std::vector<std::string>{"-p", part});
      ASSERT_EQ(back.problem, "");
      const tolvane::MemoryImage original = tolvane::MemoryImage::FromHexLines(tolvane::ReadTextLines(image.hex));
      EXPECT_EQ(tolvane::test::CompareImages(original, back.image), "");
      ++runs;
    }
  }
}

}  // namespace

TEST(ProjectRoundTrip, EveryLabelOfTheCorpusRenamed) {
  ASSERT_TRUE(tolvane::test::HaveGpasm()) << tolvane::test::kNoGputils;
  std::size_t renamed = 0, images = 0, runs = 0;
  RoundTrips(
      [&](const fs::path& hex) {
        std::size_t labels = 0;
        Project p = RenameAll(hex, labels);
        renamed += labels;
        ++images;
        return p;
      },
      [](const std::string& text) {
        // Not one of the program's own label names is left.
        for (const char* prefix : {"\nL_", "\nR_", "\nT_", "\nV_", "\nRESET_VECTOR:", "\nHIGH_INT:", "\nLOW_INT:"})
          EXPECT_EQ(text.find(prefix), std::string::npos) << prefix;
      },
      runs);
  std::cout << "[ renamed    ] " << images << " images, " << renamed << " labels renamed, " << runs << " round trips\n";
  EXPECT_GT(renamed, 100u);
}

TEST(ProjectRoundTrip, BytesAndTablesMarkedOverTheCorpus) {
  ASSERT_TRUE(tolvane::test::HaveGpasm()) << tolvane::test::kNoGputils;
  std::size_t dbLines = 0, labelWords = 0, runs = 0;
  const auto count = [&](const std::string& text) {
    for (const std::string& line : tolvane::SplitLines(text).ToStrings()) {
      // Bytes: db of numbers only (text is db of strings).
      if (line.rfind("\tdb\t", 0) == 0 && line.find('"') == std::string::npos) ++dbLines;
      if (line.rfind("\tdw\t", 0) != 0) continue;
      // A word of a table written as a label: an operand that is no number.
      const std::string operands = line.substr(4, line.find(';') - 4);
      for (std::size_t at = 0; at < operands.size();) {
        const std::size_t comma = std::min(operands.find(',', at), operands.size());
        const std::string op = operands.substr(at, comma - at);
        const std::size_t first = op.find_first_not_of(" \t");
        if (first != std::string::npos && op.compare(first, 2, "0x") != 0) ++labelWords;
        at = comma + 1;
      }
    }
  };
  RoundTrips(MarkData, count, runs);
  std::cout << "[ marked     ] " << runs << " round trips, " << dbLines << " db lines of bytes, " << labelWords
            << " table words written as labels\n";
  EXPECT_GT(dbLines, 100u);
  EXPECT_GT(labelWords, 100u);
}
