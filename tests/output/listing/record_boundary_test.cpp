// A record that runs across the start of the ID locations, the configuration
// or the EEPROM is listed as the same bytes written as two records would be:
// each part in its own section (no ID bytes decoded as instructions, the
// configuration explained), with and without a device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/session.h"
#include "support/test_support.h"

using tolvane::Session;
using tolvane::TextLines;
using tolvane::test::HexRecord;

namespace {

TextLines Listing(const std::vector<std::string>& lines, bool device) {
  Session d;
  if (device) d.SelectDevice(tolvane::test::GputilsHeaderDir().string() + "/", "18F452");
  d.LoadHexLines(TextLines(lines));
  return d.listing();
}

}  // namespace

TEST(ListingRecordBoundary, ARecordAcrossAMemorysStartIsListedAsTwo) {
  ASSERT_FALSE(tolvane::test::GputilsHeaderDir().empty()) << tolvane::test::kNoGputils;
  struct Case {
    const char* what;
    int upper;          // the upper address bits of the record's start
    int offset;         // its load address
    std::size_t first;  // the bytes before the boundary
  };
  const Case cases[] = {
      {"program memory into the ID locations", 0x001F, 0xFFF8, 8},
      {"ID locations into the configuration", 0x002F, 0xFFFC, 4},
      {"into the EEPROM's addresses", 0x00EF, 0xFFFE, 2},
  };
  const std::vector<int> bytes = {0x12, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0x22, 0x0E, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> across = {HexRecord(4, 0, {c.upper >> 8, c.upper & 0xFF}),
                                             HexRecord(0, c.offset, bytes), HexRecord(1, 0, {})};
    const auto split = static_cast<std::ptrdiff_t>(c.first);
    const std::vector<std::string> two = {
        HexRecord(4, 0, {c.upper >> 8, c.upper & 0xFF}),
        HexRecord(0, c.offset, std::vector<int>(bytes.begin(), bytes.begin() + split)),
        HexRecord(4, 0, {(c.upper + 1) >> 8, (c.upper + 1) & 0xFF}),
        HexRecord(0, 0, std::vector<int>(bytes.begin() + split, bytes.end())), HexRecord(1, 0, {})};
    for (const bool device : {false, true}) {
      const TextLines listed = Listing(across, device);
      EXPECT_EQ(tolvane::test::JoinedLines(listed), tolvane::test::JoinedLines(Listing(two, device))) << device;
    }
  }
}
