// Pack folders in their layouts, the installed packs, and the catalogue of
// every device of every source.
#include "device/device_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/pack_folder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using tolvane::CatalogueSources;
using tolvane::DeviceCatalogue;
using tolvane::DeviceMessages;
using tolvane::test::TempDir;

namespace {

const fs::path kData = fs::path(TOLVANE_TEST_DATA) / "device";
const fs::path kPack = kData / "pack" / "PIC18F-T_DFP-1.2.3";

// The fixture pack's files copied into `root` in the layout MPLAB X installs.
void InstallPack(const fs::path& root) {
  fs::create_directories(root / "xc8/pic/dat/ini");
  fs::create_directories(root / "xc8/pic/dat/cfgdata");
  fs::create_directories(root / "xc8/pic/include/proc");
  fs::copy(kPack / "ini", root / "xc8/pic/dat/ini");
  fs::copy(kPack / "cfgdata", root / "xc8/pic/dat/cfgdata");
  fs::copy(kPack / "proc", root / "xc8/pic/include/proc");
  fs::copy(kPack / "edc", root / "edc");
}

std::vector<std::string> Names(const DeviceCatalogue& c) {
  std::vector<std::string> out;
  for (const auto& e : c.Entries()) out.push_back(e.name);
  return out;
}

}  // namespace

TEST(PackFolder, ReadsEveryLayoutAPackComesIn) {
  TempDir d;
  InstallPack(d.path() / "PIC18F-T_DFP" / "1.2.3");
  InstallPack(d.path() / "PIC18F-T_DFP" / "1.10.0");
  fs::create_directories(d.path() / "xc8/v2.45/pic/dat/ini");
  fs::copy(kPack / "ini", d.path() / "xc8/v2.45/pic/dat/ini");
  const struct {
    fs::path dir;
    const char* name;
    const char* version;
    bool edc;
  } cases[] = {
      {kPack, "PIC18F-T_DFP", "1.2.3", true},                                // flattened, with its .pdsc
      {d.path() / "PIC18F-T_DFP" / "1.2.3", "PIC18F-T_DFP", "1.2.3", true},  // installed, named by its folders
      {d.path() / "PIC18F-T_DFP", "PIC18F-T_DFP", "1.10.0", true},           // the newest of its versions
      {d.path() / "xc8" / "v2.45" / "pic", "xc8", "v2.45", false},           // XC8's own device files
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir.string());
    const auto pack = tolvane::OpenPackFolder(c.dir);
    ASSERT_TRUE(pack.has_value());
    EXPECT_EQ(pack->packName, c.name);
    EXPECT_EQ(pack->version, c.version);
    DeviceMessages messages;
    const auto devices = tolvane::ListPackDevices(*pack, messages);
    ASSERT_EQ(devices.size(), c.edc ? 2u : 1u);
    EXPECT_EQ(devices.back().name, "18F99Q43");
    EXPECT_FALSE(devices.back().ini.empty());
    EXPECT_EQ(devices.back().edc.empty(), !c.edc);
    if (c.edc) {
      EXPECT_EQ(devices.front().name, "18F98K40");
      EXPECT_TRUE(devices.front().ini.empty());
    }
    EXPECT_TRUE(messages.empty());
  }
  EXPECT_FALSE(tolvane::OpenPackFolder(kData / "inc").has_value());
  EXPECT_FALSE(tolvane::OpenPackFolder(d.path() / "missing").has_value());
}

TEST(PackFolder, VersionsCompareByTheirNumbers) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"1.28.451", "1.9.3", 1}, {"1.2.3", "1.2.3", 0}, {"v2.45", "v2.4", 1},  {"v2.40", "2.41", -1},
      {"1.2", "1.2.0", -1},     {"1.02", "1.2", 0},    {"1.2.b", "1.2.a", 1}, {"", "0", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(tolvane::CompareVersions(c.a, c.b), c.order);
    EXPECT_EQ(tolvane::CompareVersions(c.b, c.a), -c.order);
  }
}

// Where MPLAB X and XC8 put packs: the newest version of each pack, and the
// newest XC8.
TEST(PackFolder, FindsTheNewestInstalledPacks) {
  TempDir home, opt;
  fs::create_directories(home.path() / ".mchp_packs/Microchip/PIC18F-T_DFP/1.2.3/edc");
  fs::create_directories(home.path() / ".mchp_packs/Microchip/PIC18F-T_DFP/1.10.0/edc");
  fs::create_directories(opt.path() / "mplabx/v6.20/packs/Microchip/PIC18F-T_DFP/1.4.0/edc");
  fs::create_directories(opt.path() / "mplabx/v6.20/packs/Microchip/PIC16F1xxxx_DFP/1.20.0/edc");
  fs::create_directories(opt.path() / "xc8/v2.45/pic/dat/ini");
  fs::create_directories(opt.path() / "xc8/v3.10/pic/dat/ini");
  const auto packs = tolvane::FindInstalledPacks(home.path(), opt.path());
  EXPECT_EQ(packs, (std::vector<fs::path>{opt.path() / "mplabx/v6.20/packs/Microchip/PIC16F1xxxx_DFP/1.20.0",
                                          home.path() / ".mchp_packs/Microchip/PIC18F-T_DFP/1.10.0",
                                          opt.path() / "xc8/v3.10/pic"}));
  EXPECT_TRUE(tolvane::FindInstalledPacks({}, home.path() / "none").empty());
}

// Each device once: a pack wins over gputils, a newer pack version over an
// older, a newer include file over an older, then the folder given first.
TEST(DeviceCatalogue, EachDeviceOnceFromTheSourceThatWins) {
  TempDir d;
  const std::string inc = tolvane::test::ReadFile(kData / "inc" / "p18f99k40.inc");
  fs::create_directories(d.path() / "old");
  fs::create_directories(d.path() / "new");
  std::string older = inc;
  older.replace(older.find("Feb 03 2016"), 11, "Aug 07 2014");
  d.Write("old/p18f99k40.inc", older);
  d.Write("old/p18f99q43.inc", older);  // also in the pack
  d.Write("old/p18f97k40.inc", older);
  d.Write("new/p18f99k40.inc", inc);
  d.Write("new/p18f97k40.inc", older);
  d.Write("new/p18cxxx.inc", "  INCLUDE <p18f452.inc>\n");  // names no device: passed over
  InstallPack(d.path() / "packs" / "PIC18F-T_DFP" / "1.2.3");
  InstallPack(d.path() / "packs" / "PIC18F-T_DFP" / "1.10.0");

  CatalogueSources sources;
  sources.incDirs = {d.path() / "old", d.path() / "new"};
  sources.packDirs = {d.path() / "packs/PIC18F-T_DFP/1.2.3", d.path() / "packs/PIC18F-T_DFP/1.10.0"};
  const DeviceCatalogue c = DeviceCatalogue::Build(sources);
  EXPECT_TRUE(c.Messages().empty()) << c.Messages().front().ToString();
  EXPECT_EQ(Names(c), (std::vector<std::string>{"18F97K40", "18F98K40", "18F99K40", "18F99Q43"}));

  const auto* k40 = c.Find("p18f99k40");
  ASSERT_NE(k40, nullptr);
  EXPECT_EQ(k40->kind, tolvane::DeviceSourceKind::kGputils);
  EXPECT_EQ(k40->file, d.path() / "new" / "p18f99k40.inc");  // built 2016, the other 2014
  EXPECT_EQ(k40->version, "2016-02-03");
  EXPECT_EQ(c.Find("18F97K40")->file, d.path() / "old" / "p18f97k40.inc");  // same date: the first folder

  const auto* q43 = c.Find("PIC18F99Q43");
  ASSERT_NE(q43, nullptr);
  EXPECT_EQ(q43->kind, tolvane::DeviceSourceKind::kPackXc8);
  EXPECT_EQ(q43->version, "1.10.0");
  EXPECT_EQ(q43->core, tolvane::Core::kV6);
  EXPECT_FALSE(q43->coreFromFamily);  // from the .ini's ARCH
  EXPECT_EQ(q43->SourceText(), "PIC18F-T_DFP 1.10.0 (XC8 files)");
  EXPECT_EQ(q43->alsoIn, (std::vector<std::string>{"gputils " + (d.path() / "old" / "p18f99q43.inc").string(),
                                                   "PIC18F-T_DFP 1.2.3"}));
  const auto* k98 = c.Find("18f98k40");
  ASSERT_NE(k98, nullptr);
  EXPECT_EQ(k98->kind, tolvane::DeviceSourceKind::kPackEdc);
  EXPECT_EQ(k98->core, tolvane::Core::kClassic);  // from the .PIC's instruction set id
  EXPECT_EQ(c.Find("18F452"), nullptr);
  EXPECT_EQ(c.Find("not a name"), nullptr);

  // Each entry loads from its own source.
  for (const auto& e : c.Entries()) {
    SCOPED_TRACE(e.name);
    DeviceMessages messages;
    const tolvane::Device device = c.Load(e, messages);
    EXPECT_EQ(device.name, e.name);
    EXPECT_EQ(device.core, e.core);
    EXPECT_EQ(device.origin.kind, e.kind);
  }
}

// A file or folder the catalogue cannot use is left out with a message that
// names it; a name with a line end or an escape character is shown escaped
// and gives no device (no listing header or message line is broken by it).
TEST(DeviceCatalogue, LeavesOutWhatItCannotUseAndSaysSo) {
  TempDir d;
  const std::string inc = tolvane::test::ReadFile(kData / "inc" / "p18f99k40.inc");
  fs::create_directories(d.path() / "inc");
  d.Write("inc/p18f99k40.inc", inc);
  d.Write("inc/p18f4\n52.inc", inc);
  d.Write("inc/p18f\x1B[2J.inc", inc);
  d.Write("inc/p18f452.old.inc", inc);
  fs::create_directories(d.path() / "pack/ini");
  fs::copy(kPack / "ini" / "18f99q43.ini", d.path() / "pack/ini/18f9\n9q43.ini");
  fs::copy(kPack / "ini" / "18f99q43.ini", d.path() / "pack/ini/16f84a.ini");  // another family: passed over

  CatalogueSources sources;
  sources.incDirs = {d.path() / "inc", d.path() / "missing"};
  sources.packDirs = {d.path() / "pack", d.path() / "inc"};
  const DeviceCatalogue c = DeviceCatalogue::Build(sources);
  EXPECT_EQ(Names(c), (std::vector<std::string>{"18F99K40"}));
  std::vector<std::string> messages;
  for (const auto& m : c.Messages()) {
    EXPECT_TRUE(m.leftOut);
    messages.push_back(m.ToString());
    EXPECT_EQ(messages.back().find_first_of("\n\x1B"), std::string::npos) << messages.back();
  }
  const std::string in = tolvane::EscapeControls(d.path().string());
  EXPECT_EQ(messages, (std::vector<std::string>{
                          in + "/inc/p18f\\x1B[2J.inc: left out: the file's name holds control characters",
                          in + "/inc/p18f4\\n52.inc: left out: the file's name holds control characters",
                          in + "/inc/p18f452.old.inc: left out: the file's name names no device (p18xxxx.inc)",
                          in + "/missing: no such folder of include files",
                          in + "/pack/ini/18f9\\n9q43.ini: left out: the file's name holds control characters",
                          in + "/inc: no device pack here (no ini or edc folder in any layout a pack has)",
                      }));
}

TEST(DeviceCatalogue, LoadNamesTheFileItCannotUse) {
  TempDir d;
  fs::create_directories(d.path() / "pack/ini");
  d.Write("pack/ini/18f99q43.ini", "[18F99Q43]\nARCH=PIC99\nSFR=PORTA,4CE,8\n");
  CatalogueSources sources;
  sources.packDirs = {d.path() / "pack"};
  const DeviceCatalogue c = DeviceCatalogue::Build(sources);
  ASSERT_EQ(c.Entries().size(), 1u);
  EXPECT_TRUE(c.Entries()[0].coreFromFamily);  // the ARCH names no core
  DeviceMessages messages;
  try {
    c.Load(c.Entries()[0], messages);
    ADD_FAILURE() << "loaded";
  } catch (const tolvane::DeviceFileError& e) {
    EXPECT_EQ(e.ToMessage().ToString(),
              d.path().string() + "/pack/ini/18f99q43.ini:2: ARCH PIC99 is no PIC18 core this reader knows");
  }
}
