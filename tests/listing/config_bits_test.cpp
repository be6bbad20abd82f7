#include "listing/config_bits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device/inc_reader.h"
#include "device/sfr_table.h"

namespace fs = std::filesystem;
using tolvane::DecodeConfigItem;
using tolvane::DeviceData;
using Lines = std::vector<std::string>;

namespace {

DeviceData LoadCfgFixture() {
  tolvane::SfrTable sfr;
  DeviceData dev;
  tolvane::ProcessIncFile(fs::path(TOLVANE_TEST_DATA) / "inc" / "p18cfg.inc", sfr, dev);
  return dev;
}

struct Decoded {
  Lines lines;
  std::string nextAddr;
};

// Decodes the items one after the other, starting at addr.
Decoded Decode(const DeviceData& dev, std::string addr, const Lines& items) {
  Decoded d;
  tolvane::TextLines lines;
  for (const auto& item : items) DecodeConfigItem(item, addr, dev, lines);
  d.lines = lines.ToStrings();
  d.nextAddr = addr;
  return d;
}

}  // namespace

TEST(ConfigBits, DecodesBytesOfTheFixture) {
  const DeviceData dev = LoadCfgFixture();
  ASSERT_EQ(dev.slConfigRegs.size(), 7u);
  struct Case {
    const char* name;
    const char* addr;
    Lines items;
    Lines lines;
    const char* next;
  };
  const Case cases[] = {
      // Options F8..FB have the field mask 7 and BF/FF the mask 64: 22 has the
      // field value 2 (FA) and bit 6 clear (BF). 300000 has no register: the
      // byte adds nothing but the address moves on.
      {"worked example", "300000", {"22FF"},
       {"CONFIG1H: $22 (00100010)", " HS oscillator", " Oscillator switching enabled"},
       "300002"},
      // Bit 3 lies outside the mask 7; bit 6 set selects FF.
      {"mask 7 and 64, other bits", "300001", {"6A.."},
       {"CONFIG1H: $6A (01101010)", " HS oscillator", " Oscillator switching disabled"},
       "300002"},
      // A record starting at offset 0A: its first byte is CONFIG6L.
      {"record at 0A", "30000A", {"E0FE"},
       {"CONFIG6L: $FE (11111110)", " Block 0 write protected", "CONFIG6H: $E0 (11100000)",
        " Configuration not write protected"},
       "30000C"},
      // A lone byte decodes the characters 1-2 at the current address; the next
      // item continues at the following address.
      {"lone byte", "30000D", {"BF..", "FFFF"},
       {"CONFIG7H: $BF (10111111)", " Boot block protected from table reads"}, "300010"},
      // The first option after the blank line has the value FF of the option
      // before it and is left out; its group then only holds FD (mask 2).
      {"equal values across a blank line", "300002", {"..FF"},
       {"CONFIG2L: $FF (11111111)", " PWRT disabled"}, "300003"},
      {"equal values, other byte", "300002", {"..FD"},
       {"CONFIG2L: $FD (11111101)", " PWRT disabled", " Brown-out Reset disabled"}, "300003"},
      // Two options of one group match; a ";" line without the keyword and a
      // line without ";" act as separators.
      {"several matches", "300004", {"..FC"},
       {"CONFIG3L: $FC (11111100)", " Mode A", " Mode A again", " Flag off", " Top off"},
       "300005"},
      // Field value 2 matches nothing in the first group.
      {"no match in a group", "300004", {"..6E"},
       {"CONFIG3L: $6E (01101110)", " Flag on", " Top on"}, "300005"},
      // The last block runs to the end of the list: its last line is not
      // examined, and the option before it becomes the end row, so FF matches
      // nothing.
      {"block running to the end", "30000D", {"..FF"}, {"CONFIG7H: $FF (11111111)"}, "30000E"},
      {"register without options", "300008", {"..0F"}, {"CONFIG5L: $0F (00001111)"}, "300009"},
      {"unknown addresses", "300010", {"0000", "1234"}, {}, "300014"},
      // Without an address nothing matches; the address counts on from 0.
      {"no address yet", "", {"FF.."}, {}, "00001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = Decode(dev, c.addr, c.items);
    EXPECT_EQ(d.lines, c.lines);
    EXPECT_EQ(d.nextAddr, c.next);
  }
}

// More options and separators than 30 rows: every group is still decoded.
TEST(ConfigBits, LongRegisterIsDecodedInFull) {
  DeviceData dev;
  dev.slConfigRegs = {"_CONFIG1L EQU H'300000'"};
  dev.slConfigOptions = {";----- CONFIG1L Options"};
  const int groups = 20;
  for (int g = 0; g < groups; ++g) {
    char on[64], off[64];
    std::snprintf(on, sizeof on, "_G%d_ON EQU H'%02X' ; G%d on", g, 0xFF & ~(1 << (g % 8)), g);
    std::snprintf(off, sizeof off, "_G%d_OFF EQU H'FF' ; G%d off", g, g);
    dev.slConfigOptions.insert(dev.slConfigOptions.end(), {on, off, ""});
  }
  dev.slConfigOptions.push_back(";----- CONFIG1H Options");

  // 0x55: bits 0, 2, 4, 6 set, so the groups on bits 1, 3, 5, 7 are "on".
  Lines expected = {"CONFIG1L: $55 (01010101)"};
  for (int g = 0; g < groups; ++g)
    expected.push_back(" G" + std::to_string(g) + ((0x55 >> (g % 8)) & 1 ? " off" : " on"));
  const Decoded d = Decode(dev, "300000", {"..55"});
  EXPECT_EQ(d.lines, expected);
}

// A heading that is the last line leaves no options to walk.
TEST(ConfigBits, HeadingAtTheEndOfTheList) {
  DeviceData dev;
  dev.slConfigRegs = {"_CONFIG1L EQU H'300000'"};
  for (const Lines& options : {Lines{";----- CONFIG1L Options"},
                               Lines{";----- CONFIG1L Options", "_A EQU H'FE' ; A on"}}) {
    dev.slConfigOptions = options;
    const Decoded d = Decode(dev, "300000", {"..FE"});
    EXPECT_EQ(d.lines, Lines{"CONFIG1L: $FE (11111110)"});
    EXPECT_EQ(d.nextAddr, "300001");
  }
}
