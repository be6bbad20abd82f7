// The promise the project fuzz target leaves to gpasm: the source of every
// accepted project among its saved inputs assembles back to the image's
// bytes, and the refused ones are refused with a message.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "fuzz/harness.h"
#include "support/gpasm.h"
#include "support/test_support.h"
#include "text/textfile.h"

namespace fs = std::filesystem;

TEST(ProjectFuzzCorpus, AcceptedProjectsAssembleToTheImage) {
  ASSERT_TRUE(tolvane::test::HaveGpasm()) << tolvane::test::kNoGputils;
  const fs::path root = TOLVANE_SOURCE_DIR;
  const tolvane::MemoryImage image =
      tolvane::MemoryImage::FromHexLines(tolvane::SplitLines(tolvane::fuzz::kProjectImageHex));
  tolvane::test::TempDir tmp;
  int accepted = 0, refused = 0;
  for (const fs::path& dir :
       {root / "fuzz" / "corpus" / "project", root / "tests" / "reliability" / "fuzz-cases" / "project"}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      SCOPED_TRACE(entry.path().string());
      const std::string data = tolvane::test::ReadFile(entry.path());
      const auto source = tolvane::fuzz::RunProjectSource(data);
      if (!source) {
        ++refused;
        continue;
      }
      ++accepted;
      const fs::path asmFile = tmp.path() / "project.asm";
      tolvane::WriteLinesAtomic(asmFile, *source, "\n");
      // A part with the extended set, for the projects that choose it.
      const auto back = tolvane::test::Assemble(asmFile, {"-p", "p18f4550"});
      ASSERT_EQ(back.problem, "");
      EXPECT_EQ(tolvane::test::CompareImages(image, back.image), "");
    }
  }
  std::cout << "[ project    ] " << accepted << " accepted projects assembled, " << refused << " refused\n";
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}
