#include "decoder/instruction.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tolvane {
namespace {

using O = Opcode;
using F = OperandForm;
using X = DecodeFault;

struct Case {
  std::uint16_t word;
  std::optional<std::uint16_t> next;
  bool extended;
  Opcode opcode;
  OperandForm form;
  DecodeFault fault;
  int size;
  // Operands, -1 where the case does not look at them.
  int f = -1, fd = -1, k = -1, n = -1, d = -1, a = -1, b = -1, s = -1, z = -1, zd = -1;
  int indexed = -1;
};

std::string Describe(const Case& c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "word %04X next %s%s", c.word, c.next ? std::to_string(*c.next).c_str() : "none",
                c.extended ? " extended" : "");
  return buf;
}

const Case kCases[] = {
    // word, next, extended, opcode, form, fault, size, operands
    {0x0000, {}, false, O::kNop, F::kNone, X::kNone, 1},
    {0x0001, {}, false, O::kInvalid, F::kNone, X::kUndefined, 1},
    {0x0002, {}, true, O::kInvalid, F::kNone, X::kUndefined, 1},
    {0x0003, {}, false, O::kSleep, F::kNone, X::kNone, 1},
    {0x0007, {}, false, O::kDaw, F::kNone, X::kNone, 1},
    {0x0008, {}, false, O::kTblrd, F::kTable, X::kNone, 1},
    {0x000F, {}, false, O::kTblwt, F::kTable, X::kNone, 1},
    {0x0011, {}, false, O::kRetfie, F::kFast, X::kNone, 1, -1, -1, -1, -1, -1, -1, -1, 1},
    {0x0012, {}, false, O::kReturn, F::kFast, X::kNone, 1, -1, -1, -1, -1, -1, -1, -1, 0},
    {0x0014, {}, false, O::kInvalid, F::kNone, X::kUndefined, 1},
    {0x0014, {}, true, O::kCallw, F::kNone, X::kNone, 1},
    {0x0015, {}, true, O::kInvalid, F::kNone, X::kUndefined, 1},
    {0x00FE, {}, false, O::kInvalid, F::kNone, X::kUndefined, 1},
    {0x00FF, {}, false, O::kReset, F::kNone, X::kNone, 1},
    {0x0100, {}, false, O::kMovlb, F::kBank, X::kNone, 1, -1, -1, 0},
    {0x010F, {}, false, O::kMovlb, F::kBank, X::kNone, 1, -1, -1, 15},
    {0x013F, {}, false, O::kMovlb, F::kBank, X::kNone, 1, -1, -1, 63},
    {0x0140, {}, false, O::kMovlb, F::kBank, X::kUnusedBitsSet, 1, -1, -1, 0x40},
    {0x0200, {}, false, O::kMulwf, F::kFileAccess, X::kNone, 1, 0x00, -1, -1, -1, -1, 0},
    {0x03FF, {}, false, O::kMulwf, F::kFileAccess, X::kNone, 1, 0xFF, -1, -1, -1, -1, 1},
    {0x0400, {}, false, O::kDecf, F::kFileDestAccess, X::kNone, 1, 0x00, -1, -1, -1, 0, 0},
    {0x07FF, {}, false, O::kDecf, F::kFileDestAccess, X::kNone, 1, 0xFF, -1, -1, -1, 1, 1},
    {0x0800, {}, false, O::kSublw, F::kLiteral8, X::kNone, 1, -1, -1, 0},
    {0x0E41, {}, false, O::kMovlw, F::kLiteral8, X::kNone, 1, -1, -1, 0x41},
    {0x0FFF, {}, false, O::kAddlw, F::kLiteral8, X::kNone, 1, -1, -1, 0xFF},
    {0x1000, {}, false, O::kIorwf, F::kFileDestAccess, X::kNone, 1, 0, -1, -1, -1, 0, 0},
    {0x2681, {}, false, O::kAddwf, F::kFileDestAccess, X::kNone, 1, 0x81, -1, -1, -1, 1, 0},
    {0x5FFF, {}, false, O::kSubwf, F::kFileDestAccess, X::kNone, 1, 0xFF, -1, -1, -1, 1, 1},
    {0x6000, {}, false, O::kCpfslt, F::kFileAccess, X::kNone, 1, 0, -1, -1, -1, -1, 0},
    {0x6E81, {}, false, O::kMovwf, F::kFileAccess, X::kNone, 1, 0x81, -1, -1, -1, -1, 0},
    {0x6FFF, {}, false, O::kMovwf, F::kFileAccess, X::kNone, 1, 0xFF, -1, -1, -1, -1, 1},
    {0x7000, {}, false, O::kBtg, F::kFileBitAccess, X::kNone, 1, 0, -1, -1, -1, -1, 0, 0},
    {0x8E81, {}, false, O::kBsf, F::kFileBitAccess, X::kNone, 1, 0x81, -1, -1, -1, -1, 0, 7},
    {0xBFFF, {}, false, O::kBtfsc, F::kFileBitAccess, X::kNone, 1, 0xFF, -1, -1, -1, -1, 1, 7},
    // Two-word instructions: complete, second word missing, second word not 1111
    {0xC123, 0xF456, false, O::kMovff, F::kTwoFiles, X::kNone, 2, 0x123, 0x456},
    {0xCFFF, {}, false, O::kMovff, F::kTwoFiles, X::kSecondWordMissing, 1, 0xFFF},
    {0xC123, 0x1456, false, O::kMovff, F::kTwoFiles, X::kSecondWordNotNop, 2, 0x123, 0x456},
    {0xD000, {}, false, O::kBra, F::kRelative11, X::kNone, 1, -1, -1, -1, 0},
    {0xD3FF, {}, false, O::kBra, F::kRelative11, X::kNone, 1, -1, -1, -1, 1023},
    {0xD400, {}, false, O::kBra, F::kRelative11, X::kNone, 1, -1, -1, -1, -1024},
    {0xDFFF, {}, false, O::kRcall, F::kRelative11, X::kNone, 1, -1, -1, -1, -1},
    {0xE07F, {}, false, O::kBz, F::kRelative8, X::kNone, 1, -1, -1, -1, 127},
    {0xE780, {}, false, O::kBnn, F::kRelative8, X::kNone, 1, -1, -1, -1, -128},
    {0xEC10, 0xF002, false, O::kCall, F::kCall, X::kNone, 2, -1, -1, 0x210, -1, -1, -1, -1, 0},
    {0xEDFF, 0xFFFF, false, O::kCall, F::kCall, X::kNone, 2, -1, -1, 0xFFFFF, -1, -1, -1, -1, 1},
    {0xEC10, {}, false, O::kCall, F::kCall, X::kSecondWordMissing, 1},
    {0xEF00, 0x0000, false, O::kGoto, F::kGoto, X::kSecondWordNotNop, 2, -1, -1, 0},
    {0xEF12, 0xF034, false, O::kGoto, F::kGoto, X::kNone, 2, -1, -1, 0x3412},
    {0xEE21, 0xF028, false, O::kLfsr, F::kLoadFsr, X::kNone, 2, 2, -1, 0x128},
    {0xEE31, 0xF028, false, O::kLfsr, F::kLoadFsr, X::kUnusedBitsSet, 2, 3, -1, 0x128},
    {0xEEC1, 0xF028, false, O::kLfsr, F::kLoadFsr, X::kUnusedBitsSet, 2, 0, -1, 0x128},
    {0xEE01, 0xF128, false, O::kLfsr, F::kLoadFsr, X::kUnusedBitsSet, 2, 0, -1, 0x128},
    {0xEE01, {}, false, O::kLfsr, F::kLoadFsr, X::kSecondWordMissing, 1},
    {0xF000, {}, false, O::kNopSecondWord, F::kNone, X::kNone, 1},
    {0xFFFF, {}, true, O::kNopSecondWord, F::kNone, X::kNone, 1},
    // The extended set: undefined in the standard set, rows of their own in it
    {0xE800, {}, false, O::kInvalid, F::kNone, X::kUndefined, 1},
    {0xEBFF, 0xF000, false, O::kInvalid, F::kNone, X::kUndefined, 1},
    {0xE800, {}, true, O::kAddfsr, F::kFsrLiteral6, X::kNone, 1, 0, -1, 0},
    {0xE8BF, {}, true, O::kAddfsr, F::kFsrLiteral6, X::kNone, 1, 2, -1, 63},
    {0xE8C0, {}, true, O::kAddulnk, F::kLiteral6, X::kNone, 1, -1, -1, 0},
    {0xE8FF, {}, true, O::kAddulnk, F::kLiteral6, X::kNone, 1, -1, -1, 63},
    {0xE900, {}, true, O::kSubfsr, F::kFsrLiteral6, X::kNone, 1, 0, -1, 0},
    {0xE9BF, {}, true, O::kSubfsr, F::kFsrLiteral6, X::kNone, 1, 2, -1, 63},
    {0xE9C0, {}, true, O::kSubulnk, F::kLiteral6, X::kNone, 1, -1, -1, 0},
    {0xE9FF, {}, true, O::kSubulnk, F::kLiteral6, X::kNone, 1, -1, -1, 63},
    {0xEA00, {}, true, O::kPushl, F::kLiteral8, X::kNone, 1, -1, -1, 0},
    {0xEAFF, {}, true, O::kPushl, F::kLiteral8, X::kNone, 1, -1, -1, 0xFF},
    {0xEB00, 0xF000, true, O::kMovsf, F::kOffsetToFile, X::kNone, 2, -1, 0x000, -1, -1, -1, -1, -1, -1, 0},
    {0xEB7F, 0xFFFF, true, O::kMovsf, F::kOffsetToFile, X::kNone, 2, -1, 0xFFF, -1, -1, -1, -1, -1, -1, 0x7F},
    {0xEB05, {}, true, O::kMovsf, F::kOffsetToFile, X::kSecondWordMissing, 1, -1, -1, -1, -1, -1, -1, -1, -1, 5},
    {0xEB05, 0x0123, true, O::kMovsf, F::kOffsetToFile, X::kSecondWordNotNop, 2, -1, 0x123},
    {0xEB80, 0xF000, true, O::kMovss, F::kOffsetToOffset, X::kNone, 2, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0},
    {0xEBFF, 0xF07F, true, O::kMovss, F::kOffsetToOffset, X::kNone, 2, -1, -1, -1, -1, -1, -1, -1, -1, 0x7F, 0x7F},
    {0xEBFF, 0xF080, true, O::kMovss, F::kOffsetToOffset, X::kUnusedBitsSet, 2},
    {0xEB81, {}, true, O::kMovss, F::kOffsetToOffset, X::kSecondWordMissing, 1},
    {0xEB81, 0xE000, true, O::kMovss, F::kOffsetToOffset, X::kSecondWordNotNop, 2},
    // Indexed literal offset: extended, a = 0 and f <= 0x5F only
    {0x2605, {}, true, O::kAddwf, F::kFileDestAccess, X::kNone, 1, 0x05, -1, -1, -1, 1, 0, -1, -1, -1, -1, 1},
    {0x245F, {}, true, O::kAddwf, F::kFileDestAccess, X::kNone, 1, 0x5F, -1, -1, -1, 0, 0, -1, -1, -1, -1, 1},
    {0x2460, {}, true, O::kAddwf, F::kFileDestAccess, X::kNone, 1, 0x60, -1, -1, -1, 0, 0, -1, -1, -1, -1, 0},
    {0x2505, {}, true, O::kAddwf, F::kFileDestAccess, X::kNone, 1, 0x05, -1, -1, -1, 0, 1, -1, -1, -1, -1, 0},
    {0x2605, {}, false, O::kAddwf, F::kFileDestAccess, X::kNone, 1, 0x05, -1, -1, -1, 1, 0, -1, -1, -1, -1, 0},
    {0x8610, {}, true, O::kBsf, F::kFileBitAccess, X::kNone, 1, 0x10, -1, -1, -1, -1, 0, 3, -1, -1, -1, 1},
    {0x6A00, {}, true, O::kClrf, F::kFileAccess, X::kNone, 1, 0x00, -1, -1, -1, -1, 0, -1, -1, -1, -1, 1},
    {0x6B00, {}, true, O::kClrf, F::kFileAccess, X::kNone, 1, 0x00, -1, -1, -1, -1, 1, -1, -1, -1, -1, 0},
};

TEST(Decode, EveryRangeOfTheInstructionTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(Describe(c));
    const Instruction i = Decode(c.word, c.next, DecodeOptions{c.extended});
    EXPECT_EQ(i.opcode, c.opcode);
    EXPECT_EQ(i.word, c.word);
    if (c.opcode == O::kInvalid) {
      EXPECT_FALSE(i.valid());
      continue;
    }
    EXPECT_EQ(i.form, c.form);
    EXPECT_EQ(i.fault, c.fault);
    EXPECT_EQ(i.size, c.size);
    if (c.size == 2) {
      EXPECT_EQ(i.second, *c.next);
    }
    auto check = [](int want, long long got, const char* name) {
      if (want >= 0) {
        EXPECT_EQ(got, want) << name;
      }
    };
    check(c.f, i.f, "f");
    check(c.fd, i.fd, "fd");
    check(c.k, i.k, "k");
    if (c.n != -1 || c.form == F::kRelative8 || c.form == F::kRelative11) {
      EXPECT_EQ(i.n, c.n);
    }
    check(c.d, i.d, "d");
    check(c.a, i.a, "a");
    check(c.b, i.b, "b");
    check(c.s, i.s, "s");
    check(c.z, i.z, "z");
    check(c.zd, i.zd, "zd");
    check(c.indexed, i.indexed, "indexed");
  }
}

TEST(Decode, TableModesAndBranchTargets) {
  EXPECT_EQ(Decode(0x0008, {}).table, TableMode::kPlain);
  EXPECT_EQ(Decode(0x0009, {}).table, TableMode::kPostIncrement);
  EXPECT_EQ(Decode(0x000E, {}).table, TableMode::kPostDecrement);
  EXPECT_EQ(Decode(0x000B, {}).table, TableMode::kPreIncrement);

  // BRA -2 at 4 goes to 2 (the road of the small file); BZ -128 near 0 goes below 0.
  EXPECT_EQ(BranchTarget(Decode(0xD7FE, {}), 4), 2);
  EXPECT_EQ(BranchTarget(Decode(0xE080, {}), 0x10), 0x10 + 2 - 256);
  EXPECT_EQ(BranchTarget(Decode(0xDFFF, {}), 0), 0);  // RCALL -1
  EXPECT_EQ(BranchTarget(Decode(0xEF12, 0xF034), 0x100), 2 * 0x3412);
  EXPECT_EQ(BranchTarget(Decode(0xEDFF, 0xFFFF), 0), 0x1FFFFE);
  EXPECT_EQ(BranchTarget(Decode(0xEF12, std::nullopt), 0), std::nullopt);
  EXPECT_EQ(BranchTarget(Decode(0x0E41, {}), 0), std::nullopt);
}

TEST(Decode, EveryWordDecodesConsistentlyInBothSets) {
  // Whatever the word: sizes and faults agree with each other, and the
  // extended set differs from the standard set only where it defines more.
  for (std::uint32_t w = 0; w < 65536; ++w) {
    const auto word = static_cast<std::uint16_t>(w);
    for (const bool ext : {false, true}) {
      const Instruction one = Decode(word, std::nullopt, {ext});
      const Instruction two = Decode(word, std::uint16_t{0xF000}, {ext});
      ASSERT_EQ(one.opcode, two.opcode) << w;
      ASSERT_EQ(one.size, 1) << w;
      ASSERT_TRUE(two.size == 1 || one.fault == DecodeFault::kSecondWordMissing) << w;
      if (two.size == 2) {
        ASSERT_NE(two.fault, DecodeFault::kSecondWordMissing) << w;
      }
    }
    const Instruction std_ = Decode(word, std::uint16_t{0xF000}, {false});
    const Instruction ext = Decode(word, std::uint16_t{0xF000}, {true});
    if (std_.opcode != ext.opcode) {
      ASSERT_EQ(std_.opcode, Opcode::kInvalid) << w;
      ASSERT_TRUE((w >= 0xE800 && w <= 0xEBFF) || w == 0x0014) << w;
    }
  }
}

}  // namespace
}  // namespace tolvane
