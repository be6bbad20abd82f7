#include "device/instruction_set.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using namespace tolvane;

TEST(XinstFromConfig, ReadsTheXinstBitOfItsRegister) {
  DeviceData dev;
  dev.configRegisters = {"_CONFIG1L EQU H'300000'", "_CONFIG4L EQU H'300006'"};
  dev.configOptions = {";----- CONFIG4L Options ---",      "_STVREN_OFF_4L EQU H'FE' ; off",
                       "_STVREN_ON_4L EQU H'FF' ; on",     "",
                       "_XINST_OFF_4L EQU H'BF' ; legacy", "_XINST_ON_4L EQU H'FF' ; extended"};
  struct Case {
    std::uint32_t address;
    std::uint8_t byte;
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {0x300006, 0xC5, true},          // bit 6 set
      {0x300006, 0x85, false},         // bit 6 clear
      {0x300006, 0x40, true},          // only bit 6 counts
      {0x300005, 0xFF, std::nullopt},  // CONFIG4L not in the image
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    MemoryImage image;
    image.Write(c.address, &c.byte, 1);
    EXPECT_EQ(XinstFromConfig(image, dev), c.expected);
  }
  // A device without the option (or an include file that does not name it).
  MemoryImage image;
  const std::uint8_t b = 0xFF;
  image.Write(0x300006, &b, 1);
  EXPECT_EQ(XinstFromConfig(image, DeviceData{}), std::nullopt);
}
