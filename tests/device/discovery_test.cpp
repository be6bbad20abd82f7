#include "device/discovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/outputs.h"
#include "session/session.h"
#include "support/test_support.h"
#include "text/errors.h"

namespace fs = std::filesystem;
using tolvane::test::TempDir;
using Names = std::vector<std::string>;

TEST(Discovery, FindsP18IncFilesAndNamesTheirDevices) {
  TempDir d;
  for (const char* name :
       {"p18f452.inc", "P18F4550.INC", "p18f452.inc.bak", "p16f84.inc", "p18f452.old.inc", "readme.txt"})
    d.Write(name, ";----- Register Files ---\n");
  fs::create_directory(d.path() / "p18x.inc");

  const auto files = tolvane::FindIncFiles(d.path());
  // Sorted by name without regard to case; no directory, no other mask.
  EXPECT_EQ(files, (Names{(d.path() / "p18f452.inc").string(), (d.path() / "p18f452.old.inc").string(),
                          (d.path() / "P18F4550.INC").string()}));
  // The device name keeps the case of the file name.
  EXPECT_EQ(tolvane::ListDevices(d.path()), (Names{"18f452", "18f452", "18F4550"}));
  EXPECT_TRUE(tolvane::ListDevices(d.path() / "missing").empty());
}

// A device's include file has the line its register list starts with near its
// head; files that name no device lack it. Only the head is read.
TEST(Discovery, IsDeviceIncFileLooksForTheRegisterList) {
  TempDir d;
  const std::string marker = ";----- Register Files ---\n";
  const struct {
    const char* name;
    std::string content;
    bool device;
  } cases[] = {
      {"p18f452.inc", "        LIST\n" + marker + "PORTA EQU H'0F80'\n", true},
      {"p18cxxx.inc", "  IFDEF __18C452\n     INCLUDE <p18c452.inc>\n  ENDIF\n", false},
      {"p18empty.inc", "", false},
      // "Register Files" (from the 8th character of the marker line, 14 long)
      // across the first two blocks read (4 KB each), ending at the last byte
      // of the 64 KB read, and one byte further
      {"p18split.inc", std::string(4096 - 12, ';') + marker, true},
      {"p18last.inc", std::string(64 * 1024 - 21, ';') + marker, true},
      {"p18late.inc", std::string(64 * 1024 - 20, ';') + marker, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tolvane::IsDeviceIncFile(d.Write(c.name, c.content)), c.device);
  }
  EXPECT_EQ(tolvane::ListDevices(d.path()), (Names{"18f452", "18last", "18split"}));
  EXPECT_FALSE(tolvane::IsDeviceIncFile(d.path() / "missing.inc"));
  EXPECT_FALSE(tolvane::IsDeviceIncFile(d.path()));
}

TEST(Discovery, NameRulesDropOtherFiles) {
  EXPECT_EQ(tolvane::DeviceNamesFromFiles({"/x/p18f452.inc.bak", "/x/p16f84.inc", "/x/p18f452", "q18f452.inc",
                                           "/x/P18F2520.Inc", "p18.inc", "/x.y/p18f1320.inc"}),
            (Names{"18F2520", "18", "18f1320"}));
}

TEST(Discovery, IncFilePathFindsTheFileWithoutRegardToCase) {
  TempDir d;
  d.Write("p18f452.inc", "");
  d.Write("P18F2520.inc", "");
  fs::create_directory(d.path() / "P18X.inc");
  d.Write("p18x.inc", "");
  const std::string dir = d.path().string() + "/";
  EXPECT_EQ(tolvane::IncFilePath(dir, "18F452"), fs::path(dir + "p18f452.inc"));
  EXPECT_EQ(tolvane::IncFilePath(dir, "18F2520"), fs::path(dir + "P18F2520.inc"));
  // A folder of the exact name is passed over for the file.
  EXPECT_EQ(tolvane::IncFilePath(dir, "18X"), fs::path(dir + "p18x.inc"));
  // Nothing found: the exact name, for the caller's message.
  EXPECT_EQ(tolvane::IncFilePath(dir, "18F9999"), fs::path(dir + "P18F9999.inc"));
  EXPECT_EQ(tolvane::IncFilePath(dir + "missing/", "18F452"), fs::path(dir + "missing/P18F452.inc"));
}

TEST(Discovery, DefaultIncDirIsGputilsHeaderFolder) {
  const fs::path gputils = tolvane::test::GputilsHeaderDir();
  if (gputils.empty())
    EXPECT_EQ(tolvane::DefaultIncDir(), "");
  else
    EXPECT_EQ(fs::path(tolvane::DefaultIncDir()), gputils / "");
}

// Choosing a device replaces the names of the one before; going on without a
// device leaves no device names at all.
TEST(SelectDevice, NamesNeverLeakBetweenDevices) {
  const std::string dir = std::string(TOLVANE_TEST_DATA) + "/inc/";
  tolvane::Session dis;

  dis.SelectDevice(dir, "18EDGE");
  EXPECT_TRUE(dis.deviceSelected());
  EXPECT_EQ(dis.deviceName(), "18EDGE");
  EXPECT_EQ(dis.includeFolder(), dir);
  EXPECT_EQ(dis.sfrTable().DeviceEntryCount(), 4u);
  EXPECT_EQ(dis.sfrTable().LookupSfrName("80", true), "PTA");

  dis.SelectDevice(dir, "18cfg");
  EXPECT_EQ(dis.sfrTable().DeviceEntryCount(), 1u);
  EXPECT_EQ(dis.sfrTable().LookupSfrName("80", true), "PORTA");
  EXPECT_EQ(dis.sfrTable().LookupSfrName("60", true), "60");
  EXPECT_EQ(dis.deviceData().bitNames, (Names{"PORTA", "0 RA0", ""}));
  EXPECT_EQ(dis.deviceData().configRegisters.size(), 7u);

  dis.SelectDevice(dir, "");
  EXPECT_FALSE(dis.deviceSelected());
  EXPECT_EQ(dis.sfrTable().DeviceEntryCount(), 0u);
  EXPECT_EQ(dis.sfrTable().Items().size(), 143u);
  EXPECT_TRUE(dis.deviceData().bitNames.empty());
  EXPECT_TRUE(dis.deviceData().configRegisters.empty());
  EXPECT_TRUE(dis.deviceData().configOptions.empty());
}

// A device whose include file cannot be read is not chosen: the session
// keeps the device it had, with that device's names whole.
TEST(SelectDevice, MissingIncludeFileRaisesAndKeepsTheDeviceBefore) {
  const std::string dir = std::string(TOLVANE_TEST_DATA) + "/inc/";
  tolvane::Session dis;
  dis.SelectDevice(dir, "18EDGE");
  const std::size_t entries = dis.sfrTable().DeviceEntryCount();
  const auto bitNames = dis.deviceData().bitNames;
  ASSERT_GT(entries, 0u);
  EXPECT_THROW(dis.SelectDevice(dir, "18F9999"), tolvane::InputError);
  EXPECT_TRUE(dis.deviceSelected());
  EXPECT_EQ(dis.deviceName(), "18EDGE");
  EXPECT_EQ(dis.sfrTable().DeviceEntryCount(), entries);
  EXPECT_EQ(dis.deviceData().bitNames, bitNames);
}
