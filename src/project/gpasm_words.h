#pragma once
// The words gpasm (gputils 1.4) takes for its own, in the source the program
// writes: a reader's name of the same spelling would be read as the
// directive or pseudo-instruction, clash with a symbol gpasm defines itself,
// or change what an operand means, and the source would not assemble back to
// the image. Found by assembling each word as a code label, a data label and a
// register name in PIC18 source (tests/project/gpasm_words_test.cpp does so
// for every word here).
#include <span>
#include <string>
#include <string_view>

namespace tolvane {

struct GpasmWord {
  enum class Kind : unsigned char {
    kDirective,          // org, equ, expand, access_ovr ...; in any case
    kOperand,            // W, F, A, ACCESS, BANKED, FAST: defined by the source or the include file; any case
    kPseudoInstruction,  // clrc, skpz, tgc, trap ...: assembled to an instruction; any case
    kSymbol,             // __CODE_START ...: defined by gpasm itself; in this case only
  };
  std::string_view word;  // directives, operands and pseudo-instructions in upper case
  Kind kind;
};

// Every word of the list, for the tests that prove each one.
std::span<const GpasmWord> GpasmWords();

// Why `name` cannot be a name in gpasm source, or empty when it can: one of
// the words above, or gpasm's symbol of a processor (__18F452 for the
// PIC18F452, __18F4550 ...: gpasm defines the one it assembles for, and a
// source without a device leaves the choice of it to the reader).
std::string GpasmWordRefusal(std::string_view name);

}  // namespace tolvane
