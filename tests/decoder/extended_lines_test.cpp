// Listing lines of the extended instruction set and of indexed operands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_harness.h"

namespace tolvane::test {
namespace {

struct LineCase {
  std::vector<std::string> items;
  const char* extended;  // the line in the extended set
  const char* standard;  // the line in the standard set
};

TEST(ExtendedSet, LinesOfEachInstructionAndOfIndexedOperands) {
  const LineCase cases[] = {
      {{"E800"}, "\tADDFSR  0, 0x00", "\tDW      0xE800\t; not an instruction"},
      {{"E8BF"}, "\tADDFSR  2, 0x3F", "\tDW      0xE8BF\t; not an instruction"},
      {{"E8C0"}, "\tADDULNK 0x00", "\tDW      0xE8C0\t; not an instruction"},
      {{"E8FF"}, "\tADDULNK 0x3F", "\tDW      0xE8FF\t; not an instruction"},
      {{"E945"}, "\tSUBFSR  1, 0x05", "\tDW      0xE945\t; not an instruction"},
      {{"E9FF"}, "\tSUBULNK 0x3F", "\tDW      0xE9FF\t; not an instruction"},
      {{"EA12"}, "\tPUSHL   b'00010010'\t; 18 ; $12", "\tDW      0xEA12\t; not an instruction"},
      {{"0014"}, "\tCALLW", "\tDW      0x0014\t; not an instruction"},
      {{"EB05", "F123"}, "\tMOVSF   [0x05], 123", "\tDW      0xEB05\t; not an instruction"},
      {{"EB05", "FF81"},
       "\tMOVSF   [0x05], F81",
       "\tDW      0xEB05\t; not an instruction"},  // names of 12-bit addresses need a device
      {{"EB85", "F07F"}, "\tMOVSS   [0x05], [0x7F]", "\tDW      0xEB85\t; not an instruction"},
      {{"EB05"}, "\t; EB05 MOVSF: second word missing", "\tDW      0xEB05\t; not an instruction"},
      {{"EB85", "_lbl_000010\t; 000A", ">>01 EOF Record"},
       "\t; EB85 MOVSS: second word missing",
       "\tDW      0xEB85\t; not an instruction"},
      // Indexed: a = 0 and f up to 0x5F; from 0x60 on, and with a = 1, as before.
      {{"2405"}, "\tADDWF   [0x05], W", "\tADDWF   05, W, 0"},
      {{"265F"}, "\tADDWF   [0x5F], F", "\tADDWF   5F, F, 0"},
      {{"2660"}, "\tADDWF   60, F, 0", "\tADDWF   60, F, 0"},
      {{"2705"}, "\tADDWF   05, F, 1", "\tADDWF   05, F, 1"},
      {{"0405"}, "\tDECF\t[0x05], W", "\tDECF\t05, W, 0"},
      {{"0210"}, "\tMULWF\t[0x10]", "\tMULWF\t10, 0"},
      {{"6A00"}, "\tCLRF    [0x00]", "\tCLRF    00, 0"},
      {{"8610"}, "\tBSF     [0x10], 3", "\tBSF     10, 3, 0"},
      {{"BE5F"}, "\tBTFSC   [0x5F], 7", "\tBTFSC   5F, 7, 0"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.items[0]);
    DecoderHarness h;
    h.options.extended = true;
    EXPECT_EQ(h.Line(c.items), c.extended);
    h.options.extended = false;
    EXPECT_EQ(h.Line(c.items), c.standard);
  }
}

TEST(ExtendedSet, TwoWordFormsMoveTheWalkOnByTwoWords) {
  DecoderHarness h;
  h.options.extended = true;
  h.words = {"EB05", "F123", "0E41"};
  h.DecodeAt(0, 0x100);
  EXPECT_EQ(h.walk.WordIndex, 1);
  EXPECT_EQ(h.walk.PC, 0x102);
  // A second word that is not of the form 1111 xxxx is still taken, as for MOVFF.
  h.words = {"EB85", "0E41"};
  EXPECT_EQ(h.DecodeAt(0, 0).at(0), "\tMOVSS   [0x05], [0x41]");
  EXPECT_EQ(h.walk.WordIndex, 1);
}

}  // namespace
}  // namespace tolvane::test
