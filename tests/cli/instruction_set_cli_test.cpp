// Which instruction set the listing uses: from the image's XINST bit when a
// device is given, or as --extended and --standard say.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tolvane::test {
namespace {

namespace fs = std::filesystem;

const std::string kFixture = std::string(TOLVANE_TEST_DATA) + "/source/extended_18f4550.hex";
constexpr const char* kHeaderLine =
    "; Decoded with the extended instruction set: XINST is set in CONFIG4L ($300006 = $C5).\n";

TEST(InstructionSetCli, XinstSetInTheImageListsTheExtendedSetAndSaysWhy) {
  ASSERT_FALSE(GputilsHeaderDir().empty()) << tolvane::test::kNoGputils;
  const auto r = RunCli({kFixture, "--device", "18F4550"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("; Same for the configuration.\n" + std::string(kHeaderLine) + ";\n"), std::string::npos);
  // Every instruction of the set as the fixture writes it.
  for (const char* line : {"\tADDFSR  2, 0x20\n", "\tSUBFSR  0, 0x01\n", "\tPUSHL   b'00010010'\t; 18 ; $12\n",
                           "\tMOVSF   [0x7F], PORTB\n", "\tMOVSS   [0x05], [0x06]\n", "\tCALLW\n",
                           "\tADDWF   [0x05], W\n", "\tMOVWF   [0x10]\n", "\tBSF     [0x10], 3\n", "\tMOVWF   60, 0\n",
                           "\tMOVWF   05, 1\n", "\tADDULNK 0x05\n", "\tSUBULNK 0x3F\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;

  // --standard: the header as ever, and the extended words print no line.
  const auto s = RunCli({kFixture, "--device", "18F4550", "--standard"});
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out.find("Decoded with the extended"), std::string::npos);
  EXPECT_EQ(s.out.find("ADDFSR"), std::string::npos);
  EXPECT_NE(s.out.find("\tMOVWF   10, 0\n"), std::string::npos);
}

TEST(InstructionSetCli, ExtendedWithoutADeviceOnlyWhenAskedFor) {
  const auto automatic = RunCli({kFixture});
  ASSERT_EQ(automatic.status, 0) << automatic.err;
  EXPECT_EQ(automatic.out.find("Decoded with the extended"), std::string::npos);
  const auto asked = RunCli({kFixture, "--extended"});
  ASSERT_EQ(asked.status, 0) << asked.err;
  EXPECT_NE(asked.out.find("; Decoded with the extended instruction set: the extended set was chosen.\n"),
            std::string::npos);
  EXPECT_NE(asked.out.find("\tCALLW\n"), std::string::npos);
  EXPECT_EQ(RunCli({kFixture, "--extended", "--standard"}).status, 2);
}

// --extended with a device whose include file offers no XINST setting is
// refused, for the listing and the source alike: gpasm -y refuses extended
// instructions for exactly those parts (Error[165]). A part that has the set
// takes it, and gpasm -y assembles its source.
TEST(InstructionSetCli, ExtendedOnlyForADeviceThatHasIt) {
  if (GputilsHeaderDir().empty()) GTEST_SKIP() << "gputils' include files are not installed";
  TempDir tmp;
  const fs::path out = tmp.path() / "out.txt";
  for (const bool source : {false, true}) {
    SCOPED_TRACE(source ? "--source" : "listing");
    std::vector<std::string> args = {kFixture, "--extended", "--device", "18F452", "-o", out.string()};
    if (source) args.push_back("--source");
    const auto r = RunCli(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "tolvane-cli: --extended: the PIC18F452 has no extended instruction set (its include file "
              "p18f452.inc offers no XINST setting)\n");
    EXPECT_FALSE(fs::exists(out));
  }
  const bool haveGpasm = RunProgram("gpasm", {"-v"}).status == 0;
  // An option symbol (18F4550), only the CONFIG comment (18F47J53).
  for (const char* device : {"18F4550", "18F47J53"}) {
    SCOPED_TRACE(device);
    const fs::path source = tmp.path() / (std::string(device) + ".asm");
    const auto r = RunCli({kFixture, "--extended", "--device", device, "--source", "-o", source.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    if (!haveGpasm) continue;
    const auto gp = RunProgram("gpasm", {"-y", "-o", (tmp.path() / "rebuilt.hex").string(), source.string()});
    EXPECT_EQ(gp.status, 0) << gp.out << gp.err;
    EXPECT_EQ(gp.out.find("Error"), std::string::npos) << gp.out;
  }
}

// A project that asks for the extended set on a device without one is a
// fault of the project file, said with its name and line; nothing is listed.
TEST(InstructionSetCli, ProjectAskingForASetTheDeviceLacksIsTheProjectsFault) {
  if (GputilsHeaderDir().empty()) GTEST_SKIP() << "gputils' include files are not installed";
  TempDir tmp;
  const fs::path project = tmp.path() / "p.tolvane";
  const fs::path out = tmp.path() / "out.txt";
  { std::ofstream(project) << "format = 1\ndevice = \"18F452\"\ninstruction_set = \"extended\"\n"; }
  const auto r = RunCli({kFixture, "--project", project.string(), "-o", out.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, project.string() +
                       ":3: instruction_set = \"extended\": the PIC18F452 has no extended instruction set (its "
                       "include file p18f452.inc offers no XINST setting)\n");
  EXPECT_FALSE(fs::exists(out));
  // --standard on the command line goes before the project's set.
  const auto s = RunCli({kFixture, "--project", project.string(), "--standard", "-o", out.string()});
  EXPECT_EQ(s.status, 0) << s.err;
}

}  // namespace
}  // namespace tolvane::test
