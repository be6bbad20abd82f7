// The counts the window's status bar shows for a listing.
#include "output/listing/summary.h"

#include <gtest/gtest.h>

#include "session/outputs.h"
#include "session/session.h"
#include "support/corpus.h"
#include "support/test_support.h"

namespace tolvane {
namespace {

TEST(ListingSummary, CountsWordsInstructionsLabelsAndWarnings) {
  Session d;
  d.LoadHexLines(TextLines(test::HexFromItems({
      "_lbl_000000\t; 0000", "0E41", "D7FE",           // MOVLW, BRA to 2: one label
      "_lbl_000100\t; 0064", "0012", "0001",           // after a gap: a warning; RETURN, and no instruction
      "E0..",                                          // a lone byte: a note, no instruction
      ">>04 00300000", "_lbl_000000\t; 0000", "1E22",  // a word of configuration
  })));
  const ListingSummary& s = d.summary();
  EXPECT_EQ(s.words, 5u);
  EXPECT_EQ(s.instructions, 3u);
  EXPECT_EQ(s.labels, 1u);
  EXPECT_EQ(s.warnings, 1u);
}

TEST(ListingSummary, CountsTheWordsOfTwoWordInstructionsAndOfEveryImage) {
  Session d;
  d.LoadHexLines(TextLines(test::HexFromItems({
      "_lbl_000000\t; 0000", "C012", "F034",  // MOVFF: two words, one instruction
      "EC12", "_lbl_000006\t; 0006", "F000",  // CALL, its second word over a record start
      "EF12", "F0..",                         // GOTO whose second word is a lone byte
  })));
  EXPECT_EQ(d.summary().words, 5u);
  EXPECT_EQ(d.summary().instructions, 2u);

  // Every word item of the corpus images and examples, however the walk took it.
  for (const auto& image : test::CorpusImages()) {
    Session c;
    c.LoadHexFile(image.hex);
    std::size_t words = 0;
    for (const ImageItem& item : c.items()) words += item.kind == ItemKind::kWord;
    EXPECT_EQ(c.summary().words, words) << image.hex;
  }
}

}  // namespace
}  // namespace tolvane
