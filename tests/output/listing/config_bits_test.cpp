#include "output/listing/config_bits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device/inc_reader.h"
#include "device/sfr_table.h"

namespace fs = std::filesystem;
using tolvane::DecodeConfigByte;
using tolvane::DeviceData;
using Lines = std::vector<std::string>;

namespace {

DeviceData LoadCfgFixture() {
  tolvane::SfrTable sfr;
  DeviceData dev;
  tolvane::ProcessIncFile(fs::path(TOLVANE_TEST_DATA) / "inc" / "p18cfg.inc", sfr, dev);
  return dev;
}

// Decodes the bytes one after the other, from `address` on.
Lines Decode(const DeviceData& dev, std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
  tolvane::TextLines lines;
  for (const std::uint8_t b : bytes) DecodeConfigByte(address++, b, dev, lines);
  return lines.ToStrings();
}

}  // namespace

TEST(ConfigBits, DecodesBytesOfTheFixture) {
  const DeviceData dev = LoadCfgFixture();
  ASSERT_EQ(dev.configRegisters.size(), 7u);
  struct Case {
    const char* name;
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
    Lines lines;
  };
  const Case cases[] = {
      // Options F8..FB have the field mask 7 and BF/FF the mask 64: 22 has the
      // field value 2 (FA) and bit 6 clear (BF). 300000 has no register: the
      // byte adds nothing.
      {"worked example",
       0x300000,
       {0xFF, 0x22},
       {"CONFIG1H: $22 (00100010)", " HS oscillator", " Oscillator switching enabled"}},
      // Bit 3 lies outside the mask 7; bit 6 set selects FF.
      {"mask 7 and 64, other bits",
       0x300001,
       {0x6A},
       {"CONFIG1H: $6A (01101010)", " HS oscillator", " Oscillator switching disabled"}},
      {"two registers",
       0x30000A,
       {0xFE, 0xE0},
       {"CONFIG6L: $FE (11111110)", " Block 0 write protected", "CONFIG6H: $E0 (11100000)",
        " Configuration not write protected"}},
      {"a register, then addresses without one",
       0x30000D,
       {0xBF, 0xFF, 0xFF},
       {"CONFIG7H: $BF (10111111)", " Boot block protected from table reads"}},
      // The first option after the blank line has the value FF of the option
      // before it and is left out; its group then only holds FD (mask 2).
      {"equal values across a blank line", 0x300002, {0xFF}, {"CONFIG2L: $FF (11111111)", " PWRT disabled"}},
      {"equal values, other byte",
       0x300002,
       {0xFD},
       {"CONFIG2L: $FD (11111101)", " PWRT disabled", " Brown-out Reset disabled"}},
      // Two options of one group match; a ";" line without the keyword and a
      // line without ";" act as separators.
      {"several matches",
       0x300004,
       {0xFC},
       {"CONFIG3L: $FC (11111100)", " Mode A", " Mode A again", " Flag off", " Top off"}},
      // Field value 2 matches nothing in the first group.
      {"no match in a group", 0x300004, {0x6E}, {"CONFIG3L: $6E (01101110)", " Flag on", " Top on"}},
      // The last block runs to the end of the list: its last line is not
      // examined, and the option before it becomes the end row, so FF matches
      // nothing.
      {"block running to the end", 0x30000D, {0xFF}, {"CONFIG7H: $FF (11111111)"}},
      {"register without options", 0x300008, {0x0F}, {"CONFIG5L: $0F (00001111)"}},
      {"unknown addresses", 0x300010, {0x00, 0x00, 0x34, 0x12}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(dev, c.address, c.bytes), c.lines) << c.name;
}

// More options and separators than 30 rows: every group is still decoded.
TEST(ConfigBits, LongRegisterIsDecodedInFull) {
  DeviceData dev;
  dev.configRegisters = {"_CONFIG1L EQU H'300000'"};
  dev.configOptions = {";----- CONFIG1L Options"};
  const int groups = 20;
  for (int g = 0; g < groups; ++g) {
    char on[64], off[64];
    std::snprintf(on, sizeof on, "_G%d_ON EQU H'%02X' ; G%d on", g, 0xFF & ~(1 << (g % 8)), g);
    std::snprintf(off, sizeof off, "_G%d_OFF EQU H'FF' ; G%d off", g, g);
    dev.configOptions.insert(dev.configOptions.end(), {on, off, ""});
  }
  dev.configOptions.push_back(";----- CONFIG1H Options");

  // 0x55: bits 0, 2, 4, 6 set, so the groups on bits 1, 3, 5, 7 are "on".
  Lines expected = {"CONFIG1L: $55 (01010101)"};
  for (int g = 0; g < groups; ++g)
    expected.push_back(" G" + std::to_string(g) + ((0x55 >> (g % 8)) & 1 ? " off" : " on"));
  EXPECT_EQ(Decode(dev, 0x300000, {0x55}), expected);
}

// A heading that is the last line leaves no options to walk.
TEST(ConfigBits, HeadingAtTheEndOfTheList) {
  DeviceData dev;
  dev.configRegisters = {"_CONFIG1L EQU H'300000'"};
  for (const Lines& options :
       {Lines{";----- CONFIG1L Options"}, Lines{";----- CONFIG1L Options", "_A EQU H'FE' ; A on"}}) {
    dev.configOptions = options;
    EXPECT_EQ(Decode(dev, 0x300000, {0xFE}), Lines{"CONFIG1L: $FE (11111110)"});
  }
}
