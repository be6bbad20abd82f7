// The memory map told from the image's items: kinds, ranges, erased runs, gaps.
#include "hex/memory_map.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include "session/outputs.h"
#include "session/session.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tolvane {
namespace {

std::string Record(int type, int address, const std::vector<int>& bytes) {
  return test::HexRecord(type, address, bytes);
}

std::string Segment(int upper) { return Record(4, 0, {upper >> 8, upper & 0xFF}); }

MemoryMap MapOf(const std::vector<std::string>& lines) {
  return BuildMemoryMap(ItemsOf(MemoryImage::FromHexLines(TextLines(lines))));
}

using K = MemoryKind;

TEST(MemoryMap, KindsFollowTheSegmentsAndGapsStayOpen) {
  std::vector<int> erased(2 * 20, 0xFF);
  erased.insert(erased.end(), {0x12, 0x00});  // RETURN after twenty FFFF words
  const MemoryMap map = MapOf({
      Segment(0x0000),
      Record(0, 0x0000, {0x41, 0x0E, 0x81, 0x6E}),  // two words at 0
      Record(0, 0x0004, {0xFF, 0xFF, 0x12, 0x00}),  // one FFFF is no erased run
      Record(0, 0x0200, erased),                    // after a gap: an erased run, then code
      Segment(0x0001),
      Record(0, 0x0000, {0x01, 0x02, 0x03}),  // above 64 KB: still program memory, lone byte included
      Segment(0x0040),
      Record(0, 0x0000, {0x01, 0x02}),  // beyond program memory and the known areas: data
      Segment(0x0020),
      Record(0, 0x0000, {0x01, 0x02}),
      Segment(0x0030),
      Record(0, 0x0000, {0x22, 0x06}),
      Segment(0x00F0),
      Record(0, 0x0010, {0x01, 0x02, 0x03, 0x04}),
      Record(1, 0, {}),
  });
  const std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, K>> want = {
      {{0x0000, 0x0008}, K::Code},
      {{0x0200, 0x0228}, K::Erased},
      {{0x0228, 0x022A}, K::Code},
      {{0x10000, 0x10003}, K::Code},
      {{0x400000, 0x400002}, K::Data},
      {{kIdAddress, kIdAddress + 2}, K::Id},
      {{kConfigAddress, kConfigAddress + 2}, K::Config},
      {{kEepromAddress + 0x10, kEepromAddress + 0x14}, K::Eeprom},
  };
  ASSERT_EQ(map.ranges.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(map.ranges[i].start, want[i].first.first);
    EXPECT_EQ(map.ranges[i].end, want[i].first.second);
    EXPECT_EQ(map.ranges[i].kind, want[i].second) << KindName(map.ranges[i].kind);
  }
  // A range knows the item it starts with: the code at 0x228 starts at the
  // RETURN word, and the item of any byte in it is found.
  const auto items =
      ItemsOf(MemoryImage::FromHexLines(TextLines(std::vector<std::string>{Segment(0), Record(0, 0x0200, erased)})));
  const MemoryMap again = BuildMemoryMap(items);
  ASSERT_EQ(again.ranges.size(), 2u);
  EXPECT_EQ(ItemText(items[again.ranges[1].item]), "0012");
  EXPECT_EQ(again.At(0x0229), &again.ranges[1]);
  EXPECT_EQ(again.ItemAt(items, 0x0229), again.ranges[1].item);
  EXPECT_EQ(ItemText(items[again.ItemAt(items, 0x0203)]), "FFFF");
  EXPECT_EQ(again.ItemAt(items, 0x0203), again.ranges[0].item + 1);
  EXPECT_EQ(again.At(0x0100), nullptr);
}

TEST(MemoryMap, NoItemsNoRanges) { EXPECT_TRUE(BuildMemoryMap({}).ranges.empty()); }

// Every item's address: words and odd bytes where their record puts them,
// nothing for labels, markers, "@" items and words no label placed.
}  // namespace
}  // namespace tolvane
