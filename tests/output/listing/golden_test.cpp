#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "session/outputs.h"
#include "session/session.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGolden = fs::path(TOLVANE_TEST_DATA) / "golden";

// The listing as Save writes it: every line followed by CR LF.
std::string Saved(const tolvane::TextLines& lines) {
  std::string text;
  for (const auto line : lines) (text += line) += "\r\n";
  return text;
}

}  // namespace

// A complete program assembled with gpasm (adclog.asm -> adclog.hex), listed
// without a device: vectors with gaps, code with every kind of control
// transfer, two-word instructions split across records, a table in program
// memory after a gap, configuration bytes and EEPROM data with a lone byte.
TEST(Golden, DataLoggerListing) {
  tolvane::Session d;
  d.LoadHexFile(kGolden / "adclog.hex");
  const std::string expected = tolvane::test::ReadFile(kGolden / "adclog.lst");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Saved(d.listing()), expected);
}
