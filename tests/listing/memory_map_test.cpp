// The memory map told from the word list: kinds, ranges, erased runs, gaps.
#include "listing/memory_map.h"

#include <gtest/gtest.h>

#include "listing/disassembler.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// One Intel HEX record with its checksum.
std::string Record(int type, int address, const std::vector<int>& bytes) {
  char head[16];
  std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<int>(bytes.size()), address, type);
  std::string line = head;
  int sum = static_cast<int>(bytes.size()) + (address >> 8) + (address & 0xFF) + type;
  for (const int b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", b);
    line += hex;
    sum += b;
  }
  char check[3];
  std::snprintf(check, sizeof check, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + check;
}

std::string Segment(int upper) { return Record(4, 0, {upper >> 8, upper & 0xFF}); }

MemoryMap MapOf(const std::vector<std::string>& lines) {
  WordList words;
  DecodeRecords(TextLines(lines), words);
  return BuildMemoryMap(words);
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
      Record(0, 0x0000, {0x01, 0x02, 0x03}),        // above 64 KB: data, odd byte included
      Segment(0x0020),
      Record(0, 0x0000, {0x01, 0x02}),
      Segment(0x0030),
      Record(0, 0x0000, {0x22, 0x06}),
      Segment(0x00F0),
      Record(0, 0x0010, {0x01, 0x02, 0x03, 0x04}),
      Record(1, 0, {}),
  });
  const std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, K>> want = {
      {{0x0000, 0x0008}, K::Code},        {{0x0200, 0x0228}, K::Erased},
      {{0x0228, 0x022A}, K::Code},        {{0x10000, 0x10003}, K::Data},
      {{kIdAddress, kIdAddress + 2}, K::Id}, {{kConfigAddress, kConfigAddress + 2}, K::Config},
      {{kEepromAddress + 0x10, kEepromAddress + 0x14}, K::Eeprom},
  };
  ASSERT_EQ(map.ranges.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(map.ranges[i].start, want[i].first.first);
    EXPECT_EQ(map.ranges[i].end, want[i].first.second);
    EXPECT_EQ(map.ranges[i].kind, want[i].second) << KindName(map.ranges[i].kind);
  }
  // A range knows the word-list item it starts with: the code at 0x228 starts
  // at the RETURN word.
  WordList words;
  DecodeRecords(TextLines(std::vector<std::string>{Segment(0), Record(0, 0x0200, erased)}), words);
  const MemoryMap again = BuildMemoryMap(words);
  ASSERT_EQ(again.ranges.size(), 2u);
  EXPECT_EQ(words.items[again.ranges[1].item], "0012");
  EXPECT_EQ(again.At(0x0229), &again.ranges[1]);
  EXPECT_EQ(again.At(0x0100), nullptr);
}

TEST(MemoryMap, DamagedSegmentRecordsAndEmptyListsGiveNoRangesOfTheirOwn) {
  EXPECT_TRUE(BuildMemoryMap(WordList{}).ranges.empty());
  WordList words;
  words.Add(">>04 ZZZZ0000", 1);
  words.Add("_lbl_000000\t; 0000", 2);
  words.Add("0E41", 2);
  words.Add("_lbl_000000\t; 00G0", 3);  // an address that is no number: not placed
  words.Add("0E42", 3);
  const MemoryMap map = BuildMemoryMap(words);
  ASSERT_EQ(map.ranges.size(), 1u);
  EXPECT_EQ(map.ranges[0], (MemoryRange{0, 2, K::Code, 2}));
}

// Every item's address: words and odd bytes where their record puts them,
// nothing for labels, markers, "@" items and words no label placed.
TEST(ItemAddresses, WordsAndOddBytesHaveTheirRecordsAddresses) {
  WordList words;
  for (const char* item : {"0E41",            // 0: before any label: not placed
                           ">>04 00000000",   // 1
                           "_lbl_000064\t; 0040",
                           "0E41", "6E81",    // 3, 4: 0x40, 0x42
                           "12..",            // 5: the odd byte, 0x44
                           "@skipped",        // 6
                           ">>04 00F00000",   // 7
                           "_lbl_000016\t; 0010",
                           "4142",            // 9: 0xF00010
                           "_lbl_000000\t; 00G0",  // 10: no address: what follows is not placed
                           "4344"})
    words.Add(item, 1);
  EXPECT_EQ(ItemAddresses(words),
            (std::vector<std::int64_t>{-1, -1, -1, 0x40, 0x42, 0x44, -1, -1, -1, 0xF00010, -1, -1}));
  EXPECT_TRUE(ItemAddresses(WordList{}).empty());
}

// The table agrees with the listing: every line that shows a word of the word
// list has that word's address.
TEST(ItemAddresses, AgreeWithTheListingsLineTable) {
  Disassembler d;
  d.LoadHexFile(std::string(TOLVANE_SOURCE_DIR) + "/examples/blink.hex");
  const auto addresses = ItemAddresses(d.words());
  ASSERT_EQ(addresses.size(), d.words().size());
  std::size_t checked = 0;
  for (const ListingLineRef& ref : d.lineTable()) {
    if (ref.item < 0 || ref.address < 0) continue;
    EXPECT_EQ(addresses[static_cast<std::size_t>(ref.item)], ref.address) << ref.item;
    ++checked;
  }
  EXPECT_GT(checked, 40u);
}

}  // namespace
}  // namespace tolvane
