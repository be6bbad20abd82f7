#include "hex/memory_image.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "convert/errors.h"

using tolvane::InputError;
using tolvane::MemoryImage;

namespace {

// The runs as "address:bytes" texts, for compact expectations.
std::vector<std::string> RunsOf(const MemoryImage& image) {
  std::vector<std::string> out;
  for (const auto& run : image.Runs()) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X:", run.address);
    std::string s = buf;
    for (std::uint8_t b : run.bytes) {
      std::snprintf(buf, sizeof buf, "%02X", b);
      s += buf;
    }
    out.push_back(s);
  }
  return out;
}

}  // namespace

TEST(MemoryImage, RecordsAtTheirFullAddressesInSortedRuns) {
  const MemoryImage image = MemoryImage::FromHexLines({
      ":020000040030CA",      // upper address 0x0030
      ":0200010022FFDC",      // 0x300001..02
      ":020000040000FA",
      ":02001000AABB89",      // 0x000010, given after 0x300001
      ":02000E001122BD",      // 0x00000E: joins the run at 0x10
      ":0400000300000000F9",  // start addresses: no data
      ":0400000500000000F7",
      ":020000021000EC",      // segment 0x1000: base 0x10000
      ":04FFFE0001020304F5",  // offsets wrap inside the segment: FFFE, FFFF, 0000, 0001
      "",
      ";a comment line",
      ":00000001FF",
  });
  EXPECT_EQ(RunsOf(image), (std::vector<std::string>{"0000000E:1122AABB", "00010000:0304",
                                                     "0001FFFE:0102", "00300001:22FF"}));
  EXPECT_EQ(image.ByteCount(), 10u);
  EXPECT_EQ(image.At(0x10001), 0x04);
  EXPECT_EQ(image.At(0x10002), std::nullopt);
  EXPECT_EQ(image.At(0x0D), std::nullopt);
  EXPECT_EQ(image.OverwrittenBytes(), 0u);
}

TEST(MemoryImage, LaterRecordWinsAndEofEndsTheImage) {
  const MemoryImage image = MemoryImage::FromHexLines({
      ":02001000AABB89",
      ":01001000559A",        // writes 0x10 again
      ":02000004FFFFFC",
      ":02FFFF00778801",      // 0xFFFFFFFF, then 0x00000000
      ":00000001FF",
      ":0100200001DE",        // after the end: not placed
      ":zz",                  // nor checked
  });
  EXPECT_EQ(RunsOf(image), (std::vector<std::string>{"00000000:88", "00000010:55BB", "FFFFFFFF:77"}));
  EXPECT_EQ(image.OverwrittenBytes(), 1u);
  EXPECT_EQ(image.RecordsAfterEof(), 1u);
}

TEST(MemoryImage, MalformedRecordNamesItsLine) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {":02001000AABG89", "'BG' in the record is not hexadecimal"},
      {":03001000AABB89", "byte count 03 does not match"},
      {":020010", "too short"},
      {":02001006AABB83", "unknown record type 06"},
      {":01000004FFFC", "two bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    try {
      MemoryImage::FromHexLines({":020000040000FA", c.line});
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      EXPECT_EQ(e.line(), 2u);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}
