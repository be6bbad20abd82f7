#include "device/device_name.h"

#include <gtest/gtest.h>

#include <string>

#include "device/device_family.h"

TEST(DeviceName, EveryFormNamesOneDevice) {
  const struct {
    const char* given;
    const char* canonical;  // nullptr: no device name
  } cases[] = {
      {"18F57Q43", "18F57Q43"},  {"PIC18F57Q43", "18F57Q43"},
      {"p18f57q43", "18F57Q43"}, {"pic18f57q43", "18F57Q43"},
      {"  18lf452 ", "18LF452"},  // blanks around are dropped
      {"P18F452", "18F452"},     {"18F", "18F"},
      {"PIC16F84A", nullptr},  // another family
      {"18", nullptr},           {"", nullptr},
      {"PIC", nullptr},          {"18F45 2", nullptr},
      {"18F452\n", nullptr},  // a control character anywhere: no name
      {"18F4\n52", nullptr},     {"18F\x1B[2J", nullptr},
      {"18F452.old", nullptr},   {"18F452ABCDEFGHIJKLMNOPQRSTUVW", nullptr},  // longer than any part's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const auto canonical = tolvane::CanonicalDeviceName(c.given);
    ASSERT_EQ(canonical.has_value(), c.canonical != nullptr);
    if (canonical) {
      EXPECT_EQ(*canonical, c.canonical);
    }
  }
  EXPECT_TRUE(tolvane::SameDeviceName("p18f452", "PIC18F452"));
  EXPECT_FALSE(tolvane::SameDeviceName("18F452", "18F4520"));
  EXPECT_FALSE(tolvane::SameDeviceName("", ""));
}

TEST(DeviceFamily, TheNameTellsFamilyCoreAndEeprom) {
  using tolvane::Core;
  const struct {
    const char* name;
    const char* family;
    Core core;
    std::uint32_t eepromBase;
  } cases[] = {
      {"18F452", "", Core::kClassic, 0xF00000},      {"18F46K22", "K22", Core::kClassic, 0xF00000},
      {"18F47K40", "K40", Core::kClassic, 0x310000}, {"18LF47K40", "K40", Core::kClassic, 0x310000},
      {"18F47Q10", "Q10", Core::kClassic, 0x310000}, {"18F46K42", "K42", Core::kV6, 0x310000},
      {"18F26K83", "K83", Core::kV6, 0x310000},      {"18F57Q43", "Q43", Core::kV6, 0x380000},
      {"18F16Q41", "Q41", Core::kV6, 0x380000},      {"18F46Q35", "Q35", Core::kV6, 0x380000},
      {"18F56Q71", "Q71", Core::kV6, 0x380000},      {"18F57Q84", "Q84", Core::kV6, 0x380000},
      {"18F46J50", "J50", Core::kClassic, 0xF00000}, {"18C452", "", Core::kClassic, 0xF00000},
      {"18F", "", Core::kClassic, 0xF00000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tolvane::DeviceFamily(c.name), c.family);
    EXPECT_EQ(tolvane::FamilyCore(c.name), c.core);
    EXPECT_EQ(tolvane::FamilyEepromBase(c.name), c.eepromBase);
  }
  // The K40 and Q10 parts gpasm 1.4 does not know, by their data sheets.
  EXPECT_EQ(tolvane::FamilyEepromBytes("18F24K40"), 256u);
  EXPECT_EQ(tolvane::FamilyEepromBytes("18LF65K40"), 1024u);
  EXPECT_EQ(tolvane::FamilyEepromBytes("18F47Q10"), 1024u);
  EXPECT_EQ(tolvane::FamilyEepromBytes("18F25Q10"), 256u);
  EXPECT_FALSE(tolvane::FamilyEepromBytes("18F99K40").has_value());
  EXPECT_FALSE(tolvane::FamilyEepromBytes("18F452").has_value());
  EXPECT_FALSE(tolvane::FamilyEepromBytes("18").has_value());
}
