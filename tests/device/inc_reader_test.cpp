#include "device/inc_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "text/errors.h"
#include "text/textfile.h"

namespace fs = std::filesystem;
using tolvane::Clean;
using tolvane::DeviceData;
using tolvane::InputError;
using tolvane::ProcessIncFile;
using tolvane::ProcessIncLines;
using tolvane::SfrTable;
using Lines = std::vector<std::string>;

namespace {

const fs::path kIncData = fs::path(TOLVANE_TEST_DATA) / "inc";

// The device entries of the table ("F80 PTA"), in table order.
Lines DeviceEntries(const SfrTable& sfr) {
  Lines out;
  for (const auto& item : sfr.Items())
    if (item.size() > 3 && item[2] != ' ' && item[3] == ' ') out.push_back(item);
  return out;
}

Lines Sorted(Lines v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

TEST(Clean, TabsAndRunsOfBlanksBecomeOneBlank) {
  EXPECT_EQ(Clean("PORTB\tEQU\tH'0F81'"), "PORTB EQU H'0F81'");
  EXPECT_EQ(Clean("PORTC    EQU      H'0F82'"), "PORTC EQU H'0F82'");
  EXPECT_EQ(Clean("a \t\t b"), "a b");
  // The ends are not trimmed, only shortened to one blank.
  EXPECT_EQ(Clean("  a  "), " a ");
  EXPECT_EQ(Clean("\t"), " ");
  EXPECT_EQ(Clean(""), "");
}

// p18edge.inc holds one case of each rule, in the five phases.
TEST(IncReader, ReadsEveryPhaseOfTheEdgeFixture) {
  SfrTable sfr;
  DeviceData dev;
  ProcessIncFile(kIncData / "p18edge.inc", sfr, dev);

  // Tabs and several blanks give the same entries as one blank; a trailing
  // comment is cut off; comment and blank lines, H'0000', the three-digit
  // H'F83', a line without value and lines outside the list give nothing.
  EXPECT_EQ(sfr.DeviceEntryCount(), 4u);
  EXPECT_EQ(Sorted(DeviceEntries(sfr)), Sorted({"F80 PTA", "F81 PORTB", "F82 PORTC", "F60 TMR9"}));

  EXPECT_EQ(dev.bitNames, (Lines{
                              "PORTA",  // "porta" upper-cased, from the line ending the list
                              "0 RA0",
                              "7 RA7",  // tab-separated
                              "EQU",    // a bit line with a comment is a header line
                              "",       // ";-----" has no blank
                              "PORTC", "1 RC1",
                              "",  // the ";===" line that ends the bit names
                          }));

  // The lower-case _config1h opens the block, the line with a blank before it
  // does not; the closing comment line is kept cleaned here...
  EXPECT_EQ(dev.configRegisters,
            (Lines{"_config1h EQU H'300001'", "_CONFIG2L EQU H'300002'", ";----- CONFIG1H Options -----"}));
  // ...and as read here; blank lines stay as empty or one-blank items, and the
  // DEVID line and what follows are not read.
  EXPECT_EQ(dev.configOptions, (Lines{";-----  CONFIG1H\tOptions -----", "_OPT_A EQU H'FE' ; option A", "", " ",
                                      "_OPT_B EQU H'FF' ; option B"}));
}

TEST(IncReader, RegisterBlockEndingAtABlankLineStartsTheOptionsAfterIt) {
  const Lines lines = {
      "Register Files",
      "PORTA EQU H'0F80'",
      ";---",
      ";===",
      "_CONFIG1H EQU H'300001'",
      "_CONFIG2L EQU H'300002'",
      "",
      ";----- CONFIG1H Options",
      "_A EQU H'FE' ; a",
      "; DEVID",
  };
  SfrTable sfr;
  DeviceData dev;
  ProcessIncLines(tolvane::TextLines(lines), sfr, dev);
  EXPECT_EQ(dev.configRegisters, (Lines{"_CONFIG1H EQU H'300001'", "_CONFIG2L EQU H'300002'"}));
  EXPECT_EQ(dev.configOptions, (Lines{";----- CONFIG1H Options", "_A EQU H'FE' ; a"}));
}

// The file ending before a phase's marker stops the read there: what was stored
// stays, lists that a later step would have emptied keep their old content.
TEST(IncReader, EveryEndOfFileStopsCleanly) {
  const Lines full = tolvane::ReadTextLines(kIncData / "p18edge.inc").ToStrings();
  auto lineOf = [&](const std::string& text) {
    return static_cast<std::size_t>(std::find(full.begin(), full.end(), text) - full.begin());
  };
  struct Case {
    const char* name;
    std::size_t keep;  // lines kept from the top
    std::size_t entries, bitNames;
    Lines regs, options;
  };
  const Lines oldRegs = {"old reg"}, oldOptions = {"old option"};
  const Case cases[] = {
      {"empty file", 0, 0, 0, oldRegs, oldOptions},
      {"no Register Files", lineOf(";----- Register Files -----------------------------------"), 0, 0, oldRegs,
       oldOptions},
      {"inside the register list", lineOf("ZERO EQU H'0000'"), 3, 0, oldRegs, oldOptions},
      {"inside the bit names", lineOf(";-----"), 4, 4, oldRegs, oldOptions},
      {"before the _CONFIG line", lineOf("_config1h        EQU  H'300001'"), 4, 8, {}, oldOptions},
      // The register block ended by the end of the file: its options list is
      // emptied, so an earlier device's options never meet these registers.
      {"inside the register block",
       lineOf("_config1h        EQU  H'300001'") + 1,
       4,
       8,
       {"_config1h EQU H'300001'"},
       {}},
      {"no DEVID line",
       lineOf("_OPT_B EQU H'FF' ; option B"),
       4,
       8,
       {"_config1h EQU H'300001'", "_CONFIG2L EQU H'300002'", ";----- CONFIG1H Options -----"},
       {";-----  CONFIG1H\tOptions -----", "_OPT_A EQU H'FE' ; option A", "", " "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.keep, full.size());
    const Lines lines(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.keep));
    SfrTable sfr;
    DeviceData dev;
    dev.configRegisters = oldRegs;
    dev.configOptions = oldOptions;
    ProcessIncLines(tolvane::TextLines(lines), sfr, dev);
    EXPECT_EQ(sfr.DeviceEntryCount(), c.entries);
    EXPECT_EQ(dev.bitNames.size(), c.bitNames);
    EXPECT_EQ(dev.configRegisters, c.regs);
    EXPECT_EQ(dev.configOptions, c.options);
  }
}

TEST(IncReader, MissingFileRaisesAndChangesNothing) {
  tolvane::test::TempDir d;
  SfrTable sfr;
  DeviceData dev;
  dev.configRegisters = {"kept"};
  EXPECT_THROW(ProcessIncFile(d.path() / "p18none.inc", sfr, dev), InputError);
  EXPECT_THROW(ProcessIncFile(d.path(), sfr, dev), InputError);
  EXPECT_EQ(sfr.DeviceEntryCount(), 0u);
  EXPECT_EQ(dev.configRegisters, Lines{"kept"});
}

// Register and bit names with the device's entries in the table.
TEST(IncReader, LookupsUseTheDeviceEntries) {
  SfrTable sfr;
  DeviceData dev;
  ProcessIncFile(kIncData / "p18edge.inc", sfr, dev);
  struct SfrCase {
    const char* addr;
    bool selected;
    const char* name;
  };
  const SfrCase sfrCases[] = {
      {"80", true, "PTA"},                           // the device's name for F80 wins
      {"80", false, "PORTA"},                        // no second pass without a device
      {"F80", false, "PTA"},                         // three digits find the device entry in the first pass
      {"60", true, "TMR9"},                          // no built-in key 60: the second pass scans from the start
      {"60", false, "60"},    {"E8", true, "WREG"},  // a built-in key the device lacks keeps its name
      {"81", true, "PORTB"},
  };
  for (const auto& c : sfrCases)
    EXPECT_EQ(sfr.LookupSfrName(c.addr, c.selected), c.name) << c.addr << ' ' << c.selected;

  struct BitCase {
    const char* reg;
    const char* bit;
    const char* name;
  };
  const BitCase bitCases[] = {
      {"PORTA", "7", "RA7"}, {" porta ", "0", "RA0"},
      {"PORTA", "1", "RC1"},  // PORTA has no bit 1: the search runs on into PORTC's group
      {"PORTA", "3", "3"},    // the bit line with a comment became a header item
      {"PTA", "0", "0"},      // no header item for this name
  };
  for (const auto& c : bitCases)
    EXPECT_EQ(tolvane::LookupBitName(dev.bitNames, c.reg, c.bit), c.name) << c.reg << ' ' << c.bit;
}

// Whether the device has the extended set: the include file offers the XINST
// setting as an option symbol (older parts) or only in the comment that lists
// the CONFIG settings (J parts), anywhere in the file.
TEST(IncReader, OffersXinstInEitherForm) {
  const struct {
    const char* line;
    bool offers;
  } cases[] = {
      {"_XINST_ON_4L         EQU  H'FF'    ; Instruction set extension enabled", true},
      {";     XINST = ON           Enabled", true},
      {";\tXINST=ON", true},
      {";     XINST = OFF          Disabled", false},
      {"_XINST_OFF_4L        EQU  H'BF'", false},
      {";     XINSTX = ON", false},
      {";     XINST = ONE", false},
      {"; no such setting", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    SfrTable sfr;
    DeviceData dev;
    dev.offersXinst = !c.offers;  // whatever an earlier device left
    // After the end of the register list, where no phase looks.
    ProcessIncLines(tolvane::TextLines{"; Register Files", "PORTA EQU H'0F80'", "; bits", "", c.line}, sfr, dev);
    EXPECT_EQ(dev.offersXinst, c.offers);
  }
}

TEST(IncReaderGputils, ReadsEveryP18File) {
  const fs::path dir = tolvane::test::GputilsHeaderDir();
  ASSERT_FALSE(dir.empty()) << tolvane::test::kNoGputils;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("p18") && name.ends_with(".inc")) files.push_back(e.path());
  }
  ASSERT_EQ(files.size(), 296u);
  int withConfig = 0, withXinst = 0;
  for (const auto& f : files) {
    SCOPED_TRACE(f.string());
    SfrTable sfr;
    DeviceData dev;
    // Two files describe no device: a list of the others and a set of macros.
    // Chosen as a device, they are refused.
    if (f.filename() == "p18cxxx.inc" || f.filename() == "p18macro.inc") {
      EXPECT_THROW(ProcessIncFile(f, sfr, dev), tolvane::InputError);
      EXPECT_EQ(sfr.DeviceEntryCount(), 0u);
      EXPECT_TRUE(dev.bitNames.empty());
      continue;
    }
    ASSERT_NO_THROW(ProcessIncFile(f, sfr, dev));
    withXinst += dev.offersXinst;
    EXPECT_GT(sfr.DeviceEntryCount(), 50u);
    EXPECT_GT(dev.bitNames.size(), 100u);
    if (!dev.configRegisters.empty()) {
      ++withConfig;
      EXPECT_TRUE(dev.configRegisters.front().starts_with("_CONFIG"));
      EXPECT_FALSE(dev.configOptions.empty());
    }
  }
  // 179 of the files have "_CONFIG" register lines; the newer parts do not.
  EXPECT_EQ(withConfig, 179);
  // gpasm 1.4 -y takes extended instructions for 250 of the 294 parts (checked
  // part by part): 135 with _XINST_ON_ options, 115 J parts with the comment.
  EXPECT_EQ(withXinst, 250);
}

// The counts were taken from the file with grep and awk, phase by phase.
TEST(IncReaderGputils, P18f452Counts) {
  const fs::path dir = tolvane::test::GputilsHeaderDir();
  ASSERT_FALSE(dir.empty()) << tolvane::test::kNoGputils;
  SfrTable sfr;
  DeviceData dev;
  ProcessIncFile(dir / "p18f452.inc", sfr, dev);

  // Lines 68-185: 117 register lines, none with H'0000'.
  EXPECT_EQ(sfr.DeviceEntryCount(), 117u);
  EXPECT_EQ(sfr.LookupSfrName("93", true), "DDRB");  // F93 is both DDRB and TRISB
  EXPECT_EQ(sfr.LookupSfrName("FFD", false), "TOS");

  // Lines 186-930: 53 comment lines (one of them the closing ";===") and 529
  // bit lines.
  EXPECT_EQ(dev.bitNames.size(), 582u);
  const auto count = [&](auto pred) { return std::count_if(dev.bitNames.begin(), dev.bitNames.end(), pred); };
  EXPECT_EQ(count([](const std::string& s) { return s.size() > 1 && s[1] == ' '; }), 529);
  EXPECT_EQ(count([](const std::string& s) { return s.empty(); }), 1);
  EXPECT_EQ(dev.bitNames.front(), "PORTA");
  EXPECT_EQ(tolvane::LookupBitName(dev.bitNames, "INTCON", "7"), "GIE_GIEH");

  // Lines 1105-1115, ended by a blank line.
  ASSERT_EQ(dev.configRegisters.size(), 11u);
  EXPECT_EQ(dev.configRegisters.front(), "_CONFIG1H EQU H'300001'");
  EXPECT_EQ(dev.configRegisters.back(), "_CONFIG7H EQU H'30000D'");

  // Lines 1117-1240: 11 headings, 83 option lines and 30 blank lines.
  ASSERT_EQ(dev.configOptions.size(), 124u);
  EXPECT_TRUE(dev.configOptions.front().starts_with(";----- CONFIG1H Options"));
  EXPECT_EQ(dev.configOptions[1], "_LP_OSC EQU H'F8' ; LP oscillator");
  EXPECT_EQ(std::count(dev.configOptions.begin(), dev.configOptions.end(), ""), 30);
}
