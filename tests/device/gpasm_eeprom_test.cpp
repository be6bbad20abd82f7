#include "device/gpasm_eeprom.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/test_support.h"

using tolvane::GpasmEepromBytes;
using tolvane::test::RunProgram;
using tolvane::test::TempDir;

// The table against gpasm itself, for a few parts: an `org` at an odd address
// (byte addressed, as EEPROM is) is taken up to the EEPROM's last byte and
// refused (Error[157]) just past it; on a part without EEPROM already at
// 0xF00001.
TEST(GpasmEeprom, AgreesWithGpasm) {
  const struct {
    const char* part;
    std::uint32_t bytes;
  } cases[] = {{"18F452", 256}, {"18f46k22", 1024}, {"18F1230", 128}, {"18F47J53", 0}, {"18C452", 0}};
  const bool haveGpasm = RunProgram("gpasm", {"-v"}).status == 0;
  TempDir tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    EXPECT_EQ(GpasmEepromBytes(c.part), c.bytes);
    if (!haveGpasm) continue;
    const auto oddOrgTaken = [&](std::uint32_t address) {
      char text[160];
      std::snprintf(text, sizeof text, "\tprocessor\tp%s\n\terrorlevel\t-220\n\torg\t0x%X\n\tde\t0x41\n\tend\n", c.part,
                    static_cast<unsigned>(address));
      const auto source = tmp.Write("t.asm", text);
      const auto r = RunProgram("gpasm", {"-o", (tmp.path() / "t.hex").string(), source.string()}, tmp.path());
      EXPECT_EQ(r.out.find("Error[") == std::string::npos, r.status == 0) << r.out << r.err;
      return r.status == 0;
    };
    if (c.bytes > 0) {
      EXPECT_TRUE(oddOrgTaken(0xF00000 + c.bytes - 1));
    }
    EXPECT_FALSE(oddOrgTaken(0xF00000 + c.bytes + 1));
  }
  // Parts gpasm 1.4 does not know, and files that name no part.
  EXPECT_EQ(GpasmEepromBytes("18F46Q35"), std::nullopt);
  EXPECT_EQ(GpasmEepromBytes("18cxxx"), std::nullopt);
  EXPECT_EQ(GpasmEepromBytes(""), std::nullopt);
}
