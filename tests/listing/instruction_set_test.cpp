#include "listing/instruction_set.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using namespace tolvane;

TEST(XinstFromConfig, ReadsTheXinstBitOfItsRegister) {
  DeviceData dev;
  dev.slConfigRegs = {"_CONFIG1L EQU H'300000'", "_CONFIG4L EQU H'300006'"};
  dev.slConfigOptions = {";----- CONFIG4L Options ---", "_STVREN_OFF_4L EQU H'FE' ; off",
                         "_STVREN_ON_4L EQU H'FF' ; on", "", "_XINST_OFF_4L EQU H'BF' ; legacy",
                         "_XINST_ON_4L EQU H'FF' ; extended"};
  struct Case {
    std::uint32_t address;
    std::uint8_t byte;
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {0x300006, 0xC5, true},           // bit 6 set
      {0x300006, 0x85, false},          // bit 6 clear
      {0x300006, 0x40, true},           // only bit 6 counts
      {0x300005, 0xFF, std::nullopt},   // CONFIG4L not in the image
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

TEST(ByteInWordList, FindsTheLastByteAtAnAddressWithOrWithoutTheMarkIndex) {
  // Records in two segments, a lone byte, a later record writing a byte again,
  // a segment change right after words, a record that runs over the end of its
  // segment into the next, and one that would run past FFFFFFFF (its bytes
  // there go nowhere). With it or without it, a record whose "words" start
  // with '@' and '_' (data that is no hex): the one is passed over, the other
  // read as a label that places nothing, and the search can no longer pass
  // over whole segments.
  const std::string_view oddWords = ":0400040012@312_300";  // 0x000004: "words" @312 and _312
  const std::vector<std::string_view> records = {
      ":0400000012345678F4",  // 0x000000: 34 12 78 56
      ":020000040030CA",      // segment 0x0030
      ":030006000AC5BB00",    // 0x300006: 0A C5 BB (the last a lone byte)
      ":01000700EE00",        // 0x300007 again: EE
      ":020000040000FA",      // back to segment 0
      oddWords,
      ":02000004002FCB",      // segment 0x002F
      ":08FFFE00112233445566778897",  // 0x2FFFFE: runs on into 0x300000-0x300005
      ":02000004FFFFFC",      // segment 0xFFFF
      ":04FFFE00AABBCCDDF1",  // 0xFFFFFFFE: BB AA, then two bytes past the top
      ":00000001FF",
  };
  struct Case {
    std::uint32_t address;
    std::optional<std::uint8_t> byte;
  };
  const Case cases[] = {
      {0x000000, 0x12}, {0x000001, 0x34}, {0x000002, 0x56}, {0x000003, 0x78},
      {0x300006, 0x0A}, {0x300007, 0xEE}, {0x300008, 0xBB},
      {0x300009, std::nullopt}, {0x000004, std::nullopt}, {0x310000, std::nullopt},
      {0x2FFFFE, 0x11}, {0x300000, 0x33}, {0x300005, 0x88},
      {0xFFFFFFFE, 0xAA}, {0xFFFFFFFF, 0xBB},
  };
  for (const bool withOddWords : {true, false}) {
    SCOPED_TRACE(withOddWords);
    TextLines hex;
    for (const std::string_view r : records)
      if (withOddWords || r != oddWords) hex.push_back(r);
    WordList words;
    DecodeRecords(hex, words);
    ASSERT_EQ(words.markedItems, words.size());
    EXPECT_EQ(words.otherLabels, withOddWords ? 1u : 0u);
    WordList unindexed = words;
    unindexed.markedItems = 0;  // item by item
    for (const Case& c : cases) {
      SCOPED_TRACE(c.address);
      EXPECT_EQ(ByteInWordList(words, c.address), c.byte);
      EXPECT_EQ(ByteInWordList(unindexed, c.address), c.byte);
    }
    // Every address near the records: both ways agree.
    for (std::uint32_t a = 0; a < 0x10; ++a)
      for (const std::uint32_t base : {0x000000u, 0x2FFFF8u, 0x300000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(base + a);
        EXPECT_EQ(ByteInWordList(words, base + a), ByteInWordList(unindexed, base + a));
      }
  }
  // Words after a marker with no label between go on from the bytes before it.
  WordList made;
  for (const char* item : {">>04 00300000", "_lbl_000006\t; 0006", "C50A", ">>03 Start Segment", "BBEE"})
    made.Add(item, 1);
  EXPECT_EQ(ByteInWordList(made, 0x300007), 0xC5);
  EXPECT_EQ(ByteInWordList(made, 0x300008), 0xEE);
  EXPECT_EQ(ByteInWordList(made, 0x300009), 0xBB);

}
