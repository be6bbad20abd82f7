// Saving over an earlier listing where the write cannot succeed: the command
// line reports the failure, exits with status 1, and leaves the earlier listing
// byte for byte as it was, with no temporary file left beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "reliability/reliability_support.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using tolvane::test::ReadFile;
using tolvane::test::TempDir;
using namespace tolvane::reliability;

namespace {

// The program whose listing was saved before: one MOVLW.
const std::string kEarlierHex = ":020000040000FA\n:02000000410E6F\n:00000001FF\n";

struct SaveCase {
  std::string name;
  // Where the listing goes, given the folder that holds the HEX file.
  std::function<fs::path(const fs::path& dir)> target;
  // Arguments after the HEX file.
  std::function<std::vector<std::string>(const fs::path& target)> args;
  // Made after the earlier listing is saved, before the failing save.
  std::function<void(const fs::path& dir)> prepare;
  CliLimits limits;
  int status;
  std::string reason;  // text after "cannot write the file: "; empty when the save succeeds
};

// Test names show the case's name, not the bytes of the case.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

fs::path InFolder(const fs::path& dir) { return dir / "prog.lst"; }
fs::path BesideHex(const fs::path& dir) { return dir / "prog.hex.disasm.txt"; }
std::vector<std::string> DashO(const fs::path& target) { return {"-o", target.string()}; }
std::vector<std::string> Save(const fs::path&) { return {"--save"}; }
void Nothing(const fs::path&) {}
void ReadOnly(const fs::path& dir) {
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
}

// 1000 NOP words list to far more than 4 KiB; the earlier listing is smaller.
constexpr off_t kSmallDisk = 4096;

std::vector<SaveCase> SaveCases() {
  return {
      // The ordinary case first, to show the test sees a replaced file.
      {"Succeeds", InFolder, DashO, Nothing, {}, 0, ""},
      {"ReadOnlyFolderDashO", InFolder, DashO, ReadOnly, {.asNobody = true}, 1, "Permission denied"},
      {"ReadOnlyFolderSave", BesideHex, Save, ReadOnly, {.asNobody = true}, 1, "Permission denied"},
      {"DiskFullDashO", InFolder, DashO, Nothing, {.fileSize = kSmallDisk}, 1, "File too large"},
      {"DiskFullSave", BesideHex, Save, Nothing, {.fileSize = kSmallDisk}, 1, "File too large"},
      // The target is a folder: the new listing cannot take its place.
      {"TargetIsFolder",
       [](const fs::path& dir) { return dir / "listing.d"; },
       DashO,
       Nothing,
       {},
       1,
       "Is a directory"},
  };
}

class NoLostData : public ::testing::TestWithParam<SaveCase> {};

TEST_P(NoLostData, EarlierListingSurvivesAFailedSave) {
  const SaveCase& c = GetParam();
  TempDir tmp;
  const fs::path dir = tmp.path() / "work";
  fs::create_directory(dir);
  const fs::path target = c.target(dir);
  const fs::path earlierHex = tmp.Write("earlier.hex", kEarlierHex);
  const fs::path hex = dir / "prog.hex";
  std::ofstream(hex, std::ios::binary) << NopImage(1000);

  // The earlier listing, saved the ordinary way (a folder is made as one).
  if (c.name == "TargetIsFolder") {
    fs::create_directory(target);
  } else {
    const ChildRun first = RunCliLimited({earlierHex.string(), "-o", target.string()});
    ASSERT_EQ(first.status, 0) << first.err;
  }
  const std::string earlier = fs::is_regular_file(target) ? ReadFile(target) : std::string();
  c.prepare(dir);
  const std::vector<std::string> before = FolderEntries(dir);

  std::vector<std::string> args = {hex.string()};
  for (auto& a : c.args(target)) args.push_back(a);
  const ChildRun r = RunCliLimited(args, c.limits);
  // 126: the child could not become the user nobody (a container may not allow it).
  if (ChildUid(c.limits) != geteuid() && r.status == 126)
    GTEST_SKIP() << tolvane::test::kRootOnlySkip << "root cannot run the program as the user nobody here";

  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(FolderEntries(dir), before) << "a temporary file was left behind or the target went";
  if (c.reason.empty()) {
    EXPECT_EQ(r.err, "");
    const std::string now = ReadFile(target);
    EXPECT_NE(now, earlier);
    EXPECT_GT(now.size(), static_cast<std::size_t>(kSmallDisk));
  } else {
    EXPECT_EQ(r.err, target.string() + ": cannot write the file: " + c.reason + "\n");
    if (fs::is_regular_file(target)) {
      EXPECT_EQ(ReadFile(target), earlier);
      EXPECT_NE(earlier.find("\tMOVLW   b'01000001'"), std::string::npos) << earlier;
    } else {
      EXPECT_TRUE(fs::is_directory(target));
      EXPECT_TRUE(fs::is_empty(target));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Saves, NoLostData, ::testing::ValuesIn(SaveCases()),
                         [](const ::testing::TestParamInfo<SaveCase>& test) { return test.param.name; });

}  // namespace
