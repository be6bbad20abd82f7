#include "hex/hex_records.h"

#include <gtest/gtest.h>

#include "convert/errors.h"

using namespace tolvane;
using Lines = std::vector<std::string>;

namespace {
Lines Words(const Lines& hex) {
  WordList w;
  DecodeRecords(tolvane::TextLines(hex), w);
  EXPECT_EQ(w.items.size(), w.lines.size());
  return w.items.ToStrings();
}
}  // namespace

TEST(DecodeRecords, ExampleWithOddByte) {
  EXPECT_EQ(Words({":020000040030CA", ":05002000410EF000128A", ":00000001FF"}),
            (Lines{">>04 00300000", "_lbl_000032\t; 0020", "0E41", "00F0", "12..",
                   ">>01 EOF Record"}));
}

TEST(DecodeRecords, RoadOfOneSmallFile) {
  EXPECT_EQ(Words({":020000040000FA", ":06000000410E816EFED7E7", ":00000001FF"}),
            (Lines{">>04 00000000", "_lbl_000000\t; 0000", "0E41", "6E81", "D7FE",
                   ">>01 EOF Record"}));
}

TEST(DecodeRecords, RecordKinds) {
  struct Case {
    const char* line;
    Lines items;
  };
  const Case cases[] = {
      {":00001000F0", {"_lbl_000016\t; 0010"}},                       // no data
      {":0200000400f00a", {">>04 00f00000"}},                         // lower case kept
      {":02001000abcd00", {"_lbl_000016\t; 0010", "cdab"}},
      {":02FFFF00AABB00", {"_lbl_065535\t; FFFF", "BBAA"}},
      {":020000021000EC", {">>02 Extended Segment Address Record"}},
      {":0400000300003800C1", {">>03 Start Segment Address Record"}},
      {":0400000500000000F7", {">>05 Start Linear Address Record"}},
      {":00000001FF", {">>01 EOF Record"}},
      {":020000040030", {">>04 00300000"}},
      {":0200000400", {">>04 000000"}},                                 // cut short
      {":020000060000F8", {}},                                        // type 06
      {":0200000A0000F4", {}},
      {"", {}},
      {"hello", {}},
      {";PIC18F4550", {}},
      // Trailing characters shift the checksum into the data.
      {":020000004142BBXX", {"_lbl_000000\t; 0000", "4241", "BB.."}},
      // One or three digits left over give no item.
      {":030000004142434", {"_lbl_000000\t; 0000", "4241"}},
      {":03000000414243", {"_lbl_000000\t; 0000", "4241"}},
      // Bad data digits and wrong counts pass unnoticed.
      {":FF000000ZZ0E00", {"_lbl_000000\t; 0000", "0EZZ"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Words({c.line}), c.items) << c.line;
}

TEST(DecodeRecords, RecordsAfterEofAndBlankLines) {
  WordList w;
  DecodeRecords({":0200000400F00A", "", ":00000001FF", ":02000000FFFF00", "   "}, w);
  EXPECT_EQ(w.items, (Lines{">>04 00F00000", ">>01 EOF Record", "_lbl_000000\t; 0000", "FFFF"}));
  EXPECT_EQ(w.lines, (std::vector<std::uint32_t>{1, 3, 4, 4}));
}

TEST(DecodeRecords, BadAddressNamesTheLine) {
  WordList w;
  try {
    DecodeRecords({":00000001FF", ":02 01000AABB00"}, w);
    FAIL() << "no error";
  } catch (const InputError& e) {
    EXPECT_EQ(e.line(), 2u);
    EXPECT_STREQ(e.what(), "record address ' 010' is not a hexadecimal number");
  }
}

// Only whole records are checked; the rest is left to the decoder.
TEST(CheckRecordSums, NamesWholeRecordsWhoseChecksumIsWrong) {
  const TextLines hex = {
      ":020000040000FA",      // 1 sound
      ":02000000410eaf",      // 2 sound, lower case
      ":02000000410E70",      // 3 wrong: AF is due
      ":0200000041",          // 4 cut short: not a whole record
      ":02000000410G70",      // 5 not hexadecimal
      "",                     // 6
      "02000000410E70",       // 7 no colon
      ":02000000410E700",     // 8 an even number of digits
      ":00000001FE",          // 9 wrong: FF is due
  };
  EXPECT_EQ(CheckRecordSums(hex), (std::vector<BadChecksum>{{3, 0x70, 0xAF}, {9, 0xFE, 0xFF}}));
  EXPECT_EQ(ChecksumMessage({3, 0x70, 0xAF}), "checksum is 70, the record sums to AF");
}
