#include "device/device_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/device_family.h"

using tolvane::ConfigField;
using tolvane::ConfigOption;
using tolvane::ConfigWord;
using tolvane::Core;
using tolvane::DataMemory;
using tolvane::Device;
using tolvane::DeviceRange;

namespace {

// A device with aliases at one address in the order a reader may give them.
Device SmallDevice() {
  Device d;
  d.name = "18F99Q43";
  d.core = Core::kV6;
  d.data = tolvane::CoreDataMemory(Core::kV6, 0x60);
  d.sfrs = {
      {0x4F3, "PROD", 16, {{"PROD", 0, 16}}},
      {0x4F3, "PRODL", 8, {}},
      {0x4D6, "INTCON", 8, {}},  // an alias without fields, read first
      {0x4D6, "INTCON0", 8, {{"IPEN", 5, 1}, {"IRQ", 0, 3}, {"GIE", 7, 1}, {"GIEH", 7, 1}}},
      {0x4CE, "PORTA", 8, {{"RA0", 0, 1}}},
  };
  d.config = {
      {0x300003, "CONFIG4", 0x80, 0xFF, {{"XINST", {}, "", 0x80, {{"OFF", "", 0x80}, {"ON", "", 0x00}}}}},
      {0x300002,
       "CONFIG3",
       0xC8,
       0xFF,
       {{"MVECEN", {}, "", 0x08, {{"ON", "", 0x08}, {"OFF", "", 0x00}}},
        {"BOREN", {"BOR"}, "", 0xC0, {{"SBORDIS", "", 0xC0}, {"OFF", "", 0x00}}}}},
  };
  d.Finish();
  return d;
}

}  // namespace

// Of the registers at one address the byte's own, with fields, names it; the
// others follow in the order read.
TEST(DeviceModel, TheByteRegisterWithFieldsNamesAnAddress) {
  const Device d = SmallDevice();
  EXPECT_EQ(d.SfrNameAt(0x4F3), "PRODL");
  ASSERT_EQ(d.SfrsAt(0x4F3).size(), 2u);
  EXPECT_EQ(d.SfrsAt(0x4F3)[1].name, "PROD");
  EXPECT_EQ(d.SfrNameAt(0x4D6), "INTCON0");
  EXPECT_EQ(d.SfrsAt(0x4D6)[1].name, "INTCON");
  EXPECT_FALSE(d.SfrNameAt(0x4CF).has_value());
  EXPECT_TRUE(d.SfrsAt(0x4CF).empty());
  // By name, without regard to case, aliases too.
  ASSERT_NE(d.SfrNamed("intcon"), nullptr);
  EXPECT_EQ(d.SfrNamed("intcon")->address, 0x4D6u);
  EXPECT_EQ(d.SfrNamed("PROD")->width, 16);
  EXPECT_EQ(d.SfrNamed("TMR0"), nullptr);
}

TEST(DeviceModel, BitNamesComeFromOneBitFieldsFirst) {
  const Device d = SmallDevice();
  const struct {
    std::uint32_t address;
    unsigned bit;
    const char* bitName;  // nullptr: none
    const char* field;    // the field holding the bit, nullptr: none
  } cases[] = {
      {0x4D6, 7, "GIE", "GIE"},                                  // the first of two names
      {0x4D6, 5, "IPEN", "IPEN"},   {0x4D6, 1, nullptr, "IRQ"},  // only a wider field holds it
      {0x4D6, 4, nullptr, nullptr}, {0x4CE, 0, "RA0", "RA0"},
      {0x4F3, 3, nullptr, nullptr},  // PROD's 16-bit field is not the byte's
      {0x4D0, 0, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.address) + "<" + std::to_string(c.bit) + ">");
    const auto name = d.BitNameAt(c.address, c.bit);
    EXPECT_EQ(name.has_value(), c.bitName != nullptr);
    if (name && c.bitName) {
      EXPECT_EQ(*name, c.bitName);
    }
    const auto* field = d.FieldAt(c.address, c.bit);
    EXPECT_EQ(field != nullptr, c.field != nullptr);
    if (field && c.field) {
      EXPECT_EQ(field->name, c.field);
    }
  }
}

TEST(DeviceModel, AccessBankOperandsReachBothHalves) {
  const struct {
    const char* what;
    DataMemory data;
    std::uint8_t f;
    std::uint32_t address;
  } cases[] = {
      {"classic split 0x80, RAM", tolvane::CoreDataMemory(Core::kClassic, 0x80), 0x7F, 0x07F},
      {"classic split 0x80, SFR", tolvane::CoreDataMemory(Core::kClassic, 0x80), 0x80, 0xF80},
      {"classic split 0x60, SFR", tolvane::CoreDataMemory(Core::kClassic, 0x60), 0x60, 0xF60},
      {"Q part, RAM", tolvane::FamilyDataMemory("18F57Q43", 0x60), 0x5F, 0x55F},
      {"Q part, first SFR", tolvane::FamilyDataMemory("18F57Q43", 0x60), 0x60, 0x460},
      {"Q part, PORTA", tolvane::FamilyDataMemory("18F57Q43", 0x60), 0xCE, 0x4CE},
      {"K42, RAM", tolvane::FamilyDataMemory("18F46K42", 0x60), 0x10, 0x010},
      {"K42, PORTA", tolvane::FamilyDataMemory("18F46K42", 0x60), 0xCA, 0x3FCA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.data.AccessAddress(c.f), c.address);
  }
  // Banked: the BSR's bits the core has, within the data address space.
  const DataMemory classic = tolvane::CoreDataMemory(Core::kClassic, 0x80);
  const DataMemory v6 = tolvane::CoreDataMemory(Core::kV6, 0x60);
  EXPECT_EQ(classic.BankedAddress(0x1F, 0x80), 0xF80u);
  EXPECT_EQ(v6.BankedAddress(0x3F, 0xCA), 0x3FCAu);
  EXPECT_EQ(v6.BankedAddress(0x04, 0xCE), 0x4CEu);
}

TEST(DeviceModel, AccessSfrNameNamesOnlyTheSfrHalf) {
  const Device d = SmallDevice();
  EXPECT_EQ(d.AccessSfrName(0xCE), "PORTA");
  EXPECT_FALSE(d.AccessSfrName(0x4E).has_value());  // access RAM 0x54E
}

TEST(DeviceModel, ConfigurationBytesSelectTheirOptions) {
  const Device d = SmallDevice();
  ASSERT_NE(d.ConfigWordAt(0x300002), nullptr);
  EXPECT_EQ(d.config.front().address, 0x300002u);  // ordered by address
  EXPECT_EQ(d.ConfigWordAt(0x300001), nullptr);
  const auto selected = d.ConfigOptionsOf(0x300002, 0x37);  // MVECEN off, BOREN 0
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected[0].field->name, "MVECEN");
  ASSERT_NE(selected[0].option, nullptr);
  EXPECT_EQ(selected[0].option->name, "OFF");
  EXPECT_EQ(selected[1].option->name, "OFF");
  // A value no option names selects none.
  const auto unnamed = d.ConfigOptionsOf(0x300002, 0x88);
  EXPECT_EQ(unnamed[1].option, nullptr);
  EXPECT_TRUE(d.ConfigOptionsOf(0x300009, 0xFF).empty());
  EXPECT_TRUE(d.config[0].fields[1].IsNamed("bor"));
}

TEST(DeviceModel, SwitchesTakeTheirPolarityFromTheirOptions) {
  const Device d = SmallDevice();
  const auto xinst = d.Xinst();
  ASSERT_TRUE(xinst.has_value());
  EXPECT_EQ(xinst->address, 0x300003u);
  EXPECT_EQ(xinst->bit, 7);
  EXPECT_TRUE(xinst->activeLow);
  EXPECT_TRUE(xinst->IsOn(0x7F));
  EXPECT_FALSE(xinst->IsOn(0xFF));
  const auto mvecen = d.Mvecen();
  ASSERT_TRUE(mvecen.has_value());
  EXPECT_EQ(mvecen->bit, 3);
  EXPECT_FALSE(mvecen->activeLow);
  EXPECT_TRUE(mvecen->IsOn(0x08));

  // A field of two bits, one whose ON and OFF agree, one with neither: no switch.
  const auto with = [](ConfigField field) {
    Device x;
    x.config = {{0x300006, "CONFIG4L", 0xFF, 0xFF, {std::move(field)}}};
    x.Finish();
    return x.Switch(x.config[0].fields[0].name);
  };
  EXPECT_FALSE(with({"WIDE", {}, "", 0x03, {{"ON", "", 0x00}}}).has_value());
  EXPECT_FALSE(with({"SAME", {}, "", 0x40, {{"ON", "", 0x40}, {"OFF", "", 0x40}}}).has_value());
  EXPECT_FALSE(with({"NAMES", {}, "", 0x40, {{"A", "", 0x40}, {"B", "", 0x00}}}).has_value());
  // Only OFF named: on is the other value.
  const auto offOnly = with({"XINST", {}, "", 0x40, {{"OFF", "", 0x00}}});
  ASSERT_TRUE(offOnly.has_value());
  EXPECT_FALSE(offOnly->activeLow);
  EXPECT_EQ(offOnly->bit, 6);
}

TEST(DeviceModel, InterruptsAreFoundByNumber) {
  Device d;
  d.name = "18F57Q43";
  d.vectors.interrupts = {{31, "TMR0", "Timer0"}, {0, "SWINT", ""}, {8, "INT0", ""}};
  d.Finish();
  EXPECT_EQ(d.vectors.interrupts.front().irq, 0u);
  ASSERT_NE(d.vectors.ByIrq(31), nullptr);
  EXPECT_EQ(d.vectors.ByIrq(31)->name, "TMR0");
  EXPECT_EQ(d.vectors.ByIrq(9), nullptr);
  EXPECT_EQ(d.NameForms(), (std::vector<std::string>{"18F57Q43", "PIC18F57Q43", "P18F57Q43"}));
}
