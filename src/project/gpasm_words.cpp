#include "project/gpasm_words.h"

#include <algorithm>
#include <unordered_map>

#include "text/convert.h"

namespace tolvane {

namespace {

using Kind = GpasmWord::Kind;

// clang-format off
constexpr GpasmWord kWords[] = {
    // The words the source's operands take.
    {"ACCESS", Kind::kOperand}, {"BANKED", Kind::kOperand}, {"FAST", Kind::kOperand},
    {"W", Kind::kOperand}, {"F", Kind::kOperand}, {"A", Kind::kOperand},
    // Directives, and the operators of gpasm's expressions.
    {"HIGH", Kind::kDirective}, {"LOW", Kind::kDirective}, {"UPPER", Kind::kDirective},
    {"ORG", Kind::kDirective}, {"EQU", Kind::kDirective}, {"SET", Kind::kDirective},
    {"DB", Kind::kDirective}, {"DW", Kind::kDirective}, {"DE", Kind::kDirective}, {"DT", Kind::kDirective},
    {"DTM", Kind::kDirective}, {"DA", Kind::kDirective}, {"DATA", Kind::kDirective}, {"FILL", Kind::kDirective},
    {"RES", Kind::kDirective}, {"END", Kind::kDirective}, {"CBLOCK", Kind::kDirective}, {"ENDC", Kind::kDirective},
    {"PROCESSOR", Kind::kDirective}, {"LIST", Kind::kDirective}, {"NOLIST", Kind::kDirective},
    {"INCLUDE", Kind::kDirective}, {"ERRORLEVEL", Kind::kDirective}, {"__CONFIG", Kind::kDirective},
    {"CONFIG", Kind::kDirective}, {"__IDLOCS", Kind::kDirective}, {"__BADRAM", Kind::kDirective},
    {"__BADROM", Kind::kDirective}, {"__MAXRAM", Kind::kDirective}, {"__MAXROM", Kind::kDirective},
    {"__FUSES", Kind::kDirective}, {"IF", Kind::kDirective}, {"IFDEF", Kind::kDirective},
    {"IFNDEF", Kind::kDirective}, {"ELSE", Kind::kDirective}, {"ENDIF", Kind::kDirective},
    {"WHILE", Kind::kDirective}, {"ENDW", Kind::kDirective}, {"MACRO", Kind::kDirective},
    {"ENDM", Kind::kDirective}, {"EXITM", Kind::kDirective}, {"LOCAL", Kind::kDirective},
    {"EXPAND", Kind::kDirective}, {"NOEXPAND", Kind::kDirective}, {"VARIABLE", Kind::kDirective},
    {"CONSTANT", Kind::kDirective}, {"RADIX", Kind::kDirective}, {"TITLE", Kind::kDirective},
    {"SUBTITLE", Kind::kDirective}, {"PAGE", Kind::kDirective}, {"SPACE", Kind::kDirective},
    {"MESSG", Kind::kDirective}, {"ERROR", Kind::kDirective}, {"BANKSEL", Kind::kDirective},
    {"BANKISEL", Kind::kDirective}, {"PAGESEL", Kind::kDirective}, {"PAGESELW", Kind::kDirective},
    {"BCDIRECT", Kind::kDirective}, {"GLOBAL", Kind::kDirective}, {"EXTERN", Kind::kDirective},
    {"CODE", Kind::kDirective}, {"CODE_PACK", Kind::kDirective}, {"UDATA", Kind::kDirective},
    {"UDATA_ACS", Kind::kDirective}, {"UDATA_OVR", Kind::kDirective}, {"UDATA_SHR", Kind::kDirective},
    {"IDATA", Kind::kDirective}, {"IDATA_ACS", Kind::kDirective}, {"ACCESS_OVR", Kind::kDirective},
    // Pseudo-instructions: a flag of STATUS cleared, set, tested or toggled
    // (C, DC, Z, N, OV), and the debugger's.
    {"CLRC", Kind::kPseudoInstruction}, {"CLRDC", Kind::kPseudoInstruction}, {"CLRZ", Kind::kPseudoInstruction},
    {"CLRN", Kind::kPseudoInstruction}, {"CLROV", Kind::kPseudoInstruction},
    {"SETC", Kind::kPseudoInstruction}, {"SETDC", Kind::kPseudoInstruction}, {"SETZ", Kind::kPseudoInstruction},
    {"SETN", Kind::kPseudoInstruction}, {"SETOV", Kind::kPseudoInstruction},
    {"SKPC", Kind::kPseudoInstruction}, {"SKPDC", Kind::kPseudoInstruction}, {"SKPZ", Kind::kPseudoInstruction},
    {"SKPN", Kind::kPseudoInstruction}, {"SKPOV", Kind::kPseudoInstruction},
    {"SKPNC", Kind::kPseudoInstruction}, {"SKPNDC", Kind::kPseudoInstruction}, {"SKPNZ", Kind::kPseudoInstruction},
    {"SKPNN", Kind::kPseudoInstruction}, {"SKPNOV", Kind::kPseudoInstruction},
    {"TGC", Kind::kPseudoInstruction}, {"TGDC", Kind::kPseudoInstruction}, {"TGZ", Kind::kPseudoInstruction},
    {"TGN", Kind::kPseudoInstruction}, {"TGOV", Kind::kPseudoInstruction},
    {"TRAP", Kind::kPseudoInstruction}, {"TRET", Kind::kPseudoInstruction}, {"HALT", Kind::kPseudoInstruction},
    // Symbols gpasm defines for every PIC18 (the EEPROM's for those that have one).
    {"__CODE_START", Kind::kSymbol}, {"__CODE_END", Kind::kSymbol}, {"__EEPROM_START", Kind::kSymbol},
    {"__EEPROM_END", Kind::kSymbol}, {"__ACC_RAM_LOW_END", Kind::kSymbol}, {"__VECTOR_RESET", Kind::kSymbol},
    {"__VECTOR_INT_HIGH", Kind::kSymbol}, {"__VECTOR_INT_LOW", Kind::kSymbol},
};
// clang-format on

// By their upper case; a symbol by its own spelling.
const std::unordered_map<std::string_view, Kind>& WordsByKey() {
  static const std::unordered_map<std::string_view, Kind> words = [] {
    std::unordered_map<std::string_view, Kind> made;
    for (const GpasmWord& w : kWords) made.emplace(w.word, w.kind);
    return made;
  }();
  return words;
}

// "__" and a processor's name as gpasm spells it: a digit first, then digits
// and upper-case letters (__18F452, __18LF46K22, __18CXX).
bool IsProcessorSymbol(std::string_view name) {
  if (name.size() < 3 || !name.starts_with("__") || name[2] < '0' || name[2] > '9') return false;
  return std::all_of(name.begin() + 2, name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); });
}

}  // namespace

std::span<const GpasmWord> GpasmWords() { return kWords; }

std::string GpasmWordRefusal(std::string_view name) {
  const std::string quoted = "'" + std::string(name) + "'";
  if (IsProcessorSymbol(name))
    return quoted + " is gpasm's symbol of a processor (it defines the one it assembles for)";
  const auto& words = WordsByKey();
  if (const auto it = words.find(name); it != words.end() && it->second == Kind::kSymbol)
    return quoted + " is a symbol gpasm defines itself";
  const std::string upper = UpperCase(name);
  const auto it = words.find(upper);
  if (it == words.end() || it->second == Kind::kSymbol) return {};
  switch (it->second) {
    case Kind::kPseudoInstruction:
      return quoted + " is a pseudo-instruction of gpasm's (it assembles to an instruction)";
    case Kind::kOperand: return quoted + " is a word of gpasm's (an operand the source uses)";
    default: return quoted + " is a word of gpasm's (a directive or operand)";
  }
}

}  // namespace tolvane
