#include "decoder/instruction.h"

#include <array>
#include <cstddef>

namespace tolvane {

namespace {

// One row per line of the instruction-set table: a word w is this
// instruction when (w & mask) == match. Rows are tried in order, so a row
// that carves a range out of a wider one stands before it.
struct Row {
  // The bits of a word that are compared; the rest are operand bits. With mask 0xFC00 and match
  // 0x2400 a row claims 0x2400 to 0x27FF.
  std::uint16_t mask;
  // Must have no bit set outside mask, or no word can ever match the row. It is then also the
  // lowest word the row claims.
  std::uint16_t match;
  Opcode opcode;
  OperandForm form;
  // The row is passed over when the extended set is off, so its words fall to a later row or to
  // none.
  bool extendedOnly;
};

using enum Opcode;
using F = OperandForm;

// Order matters where ranges overlap: 0xE8C5 must meet the kAddulnk row before the wider kAddfsr
// row, which would read it as FSR number 3. The index and the field sets below are computed from
// this table, so a new row needs no second entry elsewhere as long as DecodeWord handles its form.
// Words that match nothing, such as 0x0001, decode as kInvalid.
constexpr Row kRows[] = {
    // Control and table instructions without a register operand
    {0xFFFF, 0x0000, kNop, F::kNone, false},
    {0xFFFF, 0x0003, kSleep, F::kNone, false},
    {0xFFFF, 0x0004, kClrwdt, F::kNone, false},
    {0xFFFF, 0x0005, kPush, F::kNone, false},
    {0xFFFF, 0x0006, kPop, F::kNone, false},
    {0xFFFF, 0x0007, kDaw, F::kNone, false},
    {0xFFFC, 0x0008, kTblrd, F::kTable, false},
    {0xFFFC, 0x000C, kTblwt, F::kTable, false},
    {0xFFFE, 0x0010, kRetfie, F::kFast, false},
    {0xFFFE, 0x0012, kReturn, F::kFast, false},
    {0xFFFF, 0x0014, kCallw, F::kNone, true},
    {0xFFFF, 0x00FF, kReset, F::kNone, false},
    {0xFF00, 0x0100, kMovlb, F::kBank, false},
    {0xFE00, 0x0200, kMulwf, F::kFileAccess, false},
    {0xFC00, 0x0400, kDecf, F::kFileDestAccess, false},
    // Literal instructions
    {0xFF00, 0x0800, kSublw, F::kLiteral8, false},
    {0xFF00, 0x0900, kIorlw, F::kLiteral8, false},
    {0xFF00, 0x0A00, kXorlw, F::kLiteral8, false},
    {0xFF00, 0x0B00, kAndlw, F::kLiteral8, false},
    {0xFF00, 0x0C00, kRetlw, F::kLiteral8, false},
    {0xFF00, 0x0D00, kMullw, F::kLiteral8, false},
    {0xFF00, 0x0E00, kMovlw, F::kLiteral8, false},
    {0xFF00, 0x0F00, kAddlw, F::kLiteral8, false},
    // Byte-oriented file-register instructions
    {0xFC00, 0x1000, kIorwf, F::kFileDestAccess, false},
    {0xFC00, 0x1400, kAndwf, F::kFileDestAccess, false},
    {0xFC00, 0x1800, kXorwf, F::kFileDestAccess, false},
    {0xFC00, 0x1C00, kComf, F::kFileDestAccess, false},
    {0xFC00, 0x2000, kAddwfc, F::kFileDestAccess, false},
    {0xFC00, 0x2400, kAddwf, F::kFileDestAccess, false},
    {0xFC00, 0x2800, kIncf, F::kFileDestAccess, false},
    {0xFC00, 0x2C00, kDecfsz, F::kFileDestAccess, false},
    {0xFC00, 0x3000, kRrcf, F::kFileDestAccess, false},
    {0xFC00, 0x3400, kRlcf, F::kFileDestAccess, false},
    {0xFC00, 0x3800, kSwapf, F::kFileDestAccess, false},
    {0xFC00, 0x3C00, kIncfsz, F::kFileDestAccess, false},
    {0xFC00, 0x4000, kRrncf, F::kFileDestAccess, false},
    {0xFC00, 0x4400, kRlncf, F::kFileDestAccess, false},
    {0xFC00, 0x4800, kInfsnz, F::kFileDestAccess, false},
    {0xFC00, 0x4C00, kDcfsnz, F::kFileDestAccess, false},
    {0xFC00, 0x5000, kMovf, F::kFileDestAccess, false},
    {0xFC00, 0x5400, kSubfwb, F::kFileDestAccess, false},
    {0xFC00, 0x5800, kSubwfb, F::kFileDestAccess, false},
    {0xFC00, 0x5C00, kSubwf, F::kFileDestAccess, false},
    {0xFE00, 0x6000, kCpfslt, F::kFileAccess, false},
    {0xFE00, 0x6200, kCpfseq, F::kFileAccess, false},
    {0xFE00, 0x6400, kCpfsgt, F::kFileAccess, false},
    {0xFE00, 0x6600, kTstfsz, F::kFileAccess, false},
    {0xFE00, 0x6800, kSetf, F::kFileAccess, false},
    {0xFE00, 0x6A00, kClrf, F::kFileAccess, false},
    {0xFE00, 0x6C00, kNegf, F::kFileAccess, false},
    {0xFE00, 0x6E00, kMovwf, F::kFileAccess, false},
    // Bit-oriented file-register instructions
    {0xF000, 0x7000, kBtg, F::kFileBitAccess, false},
    {0xF000, 0x8000, kBsf, F::kFileBitAccess, false},
    {0xF000, 0x9000, kBcf, F::kFileBitAccess, false},
    {0xF000, 0xA000, kBtfss, F::kFileBitAccess, false},
    {0xF000, 0xB000, kBtfsc, F::kFileBitAccess, false},
    // Control transfers and two-word instructions
    {0xF000, 0xC000, kMovff, F::kTwoFiles, false},
    {0xF800, 0xD000, kBra, F::kRelative11, false},
    {0xF800, 0xD800, kRcall, F::kRelative11, false},
    {0xFF00, 0xE000, kBz, F::kRelative8, false},
    {0xFF00, 0xE100, kBnz, F::kRelative8, false},
    {0xFF00, 0xE200, kBc, F::kRelative8, false},
    {0xFF00, 0xE300, kBnc, F::kRelative8, false},
    {0xFF00, 0xE400, kBov, F::kRelative8, false},
    {0xFF00, 0xE500, kBnov, F::kRelative8, false},
    {0xFF00, 0xE600, kBn, F::kRelative8, false},
    {0xFF00, 0xE700, kBnn, F::kRelative8, false},
    {0xFFC0, 0xE8C0, kAddulnk, F::kLiteral6, true},
    {0xFF00, 0xE800, kAddfsr, F::kFsrLiteral6, true},
    {0xFFC0, 0xE9C0, kSubulnk, F::kLiteral6, true},
    {0xFF00, 0xE900, kSubfsr, F::kFsrLiteral6, true},
    {0xFF00, 0xEA00, kPushl, F::kLiteral8, true},
    {0xFF80, 0xEB00, kMovsf, F::kOffsetToFile, true},
    {0xFF80, 0xEB80, kMovss, F::kOffsetToOffset, true},
    {0xFE00, 0xEC00, kCall, F::kCall, false},
    {0xFF00, 0xEE00, kLfsr, F::kLoadFsr, false},
    {0xFF00, 0xEF00, kGoto, F::kGoto, false},
    {0xF000, 0xF000, kNopSecondWord, F::kNone, false},
};

constexpr std::size_t kRowCount = sizeof kRows / sizeof kRows[0];

constexpr bool PlainBelowFirstBranchOrTwoWord() {
  for (const Row& row : kRows)
    if (row.match < kFirstBranchOrTwoWord && (IsTwoWordForm(row.form) || IsBranchForm(row.form))) return false;
  return true;
}
static_assert(PlainBelowFirstBranchOrTwoWord(), "a branch or two-word instruction below kFirstBranchOrTwoWord");
// The words from kFirstSecondWord on are matched by rows of their own only.
constexpr bool PlainFromFirstSecondWord() {
  for (const Row& row : kRows)
    if ((row.match | static_cast<std::uint16_t>(~row.mask)) >= kFirstSecondWord &&
        (IsTwoWordForm(row.form) || IsBranchForm(row.form)))
      return false;
  return true;
}
static_assert(PlainFromFirstSecondWord(), "a branch or two-word instruction at or above kFirstSecondWord");
constexpr std::uint8_t kNoRow = 0xFF;
static_assert(kRowCount < kNoRow);

// The first row that word w matches in a set, or kNoRow.
constexpr std::uint8_t FirstRow(std::uint16_t w, bool extended) {
  // Skipping an extended-only row continues the search instead of ending it. With the extended set
  // off, 0xE8C5 passes both of its rows and ends as kNoRow.
  for (std::size_t r = 0; r < kRowCount; ++r)
    if ((w & kRows[r].mask) == kRows[r].match && (extended || !kRows[r].extendedOnly))
      return static_cast<std::uint8_t>(r);
  return kNoRow;
}

// The row of every word, for each instruction set, found in two steps: by the
// high byte, and for the few high bytes whose words fall into several rows,
// by the low byte as well. Built from the table when the program is compiled.
struct RowIndex {
  // Room for split high bytes of both sets together. Kept at 16, the highest code is 0xE0 + 15 =
  // 0xEF, which stays clear of kNoRow.
  static constexpr std::size_t kMaxSplit = 16;
  // By high byte: the row (below kSplit), or kSplit + the index of its
  // table of 256 rows by low byte.
  static constexpr std::uint8_t kSplit = 0xE0;
  // One byte holds either a row number or a split code, so row numbers have to end below kSplit.
  static_assert(kRowCount < kSplit);
  // The first index is the instruction set: 0 for the base set, 1 with the extended instructions
  // added.
  std::array<std::uint8_t, 256> byHigh[2]{};
  std::array<std::array<std::uint8_t, 256>, kMaxSplit> byLow{};

  constexpr RowIndex() {
    std::size_t splits = 0;
    // Each set gets its own pass because a high byte can split in one and not in the other: 0xE8
    // has no row in the base set, but two rows in the extended one.
    for (int set = 0; set < 2; ++set) {
      for (unsigned hi = 0; hi < 256; ++hi) {
        // The words of this high byte share a row unless the first row whose
        // high byte can match looks at the low byte (or none matches at all).
        std::uint8_t row = kNoRow;
        bool split = false;
        for (std::size_t r = 0; r < kRowCount; ++r) {
          if (set == 0 && kRows[r].extendedOnly) continue;
          // Compares only the high halves of mask and match, which asks whether some word with
          // this high byte could belong to the row.
          if ((hi & (kRows[r].mask >> 8u)) != (kRows[r].match >> 8u)) continue;
          row = static_cast<std::uint8_t>(r);
          // A first candidate that ignores the low byte claims all 256 words, so later rows cannot
          // matter. If it does look at the low byte, as the kNop row does for high byte 0x00, each
          // low byte has to be searched separately.
          split = (kRows[r].mask & 0xFFu) != 0;
          break;
        }
        if (!split) {
          byHigh[set][hi] = row;
          continue;
        }
        // The constructor runs during constant evaluation of kIndex, where reaching a throw is a
        // compile error. A table that outgrows byLow therefore stops the build.
        if (splits == kMaxSplit) throw "too many high bytes with rows by low byte";
        for (unsigned lo = 0; lo < 256; ++lo)
          byLow[splits][lo] = FirstRow(static_cast<std::uint16_t>(hi << 8 | lo), set == 1);
        byHigh[set][hi] = static_cast<std::uint8_t>(kSplit + splits);
        ++splits;
      }
    }
  }

  constexpr bool HighByteDecides(std::uint8_t high, bool extended) const {
    const std::uint8_t r = byHigh[extended ? 1 : 0][high];
    return r == kNoRow || r < kSplit;
  }
  constexpr std::uint8_t RowOf(std::uint16_t w, bool extended) const {
    const std::uint8_t r = byHigh[extended ? 1 : 0][w >> 8];
    return r == kNoRow || r < kSplit ? r : byLow[r - kSplit][w & 0xFFu];
  }
};

// Being constexpr, the whole index is computed by the compiler, and no start-up code has to run
// before the first lookup.
constexpr RowIndex kIndex;

// Expects v to have no bits above width. Flipping the sign bit and subtracting it maps the upper
// half to negatives: for width 8, 0xFE becomes 0x7E - 0x80 = -2, while 0x7F becomes 0xFF - 0x80 =
// 127.
std::int32_t SignExtend(std::uint32_t v, unsigned width) {
  const std::uint32_t sign = 1u << (width - 1);
  return static_cast<std::int32_t>((v ^ sign)) - static_cast<std::int32_t>(sign);
}

bool IsSecondWord(std::uint16_t w) { return FieldOf(w, 12, 4) == 0xF; }

// Takes the second word of a two-word instruction; false when it is missing.
bool TakeSecondWord(Instruction& insn, std::int32_t next) {
  // Size stays 1 and second stays 0 here, so a caller advancing by size moves past the first word
  // alone.
  if (next < 0) {
    insn.fault = DecodeFault::kSecondWordMissing;
    return false;
  }
  insn.size = 2;
  insn.second = static_cast<std::uint16_t>(next);
  // A wrong top nibble is recorded but the word is still taken: size is 2, the result is true, and
  // callers fill their operands from its low bits.
  if (!IsSecondWord(insn.second)) insn.fault = DecodeFault::kSecondWordNotNop;
  return true;
}

// The fields of the forms that take all from the one word and never fault,
// as masks over the word's bits (all zero for a field the form lacks);
// `oneWord` is false for the other forms. DecodeWord fills such a form's
// fields with these masks rather than by a jump per form, which the
// processor rarely predicts on a stream of varied instructions.
struct OneWordMasks {
  bool oneWord = false;
  std::uint8_t f = 0, a = 0, d = 0, b = 0, k = 0;
  std::uint32_t n8 = 0, n11 = 0;  // all ones for the displacement the form has
};
constexpr OneWordMasks MasksOf(OperandForm form) {
  OneWordMasks m;
  switch (form) {
    case F::kNone: m.oneWord = true; break;
    case F::kFileDestAccess: m = {true, 0xFF, 1, 1, 0, 0, 0, 0}; break;
    case F::kFileAccess: m = {true, 0xFF, 1, 0, 0, 0, 0, 0}; break;
    case F::kFileBitAccess: m = {true, 0xFF, 1, 0, 7, 0, 0, 0}; break;
    case F::kRelative8: m = {true, 0, 0, 0, 0, 0, ~0u, 0}; break;
    case F::kRelative11: m = {true, 0, 0, 0, 0, 0, 0, ~0u}; break;
    case F::kLiteral8: m = {true, 0, 0, 0, 0, 0xFF, 0, 0}; break;
    default: break;
  }
  return m;
}
constexpr auto kOneWordMasks = [] {
  std::array<OneWordMasks, kRowCount> masks{};
  for (std::size_t r = 0; r < kRowCount; ++r) masks[r] = MasksOf(kRows[r].form);
  return masks;
}();

}  // namespace

WordClass ClassOf(std::uint16_t word, DecodeOptions options) {
  // Uses the same index as DecodeWord, so both agree on opcode and form. Faults are not examined:
  // 0x0140 is classed as kMovlb although decoding it reports kUnusedBitsSet.
  const std::uint8_t r = kIndex.RowOf(word, options.extended);
  if (r == kNoRow) return {};
  return {kRows[r].opcode, kRows[r].form};
}

bool HighByteDecidesRow(std::uint8_t high, DecodeOptions options) {
  return kIndex.HighByteDecides(high, options.extended);
}

Instruction Decode(std::uint16_t word, std::optional<std::uint16_t> next, DecodeOptions options) {
  // Widening to 32 bits keeps a real next word of 0xFFFF, which becomes 65535, distinct from the
  // -1 of kNoNextWord.
  return DecodeWord(word, next ? std::int32_t{*next} : kNoNextWord, options);
}

void DecodeWordInto(Instruction& insn, std::uint16_t word, std::int32_t next, DecodeOptions options) {
  insn = Instruction{};
  insn.word = word;
  const std::uint8_t r = kIndex.RowOf(word, options.extended);
  if (r == kNoRow) return;
  const Row& row = kRows[r];
  insn.opcode = row.opcode;
  insn.form = row.form;
  insn.fault = DecodeFault::kNone;

  if (const OneWordMasks& m = kOneWordMasks[r]; m.oneWord) {
    insn.f = static_cast<std::uint16_t>(word & m.f);
    insn.a = static_cast<std::uint8_t>((word >> 8) & m.a);
    insn.d = static_cast<std::uint8_t>((word >> 9) & m.d);
    insn.b = static_cast<std::uint8_t>((word >> 9) & m.b);
    insn.k = word & m.k;
    const auto n8 = static_cast<std::uint32_t>(SignExtend(FieldOf(word, 0, 8), 8));
    const auto n11 = static_cast<std::uint32_t>(SignExtend(FieldOf(word, 0, 11), 11));
    insn.n = static_cast<std::int32_t>((n8 & m.n8) | (n11 & m.n11));
    insn.indexed = options.extended && m.a != 0 && insn.a == 0 && insn.f <= 0x5F;
    return;
  }

  switch (row.form) {
    case F::kNone: break;
    case F::kFileDestAccess: insn.d = static_cast<std::uint8_t>(FieldOf(word, 9, 1)); [[fallthrough]];
    case F::kFileAccess:
      insn.f = static_cast<std::uint16_t>(FieldOf(word, 0, 8));
      insn.a = static_cast<std::uint8_t>(FieldOf(word, 8, 1));
      insn.indexed = options.extended && insn.a == 0 && insn.f <= 0x5F;
      break;
    case F::kFileBitAccess:
      insn.f = static_cast<std::uint16_t>(FieldOf(word, 0, 8));
      insn.a = static_cast<std::uint8_t>(FieldOf(word, 8, 1));
      insn.b = static_cast<std::uint8_t>(FieldOf(word, 9, 3));
      insn.indexed = options.extended && insn.a == 0 && insn.f <= 0x5F;
      break;
    case F::kTwoFiles:
      insn.f = static_cast<std::uint16_t>(FieldOf(word, 0, 12));
      if (TakeSecondWord(insn, next)) insn.fd = static_cast<std::uint16_t>(FieldOf(insn.second, 0, 12));
      break;
    case F::kRelative8: insn.n = SignExtend(FieldOf(word, 0, 8), 8); break;
    case F::kRelative11: insn.n = SignExtend(FieldOf(word, 0, 11), 11); break;
    case F::kCall: insn.s = static_cast<std::uint8_t>(FieldOf(word, 8, 1)); [[fallthrough]];
    case F::kGoto:
      insn.k = FieldOf(word, 0, 8);
      if (TakeSecondWord(insn, next)) insn.k |= FieldOf(insn.second, 0, 12) << 8;
      break;
    case F::kLiteral8: insn.k = FieldOf(word, 0, 8); break;
    case F::kBank:
      insn.k = FieldOf(word, 0, 8);
      if (insn.k > 0x3F) insn.fault = DecodeFault::kUnusedBitsSet;
      break;
    case F::kLoadFsr:
      insn.f = static_cast<std::uint16_t>(FieldOf(word, 4, 2));
      insn.k = FieldOf(word, 0, 4) << 8;
      if (TakeSecondWord(insn, next)) {
        insn.k |= FieldOf(insn.second, 0, 8);
        if (insn.valid() && (FieldOf(word, 6, 2) != 0 || insn.f == 3 || FieldOf(insn.second, 8, 4) != 0))
          insn.fault = DecodeFault::kUnusedBitsSet;
      }
      break;
    case F::kFast: insn.s = static_cast<std::uint8_t>(FieldOf(word, 0, 1)); break;
    case F::kTable: insn.table = static_cast<TableMode>(FieldOf(word, 0, 2)); break;
    case F::kFsrLiteral6:
      insn.f = static_cast<std::uint16_t>(FieldOf(word, 6, 2));
      insn.k = FieldOf(word, 0, 6);
      break;
    case F::kLiteral6: insn.k = FieldOf(word, 0, 6); break;
    case F::kOffsetToFile:
      insn.z = static_cast<std::uint8_t>(FieldOf(word, 0, 7));
      if (TakeSecondWord(insn, next)) insn.fd = static_cast<std::uint16_t>(FieldOf(insn.second, 0, 12));
      break;
    case F::kOffsetToOffset:
      insn.z = static_cast<std::uint8_t>(FieldOf(word, 0, 7));
      if (TakeSecondWord(insn, next)) {
        insn.zd = static_cast<std::uint8_t>(FieldOf(insn.second, 0, 7));
        if (insn.valid() && FieldOf(insn.second, 7, 5) != 0) insn.fault = DecodeFault::kUnusedBitsSet;
      }
      break;
  }
}

Instruction DecodeWord(std::uint16_t word, std::int32_t next, DecodeOptions options) {
  Instruction insn;
  DecodeWordInto(insn, word, next, options);
  return insn;
}

}  // namespace tolvane
