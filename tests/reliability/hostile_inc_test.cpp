// Hostile include files: cut off in each of the reader's five phases, a
// configuration register with 200 options, a file too large to read. Each goes
// through the core (SelectDevice, then a HEX file with configuration bytes) and
// through the command line (--inc-dir, --device), which must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "../../fuzz/harness.h"
#include "reliability/reliability_support.h"
#include "session/outputs.h"
#include "session/session.h"
#include "support/test_support.h"
#include "text/errors.h"
#include "text/textfile.h"

namespace fs = std::filesystem;
using tolvane::Session;
using tolvane::test::TempDir;
using namespace tolvane::reliability;

namespace {

// The configuration bytes 300000-300006: 00 FA FF 00 00 00 FB.
const std::string kConfigHex =
    ":020000040030CA\n" + DataRecord(0, {0x00, 0xFA, 0xFF, 0, 0, 0, 0xFB}) + "\n:00000001FF\n";

// The small test device's include file up to and including the first line that
// contains `last`.
std::string SmallDeviceUpTo(const std::string& last) {
  const std::string text(tolvane::fuzz::kSmallDeviceInc);
  const std::size_t at = text.find(last);
  return at == std::string::npos ? text : text.substr(0, text.find('\n', at) + 1);
}

// A configuration register with 100 fields of two options each (bit 0 clear,
// bit 0 set), blank lines between the fields.
std::string TwoHundredOptions() {
  std::string text =
      ";----- Register Files -----\n"
      "PORTA EQU H'0F80'\n"
      ";----- PORTA Bits -----\n"
      "RA0 EQU H'0000'\n"
      ";==========\n"
      "_CONFIG1H EQU H'300001'\n"
      "\n"
      ";----- CONFIG1H Options -----\n";
  for (int k = 0; k < 100; ++k) {
    const std::string n = std::to_string(k);
    text += "_F" + n + "_CLR_1H EQU H'FE' ; field " + n + " clear\n";
    text += "_F" + n + "_SET_1H EQU H'FF' ; field " + n + " set\n";
    text += "\n";
  }
  return text + ";----- end of the options -----\n_DEVID1 EQU H'3FFFFE'\n";
}

struct IncCase {
  std::string name;
  std::string inc;                               // the include file
  std::string hex;                               // the HEX file listed with it
  std::size_t entries, bitNames, regs, options;  // sizes of the four stores
  std::vector<std::string> config;               // the lines under "Configuration Bits"
};

// Test names show the case's name, not the bytes of the case.
void PrintTo(const IncCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> FieldsSet() {
  std::vector<std::string> lines = {"CONFIG1H: $01 (00000001)"};
  for (int k = 0; k < 100; ++k) lines.push_back(" field " + std::to_string(k) + " set");
  return lines;
}

std::vector<IncCase> IncCases() {
  const std::vector<std::string> regLinesOnly = {"CONFIG1H: $FA (11111010)", "CONFIG2L: $FF (11111111)",
                                                 "CONFIG4L: $FB (11111011)"};
  return {
      {"CutInRegisterList", SmallDeviceUpTo("PORTB "), kConfigHex, 2, 0, 0, 0, {}},
      {"CutInBitNames", SmallDeviceUpTo("RB0 "), kConfigHex, 7, 2, 0, 0, {}},
      // One configuration register read, its block not ended.
      {"CutInConfigRegisters", SmallDeviceUpTo("_CONFIG1H"), kConfigHex, 7, 10, 1, 0, {"CONFIG1H: $FA (11111010)"}},
      // The options of CONFIG1H cut after its second line: the last line is
      // never examined, so the first one's row ends the table and nothing matches.
      {"CutInOptions", SmallDeviceUpTo("_OSC_XT_1H"), kConfigHex, 7, 10, 3, 3, regLinesOnly},
      {"Complete",
       std::string(tolvane::fuzz::kSmallDeviceInc),
       kConfigHex,
       7,
       10,
       3,
       18,
       {"CONFIG1H: $FA (11111010)", " HS oscillator", " Oscillator switch disabled", "CONFIG2L: $FF (11111111)",
        " Brown-out reset enabled", "CONFIG4L: $FB (11111011)", " Low voltage programming disabled"}},
      {"TwoHundredOptions", TwoHundredOptions(), ":020000040030CA\n" + DataRecord(1, {0x01}) + "\n:00000001FF\n", 1, 3,
       1, 302, FieldsSet()},
  };
}

std::vector<std::string> ConfigSection(const std::vector<std::string>& listing) {
  const auto heading = std::find(listing.begin(), listing.end(), "Configuration Bits");
  if (heading == listing.end() || listing.empty()) return {"(no configuration heading)"};
  return {heading + 1, listing.end() - 1};
}

class HostileIncFile : public ::testing::TestWithParam<IncCase> {};

TEST_P(HostileIncFile, IsReadAsFarAsItGoes) {
  const IncCase& c = GetParam();
  TempDir tmp;
  const fs::path incDir = tmp.path() / "inc";
  fs::create_directory(incDir);
  std::ofstream(incDir / "p18fzz.inc", std::ios::binary) << c.inc;
  const fs::path hex = tmp.Write("config.hex", c.hex);

  Session dis;
  dis.SelectDevice(incDir.string() + "/", "18FZZ");
  EXPECT_EQ(dis.sfrTable().DeviceEntryCount(), c.entries);
  EXPECT_EQ(dis.deviceData().bitNames.size(), c.bitNames);
  EXPECT_EQ(dis.deviceData().configRegisters.size(), c.regs);
  EXPECT_EQ(dis.deviceData().configOptions.size(), c.options);
  dis.LoadHexFile(hex);
  EXPECT_EQ(ConfigSection(dis.listing().ToStrings()), c.config);

  const ChildRun r = RunCliLimited({"--inc-dir", incDir.string(), "--device", "18FZZ", hex.string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, PrintedListing(dis.listing()));
}

INSTANTIATE_TEST_SUITE_P(IncFiles, HostileIncFile, ::testing::ValuesIn(IncCases()),
                         [](const ::testing::TestParamInfo<IncCase>& test) { return test.param.name; });

TEST(HostileIncFiles, LargerThan64MiBIsRefusedUnread) {
  TempDir tmp;
  const fs::path incDir = tmp.path() / "inc";
  fs::create_directory(incDir);
  const fs::path inc = incDir / "p18fzz.inc";
  std::ofstream(inc, std::ios::binary) << "";
  fs::resize_file(inc, tolvane::kMaxInputFileBytes + 1);
  const fs::path hex = tmp.Write("config.hex", kConfigHex);
  const std::string message = "file too large (67108865 bytes); at most 64 MiB are read";

  Session dis;
  try {
    dis.SelectDevice(incDir.string() + "/", "18FZZ");
    ADD_FAILURE() << "read an include file above the limit";
  } catch (const tolvane::InputError& e) {
    EXPECT_EQ(e.what(), message);
  }

  const ChildRun r =
      RunCliLimited({"--inc-dir", incDir.string(), "--device", "18FZZ", hex.string()}, {.measureMemory = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, inc.string() + ": " + message + "\n");
  EXPECT_EQ(r.out, "");
  ExpectPeakBelow(r, 48 * 1024);
}

}  // namespace
