// The second word of a two-word instruction as the walk fetches it: the word
// two bytes on, whichever record holds it.
#include <gtest/gtest.h>

#include "decoder_harness.h"

using namespace tolvane;
using tolvane::test::DecoderHarness;

TEST(SecondWordFetch, TheWordTwoBytesOn) {
  struct FetchCase {
    const char* name;
    std::vector<std::string> words;  // code items from 100 on
    int index;                       // the last item the walk used
    int pcAfter;                     // the address of the instruction's last word
    const char* line;
  };
  const char* const kMissing = "\t; EF12 GOTO: second word missing";
  const FetchCase cases[] = {
      {"next word", {"EF12", "F000"}, 1, 102, "\tGOTO\tL_000036_GOTO\t; $0024"},
      {"the next record starts there",
       {"EF12", "_lbl_000102\t; 0066", "F001"},
       2,
       102,
       "\tGOTO\tL_000548_GOTO\t; $0224"},
      {"a start address record between", {"EF12", ">>05", "F001"}, 2, 102, "\tGOTO\tL_000548_GOTO\t; $0224"},
      {"a lone byte is taken and cannot be read", {"EF12", "F0.."}, 1, 102, "\t; EF12 GOTO: operand incomplete"},
      {"the list ends", {"EF12"}, 0, 100, kMissing},
      {"the end-of-file record follows", {"EF12", ">>01 EOF Record"}, 0, 100, kMissing},
      // Today's fault: the first word of a record anywhere else was taken.
      {"the next record lies elsewhere", {"EF12", "_lbl_000200\t; 00C8", "F001"}, 0, 100, kMissing},
      // A later record holds the word two bytes on: the instruction reads it
      // from the image, and the walk goes on with the next item.
      {"the word is in a record further on",
       {"EF12", "_lbl_000200\t; 00C8", "0000", "_lbl_000102\t; 0066", "F001"},
       0,
       102,
       "\tGOTO\tL_000548_GOTO\t; $0224"},
  };
  for (const FetchCase& c : cases) {
    DecoderHarness h;
    EXPECT_EQ(h.Line(c.words, 100), c.line) << c.name;
    EXPECT_EQ(h.walk.WordIndex, c.index) << c.name;
    EXPECT_EQ(h.walk.PC, c.pcAfter) << c.name;
  }
}
