// The round trip with a reader's names: every label of every corpus image and
// example renamed, and every access-RAM register named, the source still
// assembles with gpasm back to the image, with the device and without.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "convert/textfile.h"
#include "hex/memory_image.h"
#include "listing/disassembler.h"
#include "listing/labels.h"
#include "project/project.h"
#include "support/corpus.h"
#include "support/gpasm.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using tolvane::NameKind;
using tolvane::Project;
using tolvane::ProjectEdit;

namespace {

// A project naming each label the source of hexFile has, and registers 0x000-0x05F.
Project RenameAll(const fs::path& hexFile, std::size_t& labels) {
  tolvane::Disassembler dis;
  tolvane::Disassembler::LoadOptions load;
  load.buildListing = false;
  load.makeWordList = false;
  dis.LoadHexFile(hexFile, load);
  dis.Analyze();
  const tolvane::Labels all = tolvane::Labels::Collect(dis.image(), dis.analysis(),
                                                       tolvane::DecodeOptions{dis.usedInstructionSet().extended});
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

}  // namespace

TEST(RenamedRoundTrip, EveryLabelOfTheCorpusRenamed) {
  ASSERT_TRUE(tolvane::test::HaveGpasm()) << tolvane::test::kNoGputils;
  const std::vector<tolvane::test::CorpusImage> images = tolvane::test::CorpusImages();
  ASSERT_FALSE(images.empty());
  std::size_t runs = 0, renamed = 0;
  tolvane::test::TempDir tmp;
  for (const auto& image : images) {
    const std::string name = image.hex.filename().string();
    std::size_t labels = 0;
    const Project project = RenameAll(image.hex, labels);
    const fs::path projectFile = tmp.path() / (name + ".tolvane");
    tolvane::WriteProject(projectFile, project);
    renamed += labels;
    bool known = false;
    const std::string part = tolvane::test::GpasmPart(image.device, known);
    for (const bool device : {false, true}) {
      if (device && !known) continue;
      SCOPED_TRACE(name + (device ? " with --device " + image.device : " without a device"));
      const fs::path source = tmp.path() / "source.asm";
      std::vector<std::string> args = {image.hex.string(), "--source", "-o", source.string(), "--project",
                                       projectFile.string()};
      if (device) args.insert(args.end(), {"--device", image.device});
      const auto cli = tolvane::test::RunCli(args);
      ASSERT_EQ(cli.status, 0) << cli.err;
      const std::string text = tolvane::test::ReadFile(source);
      // Not one of the program's own label names is left.
      for (const char* prefix : {"\nL_", "\nR_", "\nT_", "\nV_", "\nRESET_VECTOR:", "\nHIGH_INT:", "\nLOW_INT:"})
        EXPECT_EQ(text.find(prefix), std::string::npos) << prefix;
      const tolvane::test::Assembled back =
          tolvane::test::Assemble(source, device ? std::vector<std::string>{} : std::vector<std::string>{"-p", part});
      ASSERT_EQ(back.problem, "");
      const tolvane::MemoryImage original = tolvane::MemoryImage::FromHexLines(tolvane::ReadTextLines(image.hex));
      EXPECT_EQ(tolvane::test::CompareImages(original, back.image), "");
      ++runs;
    }
  }
  std::cout << "[ renamed    ] " << images.size() << " images, " << renamed << " labels renamed, " << runs
            << " round trips\n";
  EXPECT_GT(renamed, 100u);
}
