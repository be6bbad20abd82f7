#pragma once
// The PIC18 instruction model: one program word (and the word after it, for
// the two-word instructions) in, a typed instruction out. It knows no names
// and no texts; printers turn an Instruction into a line.
#include <cstdint>
#include <optional>

namespace tolvane {

enum class Opcode : std::uint8_t {
  kInvalid,  // the word encodes no instruction of the set in use
  // Byte-oriented file-register instructions
  kAddwf,
  kAddwfc,
  kAndwf,
  kClrf,
  kComf,
  kCpfseq,
  kCpfsgt,
  kCpfslt,
  kDecf,
  kDecfsz,
  kDcfsnz,
  kIncf,
  kIncfsz,
  kInfsnz,
  kIorwf,
  kMovf,
  kMovff,
  kMovwf,
  kMulwf,
  kNegf,
  kRlcf,
  kRlncf,
  kRrcf,
  kRrncf,
  kSetf,
  kSubfwb,
  kSubwf,
  kSubwfb,
  kSwapf,
  kTstfsz,
  kXorwf,
  // Bit-oriented file-register instructions
  kBcf,
  kBsf,
  kBtfsc,
  kBtfss,
  kBtg,
  // Control
  kBc,
  kBn,
  kBnc,
  kBnn,
  kBnov,
  kBnz,
  kBov,
  kBra,
  kBz,
  kCall,
  kClrwdt,
  kDaw,
  kGoto,
  kNop,
  kPop,
  kPush,
  kRcall,
  kReset,
  kRetfie,
  kRetlw,
  kReturn,
  kSleep,
  // A word 1111 xxxx xxxx xxxx on its own: the second word of a two-word
  // instruction, executed as a NOP when reached.
  kNopSecondWord,
  // Literal
  kAddlw,
  kAndlw,
  kIorlw,
  kLfsr,
  kMovlb,
  kMovlw,
  kMullw,
  kSublw,
  kXorlw,
  // Table reads and writes (operand: TableMode)
  kTblrd,
  kTblwt,
  // The extended instruction set
  kAddfsr,
  kAddulnk,
  kCallw,
  kMovsf,
  kMovss,
  kPushl,
  kSubfsr,
  kSubulnk,
};

// Which operands an instruction has, and so which fields of Instruction hold
// them.
enum class OperandForm : std::uint8_t {
  kNone,            // no operands
  kFileDestAccess,  // f, d, a
  kFileAccess,      // f, a
  kFileBitAccess,   // f, b, a
  kTwoFiles,        // MOVFF fs, fd: f and fd, 12 bits each (two words)
  kRelative8,       // n, 8-bit signed displacement in words
  kRelative11,      // n, 11-bit signed displacement in words
  kCall,            // k (20-bit word address), s (two words)
  kGoto,            // k (20-bit word address) (two words)
  kLiteral8,        // k, 8 bits
  kBank,            // MOVLB k: k is bits 7-0 of the word
  kLoadFsr,         // LFSR f, k: f the FSR number, k 12 bits (two words)
  kFast,            // RETURN, RETFIE: s
  kTable,           // TBLRD, TBLWT: mode (TableMode)
  kFsrLiteral6,     // ADDFSR, SUBFSR f, k: f the FSR number, k 6 bits
  kLiteral6,        // ADDULNK, SUBULNK k: 6 bits
  kOffsetToFile,    // MOVSF zs, fd: z 7 bits, fd 12 bits (two words)
  kOffsetToOffset,  // MOVSS zs, zd: z and zd, 7 bits each (two words)
};

// The pointer movement of TBLRD and TBLWT: *, *+, *-, +*.
enum class TableMode : std::uint8_t { kPlain, kPostIncrement, kPostDecrement, kPreIncrement };

// Why an Instruction is not exactly what its word(s) say.
enum class DecodeFault : std::uint8_t {
  kNone,
  kUndefined,          // no instruction of the set in use has this encoding
  kSecondWordMissing,  // a two-word instruction whose second word is not there
  kSecondWordNotNop,   // the second word is not of the form 1111 xxxx xxxx xxxx
  kUnusedBitsSet,      // bits the instruction leaves unused are not zero
                       // (LFSR, MOVSS, MOVLB beyond six bank bits, LFSR of FSR3)
};

struct DecodeOptions {
  bool extended = false;  // the extended instruction set (XINST) is on
};

struct Instruction {
  Opcode opcode = Opcode::kInvalid;
  OperandForm form = OperandForm::kNone;
  DecodeFault fault = DecodeFault::kUndefined;
  std::uint8_t size = 1;     // words used: 2 for a two-word instruction whose second word is there
  std::uint16_t word = 0;    // the first word
  std::uint16_t second = 0;  // the second word, when size is 2

  std::uint16_t f = 0;   // file register (8 bits; 12 for MOVFF's source) or FSR number
  std::uint16_t fd = 0;  // destination register of MOVFF and MOVSF (12 bits)
  std::uint32_t k = 0;   // literal; for CALL and GOTO the 20-bit word address
  std::int32_t n = 0;    // branch displacement in words
  std::uint8_t d = 0;    // destination: 0 W, 1 the file register
  std::uint8_t a = 0;    // 0 access bank (or indexed), 1 the bank of BSR
  std::uint8_t b = 0;    // bit number
  std::uint8_t s = 0;    // fast register stack
  std::uint8_t z = 0;    // source offset of MOVSF and MOVSS
  std::uint8_t zd = 0;   // destination offset of MOVSS
  TableMode table = TableMode::kPlain;
  // Extended set: a = 0 and f <= 0x5F address [FSR2 + f]; f is then the offset.
  bool indexed = false;

  bool valid() const { return fault == DecodeFault::kNone; }
};

// Decodes `word`; `next` is the word that follows it in program memory, if
// any, for the two-word instructions.
Instruction Decode(std::uint16_t word, std::optional<std::uint16_t> next, DecodeOptions options = {});

// The same with the next word as a number, kNoNextWord when there is none.
// The listing's walk calls this one: an optional argument is built in memory
// piece by piece and read back whole, which stalls the processor on every call.
constexpr std::int32_t kNoNextWord = -1;
Instruction DecodeWord(std::uint16_t word, std::int32_t next, DecodeOptions options);
// The same, written into `insn` field by field. A walk that keeps the
// instruction in a larger record decodes into it: a returned instruction is
// copied in by wide moves of what was just stored narrow, and the processor
// waits on each.
void DecodeWordInto(Instruction& insn, std::uint16_t word, std::int32_t next, DecodeOptions options);

// What a word is, without its fields: the opcode and operand form of its row
// (kInvalid and kNone for a word of no instruction). Two table look-ups: for a
// first pass over many words that decodes only the few it needs.
struct WordClass {
  Opcode opcode = Opcode::kInvalid;
  OperandForm form = OperandForm::kNone;
};
WordClass ClassOf(std::uint16_t word, DecodeOptions options);
// Whether all 256 words of a high byte are instructions of one row (one
// opcode and form), or none is an instruction: so that the low byte holds
// only operand bits.
bool HighByteDecidesRow(std::uint8_t high, DecodeOptions options);

// Every word below this one is an instruction of one word that goes to no
// target (the table is checked against it when the program is compiled).
inline constexpr std::uint16_t kFirstBranchOrTwoWord = 0xC000;
// So is every word from this one on (1111 xxxx xxxx xxxx: a second word on
// its own, a NOP).
inline constexpr std::uint16_t kFirstSecondWord = 0xF000;
// Whether the word is such a plain instruction in every set.
constexpr bool IsPlainWord(std::uint16_t word) { return word < kFirstBranchOrTwoWord || word >= kFirstSecondWord; }

// Whether an instruction of this form takes a second word.
constexpr bool IsTwoWordForm(OperandForm form) {
  return form == OperandForm::kTwoFiles || form == OperandForm::kCall || form == OperandForm::kGoto ||
         form == OperandForm::kLoadFsr || form == OperandForm::kOffsetToFile || form == OperandForm::kOffsetToOffset;
}
// Whether an instruction of this form goes to a target: a branch, call or jump.
constexpr bool IsBranchForm(OperandForm form) {
  return form == OperandForm::kRelative8 || form == OperandForm::kRelative11 || form == OperandForm::kCall ||
         form == OperandForm::kGoto;
}

// The byte address a branch, call or jump at byte address `address` goes to,
// or nothing for other instructions (and for a call or jump whose second word
// is missing). A relative branch near address 0 can give a negative target.
// (Defined here: the analysis asks it of every instruction it follows.)
inline std::optional<std::int64_t> BranchTarget(const Instruction& insn, std::int64_t address) {
  switch (insn.form) {
    case OperandForm::kRelative8:
    case OperandForm::kRelative11: return address + 2 + 2 * static_cast<std::int64_t>(insn.n);
    case OperandForm::kCall:
    case OperandForm::kGoto:
      if (insn.fault == DecodeFault::kSecondWordMissing) return std::nullopt;
      return 2 * static_cast<std::int64_t>(insn.k);
    default: return std::nullopt;
  }
}

// Bits lsb .. lsb+width-1 of a word.
constexpr std::uint32_t FieldOf(std::uint32_t word, unsigned lsb, unsigned width) {
  return (word >> lsb) & ((1u << width) - 1u);
}

}  // namespace tolvane
