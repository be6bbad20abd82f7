// Groups 12 to 15: MOVFF, relative branches, CALL, LFSR, GOTO and the NOP form,
// with their call-list entries.
#include <gtest/gtest.h>

#include "decoder_harness.h"
#include "text/errors.h"

using namespace tolvane;
using tolvane::test::DecoderHarness;

namespace {

struct TransferCase {
  std::vector<std::string> words;
  int pc;
  const char* line;
  const char* entry;  // "" when no call-list entry is made
  int wordIndex;      // WordIndex afterwards
  int pcAfter;        // PC afterwards (before the walk adds its 2)
};

void Check(const TransferCase& c) {
  DecoderHarness h;
  const auto lines = h.Decode(c.words, c.pc);
  const std::string where = c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : "");
  ASSERT_EQ(lines.size(), 1u) << where;
  EXPECT_EQ(lines[0], c.line) << where;
  if (*c.entry) {
    ASSERT_EQ(h.calls.Count(), 1u) << where;
    EXPECT_EQ(h.calls[0], c.entry) << where;
  } else {
    EXPECT_TRUE(h.calls.Empty()) << where;
  }
  EXPECT_EQ(h.walk.WordIndex, c.wordIndex) << where;
  EXPECT_EQ(h.walk.PC, c.pcAfter) << where;
}

}  // namespace

TEST(RelativeBranches, BraAndRcall) {
  const TransferCase cases[] = {
      {{"D7FE"}, 100, "\tBRA     L_000098_BRA     \t; $0062", "000098\tBRA     ; $0062", 0, 100},
      {{"D7FF"}, 100, "\tBRA     L_000100_BRA     \t; $0064", "000100\tBRA     ; $0064", 0, 100},
      {{"D801"}, 100, "\tRCALL   L_000104_RCALL   \t; $0068", "000104\tRCALL   ; $0068", 0, 100},
      {{"D000"}, 0, "\tBRA     L_000002_BRA     \t; $0002", "000002\tBRA     ; $0002", 0, 0},
      // the largest forward and backward displacements
      {{"D3FF"}, 0, "\tBRA     L_002048_BRA     \t; $0800", "002048\tBRA     ; $0800", 0, 0},
      {{"DC00"}, 4096, "\tRCALL   L_002050_RCALL   \t; $0802", "002050\tRCALL   ; $0802", 0, 4096},
      // landing exactly on address 0
      {{"D7FF"}, 0, "\tBRA     L_000000_BRA     \t; $0000", "000000\tBRA     ; $0000", 0, 0},
  };
  for (const TransferCase& c : cases) Check(c);
}

TEST(RelativeBranches, ConditionalBranches) {
  const TransferCase cases[] = {
      {{"E0FE"}, 200, "\tBZ      L_000198_BZ      ; $00C6", "000198\tBZ      ; $00C6", 0, 200},
      {{"E47F"}, 0, "\tBOV     L_000256_BOV     ; $0100", "000256\tBOV     ; $0100", 0, 0},
      {{"E100"}, 10, "\tBNZ     L_000012_BNZ     ; $000C", "000012\tBNZ     ; $000C", 0, 10},
      {{"E280"}, 300, "\tBC      L_000046_BC      ; $002E", "000046\tBC      ; $002E", 0, 300},
      {{"E301"}, 0, "\tBNC     L_000004_BNC     ; $0004", "000004\tBNC     ; $0004", 0, 0},
      {{"E5ff"}, 8, "\tBNOV    L_000008_BNOV    ; $0008", "000008\tBNOV    ; $0008", 0, 8},
      {{"E602"}, 0, "\tBN      L_000006_BN      ; $0006", "000006\tBN      ; $0006", 0, 0},
      {{"E703"}, 0, "\tBNN     L_000008_BNN     ; $0008", "000008\tBNN     ; $0008", 0, 0},
  };
  for (const TransferCase& c : cases) Check(c);
}

TEST(TwoWordInstructions, CallGotoLfsrMovff) {
  const TransferCase cases[] = {
      {{"EC12", "F000"}, 0, "\tCALL    L_000036_CALL    \t; $0024", "000036\tCALL    \t; $0024", 1, 2},
      {{"ED12", "F000"}, 0, "\tCALL    L_000036_CALL    , S\t; $0024", "000036\tCALL    \t; $0024", 1, 2},
      {{"EF12", "F000"}, 0, "\tGOTO\tL_000036_GOTO\t; $0024", "000036\tGOTO\t; $0024", 1, 2},
      {{"EF00", "F001"}, 0, "\tGOTO\tL_000512_GOTO\t; $0200", "000512\tGOTO\t; $0200", 1, 2},
      // the whole 20-bit address; seven decimal digits where six do not hold it
      {{"ECFF", "FFFF"}, 0, "\tCALL    L_2097150_CALL    \t; $1FFFFE", "2097150\tCALL    \t; $1FFFFE", 1, 2},
      {{"EF80", "F000"}, 64, "\tGOTO\tL_000256_GOTO\t; $0100", "000256\tGOTO\t; $0100", 1, 66},
      // the second word's bits 15-12 are not examined
      {{"EF12", "0000"}, 0, "\tGOTO\tL_000036_GOTO\t; $0024", "000036\tGOTO\t; $0024", 1, 2},
      // LFSR: register number from bits 5-4, no entry
      {{"EE02", "F080"}, 0, "\tLFSR, 0\t000640\t; $0280", "", 1, 2},
      {{"EE22", "F080"}, 0, "\tLFSR, 2\t000640\t; $0280", "", 1, 2},
      {{"EE1F", "F0FF"}, 0, "\tLFSR, 1\t004095\t; $0FFF", "", 1, 2},
      {{"EE30", "F000"}, 0, "\tLFSR, 3\t000000\t; $0000", "", 1, 2},
      // MOVFF: without device entries the twelve-bit addresses stay digits
      {{"C081", "F082"}, 0, "\tMOVFF   081, 082", "", 1, 2},
      {{"CFE8", "FF81"}, 0, "\tMOVFF   FE8, F81", "", 1, 2},
      // the next record starts with the second word
      {{"EC12", "_lbl_000012\t; 000C", "F000"},
       10,
       "\tCALL    L_000036_CALL    \t; $0024",
       "000036\tCALL    \t; $0024",
       2,
       12},
  };
  for (const TransferCase& c : cases) Check(c);
}

TEST(TwoWordInstructions, MovffNamesFromDeviceEntries) {
  DecoderHarness h;
  h.sfr.AddDeviceEntry("F81 PORTB");
  h.sfr.AddDeviceEntry("FE8 WREG");
  EXPECT_EQ(h.Line({"CFE8", "FF81"}), "\tMOVFF   WREG, PORTB");
  EXPECT_EQ(h.Line({"C081", "F082"}), "\tMOVFF   081, 082");
  h.deviceSelected = true;  // three digits: no second pass either way
  EXPECT_EQ(h.Line({"CFE8", "FF81"}), "\tMOVFF   WREG, PORTB");
}

TEST(Group15, NopForm) {
  DecoderHarness h;
  EXPECT_EQ(h.Line({"F123"}), "\tNOP");
  EXPECT_EQ(h.Line({"F0.."}), "\tNOP");
}

TEST(Group14, UnusedFormsAreNoInstruction) {
  for (const char* word : {"E800", "E9FF", "EA12", "EB00"}) {
    DecoderHarness h;
    EXPECT_EQ(h.Line({word, "F000"}), std::string("\tDW      0x") + word + "\t; not an instruction") << word;
    EXPECT_TRUE(h.calls.Empty()) << word;
    EXPECT_EQ(h.walk.WordIndex, 0) << word;
  }
}

TEST(CallList, OneEntryPerInstructionInTargetOrder) {
  DecoderHarness h;
  h.words = {"D7FE", "E0FD", "EC31", "F000", "D7FF"};
  h.DecodeAt(0, 100);  // BRA to 98
  h.DecodeAt(1, 102);  // BZ to 98
  h.DecodeAt(2, 104);  // CALL to 98
  h.DecodeAt(4, 108);  // BRA to itself
  const std::vector<std::string> expected = {"000098\tBRA     ; $0062", "000098\tBZ      ; $0062",
                                             "000098\tCALL    \t; $0062", "000108\tBRA     ; $006C"};
  EXPECT_EQ(h.calls.Items(), expected);
}

// --- what happens where an instruction cannot be shown in full -------------

TEST(SecondWordMissing, NothingIsConsumed) {
  const TransferCase cases[] = {
      {{"EF12"}, 40, "\t; EF12 GOTO: second word missing", "", 0, 40},
      {{"EC12", ">>01 EOF Record"}, 40, "\t; EC12 CALL: second word missing", "", 0, 40},
      // the next record lies elsewhere
      {{"EE02", ">>04 00F00000", "_lbl_000000\t; 0000", "F080"}, 40, "\t; EE02 LFSR: second word missing", "", 0, 40},
      {{"C081", "_lbl_000300\t; 012C", ">>01 EOF Record"}, 40, "\t; C081 MOVFF: second word missing", "", 0, 40},
      {{"ED12"}, 0, "\t; ED12 CALL: second word missing", "", 0, 0},
  };
  for (const TransferCase& c : cases) Check(c);
}

TEST(OperandIncomplete, LoneByteHalves) {
  const TransferCase cases[] = {
      {{"E0.."}, 100, "\t; E0.. BZ: operand incomplete", "", 0, 100},
      {{"E5.."}, 100, "\t; E5.. BNOV: operand incomplete", "", 0, 100},
      {{"E7.."}, 100, "\t; E7.. BNN: operand incomplete", "", 0, 100},
      // a second word already fetched stays consumed
      {{"EC..", "F000"}, 100, "\t; EC.. CALL: operand incomplete", "", 1, 102},
      {{"EC12", "F0.."}, 100, "\t; EC12 CALL: operand incomplete", "", 1, 102},
      {{"EF..", "F000"}, 100, "\t; EF.. GOTO: operand incomplete", "", 1, 102},
      {{"EF12", "_lbl_000102\t; 0066", "F0.."}, 100, "\t; EF12 GOTO: operand incomplete", "", 2, 102},
      {{"EE..", "F080"}, 100, "\t; EE.. LFSR: operand incomplete", "", 1, 102},
      {{"EE02", "F0.."}, 100, "\t; EE02 LFSR: operand incomplete", "", 1, 102},
      // a missing second word is reported first
      {{"EC.."}, 100, "\t; EC.. CALL: second word missing", "", 0, 100},
      // MOVFF reads no number from the digits: the operand is shown as it is
      {{"C0..", "F082"}, 100, "\tMOVFF   0.., 082", "", 1, 102},
  };
  for (const TransferCase& c : cases) Check(c);
}

TEST(TargetBelowZero, ShownWithoutEntry) {
  const TransferCase cases[] = {
      {{"D400"}, 0, "\tBRA     ; target below address 0: -2046", "", 0, 0},
      {{"DFFD"}, 2, "\tRCALL   ; target below address 0: -2", "", 0, 2},
      {{"E080"}, 0, "\tBZ      ; target below address 0: -254", "", 0, 0},
      {{"E6FE"}, 0, "\tBN      ; target below address 0: -2", "", 0, 0},
  };
  for (const TransferCase& c : cases) Check(c);
}
