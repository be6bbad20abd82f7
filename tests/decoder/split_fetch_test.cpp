// The typed view of word-list items, and the second word of a two-word
// instruction as the walk fetches it.
#include <gtest/gtest.h>

#include "decoder_harness.h"
#include "hex/hex_records.h"

using namespace tolvane;
using tolvane::test::DecoderHarness;

TEST(ItemOf, KindsValuesAndDigits) {
  struct Case {
    const char* text;
    ItemKind kind;
    bool hexDigits;
    unsigned value;
    int number;
  };
  const Case cases[] = {
      {"0E41", ItemKind::kWord, true, 0x0E41, -1},
      {"F000", ItemKind::kWord, true, 0xF000, -1},
      {"e0fe", ItemKind::kWord, true, 0xE0FE, -1},
      // the last byte of an odd-length record: the byte in bits 15-8
      {"12..", ItemKind::kOddByte, true, 0x1200, -1},
      {"G1..", ItemKind::kOddByte, false, 0, -1},
      // characters that are no hex digits; texts of another length
      {"1G81", ItemKind::kWord, false, 0, -1},
      {"..12", ItemKind::kWord, false, 0, -1},
      {"12", ItemKind::kWord, false, 0, -1},
      {"", ItemKind::kWord, false, 0, -1},
      {"_lbl_000200\t; 00C8", ItemKind::kLabel, false, 0, 200},
      {"_lbl_00x000\t; 0000", ItemKind::kLabel, false, 0, -1},
      {">>04 00F00000", ItemKind::kMarker, false, 0, 4},
      {">>01 EOF Record", ItemKind::kMarker, false, 0, 1},
      {"@x", ItemKind::kSkipped, false, 0, -1},
  };
  for (const Case& c : cases) {
    const ImageItem item = ItemOf(c.text);
    EXPECT_EQ(item.kind, c.kind) << c.text;
    EXPECT_EQ(item.hexDigits, c.hexDigits) << c.text;
    EXPECT_EQ(item.value, c.value) << c.text;
    EXPECT_EQ(item.number, c.number) << c.text;
    EXPECT_EQ(item.text, c.text);
  }
}

TEST(SecondWordFetch, SkipsAtMostOneNonWordItem) {
  struct FetchCase {
    std::vector<std::string> words;
    int index;  // the last item the GOTO used
    const char* line;
  };
  const char* const kMissing = "\t; EF12 GOTO: second word missing";
  const FetchCase cases[] = {
      {{"EF12", "F000"}, 1, "\tGOTO\tL_000036_GOTO\t; $0024"},
      // a record boundary between the two words
      {{"EF12", "_lbl_000200\t; 00C8", "F001"}, 2, "\tGOTO\tL_000548_GOTO\t; $0224"},
      {{"EF12", ">>05 start", "F001"}, 2, "\tGOTO\tL_000548_GOTO\t; $0224"},
      {{"EF12", "@x", "F001"}, 2, "\tGOTO\tL_000548_GOTO\t; $0224"},
      {{"EF12", "", "F000"}, 2, "\tGOTO\tL_000036_GOTO\t; $0024"},
      // the lone-byte item is a word item
      {{"EF12", "F0.."}, 1, "\t; EF12 GOTO: operand incomplete"},
      // nothing to fetch: the list ends, or two non-word items follow
      {{"EF12"}, 0, kMissing},
      {{"EF12", ">>01 EOF Record"}, 0, kMissing},
      {{"EF12", ">>04 00010000", "_lbl_000000\t; 0000", "F000"}, 0, kMissing},
      {{"EF12", "_lbl_000200\t; 00C8", ">>01 EOF Record"}, 0, kMissing},
  };
  for (const FetchCase& c : cases) {
    DecoderHarness h;
    EXPECT_EQ(h.Line(c.words, 100), c.line) << c.words.back();
    EXPECT_EQ(h.walk.WordIndex, c.index) << c.words.back();
    // The second word is at the next address whatever a skipped label carries.
    EXPECT_EQ(h.walk.PC, c.index > 0 ? 102 : 100) << c.words.back();
  }
}
