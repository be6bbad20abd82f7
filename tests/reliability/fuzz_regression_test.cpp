// Replays the fuzz targets' seed inputs and every input a fuzz run has found a
// fault with (kept under tests/reliability/fuzz-cases/TARGET/) through the same
// checks the fuzz targets make, so a fixed fault stays fixed in the ordinary
// build and under the sanitizers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "../../fuzz/device_harness.h"
#include "../../fuzz/harness.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct Target {
  const char* name;
  std::function<void(std::string_view)> run;
};

// Test names show the case's name, not the bytes of the case.
void PrintTo(const Target& c, std::ostream* os) { *os << c.name; }

class FuzzRegression : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzRegression, SavedInputsPassTheTargetsChecks) {
  const Target& t = GetParam();
  const fs::path root = TOLVANE_SOURCE_DIR;
  int replayed = 0;
  for (const fs::path& dir :
       {root / "fuzz" / "corpus" / t.name, root / "tests" / "reliability" / "fuzz-cases" / t.name}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (!entry.is_regular_file()) continue;
      const std::string data = tolvane::test::ReadFile(entry.path());
      SCOPED_TRACE(entry.path().string());
      try {
        t.run(data);
      } catch (const std::exception& e) {
        ADD_FAILURE() << entry.path() << ": " << e.what();
      }
      ++replayed;
    }
  }
  // The seed corpus is part of the project; finding none means the paths are wrong.
  EXPECT_GT(replayed, 0) << "no inputs found for " << t.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegression,
                         ::testing::Values(Target{"hex_listing", tolvane::fuzz::RunHexListing},
                                           Target{"hex_source", tolvane::fuzz::RunHexSource},
                                           Target{"analysis", tolvane::fuzz::RunAnalysis},
                                           Target{"inc_config", tolvane::fuzz::RunIncConfig},
                                           Target{"project", tolvane::fuzz::RunProject},
                                           Target{"symbols", tolvane::fuzz::RunSymbols},
                                           Target{"device_pack", tolvane::fuzz::RunDevicePack}),
                         [](const ::testing::TestParamInfo<Target>& test) { return std::string(test.param.name); });

}  // namespace
