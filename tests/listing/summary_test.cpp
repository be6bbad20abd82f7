// The counts the window's status bar shows for a listing.
#include "listing/summary.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(ListingSummary, CountsWordsInstructionsLabelsAndWarnings) {
  WordList words;
  for (const char* item : {">>04 00000000", "_lbl_000000\t; 0000", "0E41", "6E81", "0E..", "@x"})
    words.Add(item, 1);
  const TextLines listing = {
      "; header",          "\tMOVLW   b'01000001'", "L_000004_BRA     ; $0004", "\tRETURN, 0\r\n",
      "\t; 0E.. odd byte", "; Non-consecutive load address change detected (more than 16 bytes).",
      "Configuration Bits"};
  const ListingSummary s = Summarize(words, listing);
  EXPECT_EQ(s.words, 2u);
  EXPECT_EQ(s.instructions, 2u);
  EXPECT_EQ(s.labels, 1u);
  EXPECT_EQ(s.warnings, 1u);
}

}  // namespace
}  // namespace tolvane
