#pragma once
// Instruction patterns for "find all": `movwf LATB`, `call R_*`,
// `bsf PORTB, 3`, matched against the instruction lines of the gpasm source
// (the window's code view shows them).
//
// The rule:
// - A line is read as gpasm reads it: a label where it starts in the first
//   column (with or without ':'), the comment from a ';' outside quotes on,
//   then the mnemonic (up to the first blank: `tblrd*+` is one) and the
//   operands, split at the commas outside quotes and parentheses. A pattern
//   is a mnemonic and operands the same way (no label, no comment).
// - Letters compare without regard to case; blanks inside an operand do not
//   count (`$+4` is `$ + 4`).
// - In a token `*` stands for any characters (none too) and `?` for one;
//   `\*`, `\?` and `\\` for the characters themselves.
// - An operand of the pattern without `*` or `?` that is a number is equal to
//   an operand of the same value, in gpasm's forms with its default radix
//   (hexadecimal): `0x1F`, `1Fh`, `H'1F'`, `1F`, `.31`, `D'31'`, `B'11111'`,
//   `O'37'`.
// - A pattern of a mnemonic alone matches the instruction with any operands.
// - Otherwise each operand of the pattern matches the line's operand in its
//   place, and the line may have more only where gpasm lets them be left
//   out: the destination and access (`, W`, `, F`, `, ACCESS`, `, BANKED`,
//   `, 0`, `, 1`) of a file instruction, the access of a bit instruction,
//   `, FAST` of CALL, RETURN and RETFIE, whatever their value. So `movwf
//   LATB` matches `movwf LATB, ACCESS` and `addwf x` matches `addwf x, W,
//   BANKED`, but `bsf PORTB` does not match `bsf PORTB, 3`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/source/source_printer.h"
#include "text/text_lines.h"

namespace tolvane {

class InstructionPattern {
 public:
  // Nothing, with the reason in `problem`, for a text that is no pattern
  // (empty, or no mnemonic).
  static std::optional<InstructionPattern> Parse(std::string_view text, std::string* problem = nullptr);

  // Whether a line of gpasm source holds an instruction the pattern matches.
  bool Matches(std::string_view line) const;

 private:
  std::string mnemonic_;
  std::vector<std::string> operands_;
};

struct PatternMatch {
  std::uint32_t address = 0;  // the instruction's
  std::size_t row = 0;        // its line's
  std::string line;
  friend bool operator==(const PatternMatch&, const PatternMatch&) = default;
};

// The instruction lines of a source (its lines and what each gives back, as
// BuildSource makes them) that the pattern matches, in line order.
std::vector<PatternMatch> FindAllInstructions(const InstructionPattern& pattern, const TextLines& lines,
                                              const std::vector<SourceLineRef>& refs);

}  // namespace tolvane
