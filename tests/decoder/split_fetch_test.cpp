#include <gtest/gtest.h>

#include "decoder/decoder.h"
#include "decoder_harness.h"

using namespace tolvane;
using tolvane::test::DecoderHarness;

TEST(SplitWord, Fields) {
  struct Case {
    const char* word;
    const char *hiHex, *loHex, *hiBits, *loBits, *nib3, *nib2, *nib1, *nib0;
  };
  const Case cases[] = {
      {"0E41", "0E", "41", "00001110", "01000001", "0000", "1110", "0100", "0001"},
      {"F000", "F0", "00", "11110000", "00000000", "1111", "0000", "0000", "0000"},
      {"ABCD", "AB", "CD", "10101011", "11001101", "1010", "1011", "1100", "1101"},
      {"e0fe", "e0", "fe", "11100000", "11111110", "1110", "0000", "1111", "1110"},
      // the last byte of an odd-length record
      {"12..", "12", "..", "00010010", "", "0001", "0010", "", ""},
      // characters that are no hex digits give no binary digits
      {"1G81", "1G", "81", "0001", "10000001", "0001", "", "1000", "0001"},
      {"12", "12", "", "00010010", "", "0001", "0010", "", ""},
      {"", "", "", "", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    DecoderHarness h;
    h.d.CurWord = c.word;
    h.MakeDecoder().SplitWord();
    EXPECT_EQ(h.d.HiHex, c.hiHex) << c.word;
    EXPECT_EQ(h.d.LoHex, c.loHex) << c.word;
    EXPECT_EQ(h.d.HiBits, c.hiBits) << c.word;
    EXPECT_EQ(h.d.LoBits, c.loBits) << c.word;
    EXPECT_EQ(h.d.Nib3, c.nib3) << c.word;
    EXPECT_EQ(h.d.Nib2, c.nib2) << c.word;
    EXPECT_EQ(h.d.Nib1, c.nib1) << c.word;
    EXPECT_EQ(h.d.Nib0, c.nib0) << c.word;
  }
}

TEST(SplitWord, OverwritesEveryFieldOfTheWordBefore) {
  DecoderHarness h;
  Decoder decoder = h.MakeDecoder();
  h.d.CurWord = "6E81";
  decoder.SplitWord();
  h.d.LoHex = "PORTB";  // as a handler leaves it
  h.d.CurWord = "12..";
  decoder.SplitWord();
  EXPECT_EQ(h.d.LoHex, "..");
  EXPECT_EQ(h.d.Nib1, "");
  EXPECT_EQ(h.d.Nib0, "");
}

namespace {

struct FetchCase {
  std::vector<std::string> words;
  bool fetched;
  int index;  // WordIndex afterwards
  const char* curWord;
};

}  // namespace

TEST(FetchNextWord, SkipsAtMostOneNonWordItem) {
  const FetchCase cases[] = {
      {{"EF12", "F000"}, true, 1, "F000"},
      // a record boundary between the two words
      {{"EF12", "_lbl_000200\t; 00C8", "F001"}, true, 2, "F001"},
      {{"EF12", ">>05 start", "F001"}, true, 2, "F001"},
      {{"EF12", "@x", "F001"}, true, 2, "F001"},
      // the lone-byte item is a word item
      {{"EF12", "F0.."}, true, 1, "F0.."},
      // nothing to fetch: the list ends, or two non-word items follow
      {{"EF12"}, false, 0, "EF12"},
      {{"EF12", ">>01 EOF Record"}, false, 0, "EF12"},
      {{"EF12", ">>04 00010000", "_lbl_000000\t; 0000", "F000"}, false, 0, "EF12"},
      {{"EF12", "_lbl_000200\t; 00C8", ">>01 EOF Record"}, false, 0, "EF12"},
      {{"EF12", "", "F000"}, true, 2, "F000"},
  };
  for (const FetchCase& c : cases) {
    DecoderHarness h;
    h.words = c.words;
    h.walk.WordIndex = 0;
    h.walk.PC = 100;
    h.d.CurWord = h.words[0];
    Decoder decoder = h.MakeDecoder();
    decoder.SplitWord();
    EXPECT_EQ(decoder.FetchNextWord(), c.fetched) << c.words.size() << " " << c.words.back();
    EXPECT_EQ(h.walk.WordIndex, c.index) << c.words.back();
    EXPECT_EQ(h.d.CurWord, c.curWord) << c.words.back();
    // PC moves to the second word whatever address a skipped label carries.
    EXPECT_EQ(h.walk.PC, c.fetched ? 102 : 100) << c.words.back();
    // The fields describe the word now current.
    EXPECT_EQ(h.d.HiHex, std::string(c.curWord).substr(0, 2));
  }
}

TEST(FetchNextWord, NeverReadsPastTheEnd) {
  DecoderHarness h;
  h.words = {"EF12"};
  h.walk.WordIndex = 0;
  Decoder decoder = h.MakeDecoder();
  EXPECT_FALSE(decoder.FetchNextWord());
  h.walk.WordIndex = 5;  // beyond the list
  EXPECT_FALSE(decoder.FetchNextWord());
  EXPECT_EQ(h.walk.WordIndex, 5);
}
