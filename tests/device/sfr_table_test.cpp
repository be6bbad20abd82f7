#include "device/sfr_table.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "text/convert.h"

using namespace tolvane;

namespace {

// The lookup rule written out as plainly as possible: two walks over the
// table's items. The table's own lookup must always agree with it.
std::string ReferenceSfrName(const std::vector<std::string>& items, const std::string& addr, bool deviceSelected) {
  const auto key = [](const std::string& item) {
    const auto blank = item.find(' ');
    return UpperCase(blank == std::string::npos ? item : item.substr(0, blank));
  };
  const auto name = [](const std::string& item) {
    const auto blank = item.find(' ');
    return blank == std::string::npos ? std::string() : Trim(item.substr(blank + 1, 99));
  };
  std::string result = addr;
  std::size_t start = 0;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (key(items[i]) == UpperCase(addr)) {
      result = name(items[i]);
      start = i + 1;
      break;
    }
  if (addr.size() == 2 && deviceSelected)
    for (std::size_t i = start; i < items.size(); ++i)
      if (key(items[i]) == std::string("F").append(UpperCase(addr))) return name(items[i]);
  return result;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Hex2(int v) {
  const char* digits = "0123456789ABCDEF";
  return {digits[v >> 4], digits[v & 15]};
}

}  // namespace

TEST(SfrTable, BuiltInItems) {
  SfrTable table;
  const auto& items = table.Items();
  ASSERT_EQ(items.size(), 143u);
  EXPECT_EQ(table.DeviceEntryCount(), 0u);
  EXPECT_EQ(items.front(), "62  SPPDATA");
  EXPECT_EQ(items.back(), "FF  TOSU");
  std::set<std::string> keys;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& item = items[i];
    ASSERT_GE(item.size(), 5u) << item;
    EXPECT_EQ(item.find_first_not_of("0123456789ABCDEF"), 2u) << item;
    EXPECT_EQ(item.substr(2, 2), "  ") << item;
    EXPECT_NE(item[4], ' ') << item;
    keys.insert(item.substr(0, 2));
    if (i > 0) {
      EXPECT_LE(CompareText(items[i - 1], item), 0) << items[i - 1] << " / " << item;
    }
  }
  EXPECT_EQ(keys.size(), 139u);
  for (const char* absent : {"85", "86", "87", "88", "8E", "8F", "90", "91", "97", "98", "99",
                             "9A", "9C", "A3", "A4", "A5", "AA", "B9", "D4", "00", "5F", "61"})
    EXPECT_EQ(keys.count(absent), 0u) << absent;
}

TEST(SfrTable, NamesWithoutDevice) {
  SfrTable table;
  const std::pair<const char*, const char*> cases[] = {{"80", "PORTA"},
                                                       {"81", "PORTB"},
                                                       {"8a", "LATB"},
                                                       {"8A", "LATB"},
                                                       {"BB", "CCPR2"},
                                                       {"F3", "PROD"},
                                                       {"F9", "PC"},
                                                       {"FD", "TOS"},
                                                       {"92", "TRISA/DDRA"},
                                                       {"66", "UFRM/L"},
                                                       {"62", "SPPDATA"},
                                                       {"FF", "TOSU"},
                                                       {"e8", "WREG"},
                                                       {"D8", "STATUS"},
                                                       // unknown addresses come back exactly as given
                                                       {"85", "85"},
                                                       {"5F", "5F"},
                                                       {"5f", "5f"},
                                                       {"00", "00"},
                                                       {"..", ".."},
                                                       {"F80", "F80"},
                                                       {"", ""},
                                                       {"8", "8"}};
  for (auto [addr, name] : cases) {
    EXPECT_EQ(table.LookupSfrName(addr, false), name) << addr;
    // Without device entries the device flag changes nothing.
    EXPECT_EQ(table.LookupSfrName(addr, true), name) << addr;
  }
}

TEST(SfrTable, DeviceEntries) {
  SfrTable table;
  table.AddDeviceEntry("F80 PORTA_DEV");
  table.AddDeviceEntry("F60 SLRCON");
  table.AddDeviceEntry("f8b latc_dev");
  EXPECT_EQ(table.DeviceEntryCount(), 3u);
  EXPECT_EQ(table.Items().size(), 146u);

  // With a device its entry wins over the built-in name...
  EXPECT_EQ(table.LookupSfrName("80", true), "PORTA_DEV");
  EXPECT_EQ(table.LookupSfrName("8b", true), "latc_dev");
  // ...and an address only the device knows is found from the start.
  EXPECT_EQ(table.LookupSfrName("60", true), "SLRCON");
  // A built-in name the device has no entry for stays.
  EXPECT_EQ(table.LookupSfrName("81", true), "PORTB");

  // Without a device only the first pass runs: built-in names for two
  // digits, device entries for three.
  EXPECT_EQ(table.LookupSfrName("80", false), "PORTA");
  EXPECT_EQ(table.LookupSfrName("60", false), "60");
  EXPECT_EQ(table.LookupSfrName("F80", false), "PORTA_DEV");
  EXPECT_EQ(table.LookupSfrName("f80", true), "PORTA_DEV");
  EXPECT_EQ(table.LookupSfrName("F8B", false), "latc_dev");
  EXPECT_EQ(table.LookupSfrName("F81", true), "F81");

  table.ClearDeviceEntries();
  EXPECT_EQ(table.DeviceEntryCount(), 0u);
  EXPECT_EQ(table.Items(), SfrTable().Items());
  EXPECT_EQ(table.LookupSfrName("80", true), "PORTA");
  EXPECT_EQ(table.LookupSfrName("60", true), "60");
  EXPECT_EQ(table.LookupSfrName("F80", false), "F80");
}

TEST(SfrTable, SameKeyGivesTheItemThatSortsFirst) {
  SfrTable table;
  table.AddDeviceEntry("F81 PORTB_Z");
  table.AddDeviceEntry("F81 PORTB_A");
  EXPECT_EQ(table.LookupSfrName("F81", false), "PORTB_A");
  EXPECT_EQ(table.LookupSfrName("81", true), "PORTB_A");
}

TEST(SfrTable, SecondPassStartsAfterTheFirstHit) {
  // "FG0 B" sorts before "G0 A" (F before G), so with a first-pass hit on
  // "G0 A" the second pass never sees it.
  SfrTable both;
  both.AddDeviceEntry("G0 A");
  both.AddDeviceEntry("FG0 B");
  EXPECT_EQ(both.LookupSfrName("G0", true), "A");

  SfrTable onlyF;
  onlyF.AddDeviceEntry("FG0 B");
  EXPECT_EQ(onlyF.LookupSfrName("G0", true), "B");
  EXPECT_EQ(onlyF.LookupSfrName("G0", false), "G0");
}

TEST(SfrTable, NameIsTrimmedAndCutAfter99Characters) {
  SfrTable table;
  table.AddDeviceEntry("F61  \tPADDED\t ");
  table.AddDeviceEntry("F62 " + std::string(120, 'N'));
  table.AddDeviceEntry("F63 ");
  EXPECT_EQ(table.LookupSfrName("F61", false), "PADDED");
  EXPECT_EQ(table.LookupSfrName("F62", false), std::string(99, 'N'));
  EXPECT_EQ(table.LookupSfrName("F63", false), "");
  EXPECT_EQ(table.LookupSfrNameView("F62", false).size(), 99u);
}

TEST(SfrTable, AgreesWithThePlainRuleOnOddTables) {
  // Device entries of every shape an include file can produce, checked after
  // each change of the table for every two-digit address in both cases and a
  // set of three-digit ones.
  std::mt19937 rng(42);
  const std::string keyChars = "0123456789ABCDEFabcdefG.";
  std::uniform_int_distribution<std::size_t> pick(0, keyChars.size() - 1);
  std::uniform_int_distribution<int> length(0, 3);
  SfrTable table;
  std::vector<std::string> threeDigit = {"F80", "f80", "F8B", "FFF", "FG0", "000"};
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 40; ++i) {
      std::string key;
      for (int n = length(rng); n > 0; --n) key += keyChars[pick(rng)];
      if (i % 3 == 0) key = std::string("F").append(Hex2(static_cast<int>(rng() % 256)));
      table.AddDeviceEntry(key + " N" + std::to_string(round) + "_" + std::to_string(i));
      if (key.size() == 3) threeDigit.push_back(key);
    }
    for (const bool device : {false, true}) {
      for (int v = 0; v < 256; ++v)
        for (const std::string& addr : {Hex2(v), Lower(Hex2(v))})
          ASSERT_EQ(table.LookupSfrName(addr, device), ReferenceSfrName(table.Items(), addr, device))
              << "round " << round << " addr " << addr << " device " << device;
      for (const std::string& addr : threeDigit)
        ASSERT_EQ(table.LookupSfrName(addr, device), ReferenceSfrName(table.Items(), addr, device)) << addr;
      for (const std::string addr : {"", "G", "G0", "..", "F"})
        ASSERT_EQ(table.LookupSfrName(addr, device), ReferenceSfrName(table.Items(), addr, device)) << addr;
    }
    if (round == 1) table.ClearDeviceEntries();
  }
}

// ---------------------------------------------------------------------------
// Bit names

namespace {

const std::vector<std::string> kBitNames = {"PORTA", "0 RA0", "1 RA1", "",      "INTCON", "7 GIE", "6 PEIE", "7 GIEH",
                                            "X",     "7",     "PORTB", "0 RB0", "7 RB7",  "5 ",    "STATUS", "0 C"};

}  // namespace

TEST(LookupBitName, Rules) {
  struct Case {
    const char* reg;
    const char* bit;
    const char* result;
  };
  const Case cases[] = {
      {"PORTA", "0", "RA0"},  {" porta ", "1", "RA1"},  // trimmed and upper-cased
      {"PORTA", "7", "GIE"},                            // runs on into the groups that follow
      {"INTCON", "7", "GIE"},                           // a bit named twice: the first
      {"INTCON", "0", "RB0"},                           // past the next header
      {"X", "7", ""},                                   // the one-character item "7" is a header and a bit item
      {"PORTB", "5", ""},                               // item "5 " has nothing from its third character
      {"PORTB", "3", "3"},                              // no later item with that digit
      {"STATUS", "0", "C"},   {"NOSUCH", "0", "0"},     // no header
      {"0 RA0", "1", "1"},                              // bit items are never headers
      {"", "0", "0"},                                   // the empty name matches no item
      {"PORTA", "10", "10"},                            // a bit text of two characters never matches
      {"PORTA", "", ""},
  };
  const BitNameIndex index(kBitNames);
  for (const Case& c : cases) {
    EXPECT_EQ(LookupBitName(kBitNames, c.reg, c.bit), c.result) << c.reg << " " << c.bit;
    EXPECT_EQ(index.Lookup(c.reg, c.bit), c.result) << c.reg << " " << c.bit;
  }
  EXPECT_EQ(LookupBitName({}, "PORTA", "0"), "0");
  const std::vector<std::string> empty;
  EXPECT_EQ(BitNameIndex(empty).Lookup("PORTA", "0"), "0");
}

TEST(LookupBitName, IndexAgreesWithTheListWalk) {
  std::mt19937 rng(3);
  const char* const regs[] = {"PORTA", "PORTB", "INTCON", "T0CON", "A", "7"};
  std::vector<std::string> list;
  for (int i = 0; i < 400; ++i) {
    switch (rng() % 4) {
      case 0: list.push_back(regs[rng() % 6]); break;
      case 1: list.push_back(""); break;
      default: list.push_back(std::string(1, static_cast<char>('0' + rng() % 9)) + " B" + std::to_string(i));
    }
  }
  const BitNameIndex index(list);
  EXPECT_TRUE(index.BuiltFor(list));
  for (const char* reg : regs)
    for (const char* bit : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"})
      EXPECT_EQ(index.Lookup(reg, bit), LookupBitName(list, reg, bit)) << reg << " " << bit;

  std::vector<std::string> other = list;
  EXPECT_FALSE(index.BuiltFor(other));
  list.push_back("PORTA");
  EXPECT_FALSE(index.BuiltFor(list));
}
