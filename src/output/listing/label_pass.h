#pragma once
// The call list and the label pass: a label line goes in front of the first
// instruction at each branch, call and jump target, at a place the listing's
// walk offers (after each instruction, and at the start of each record of code).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/instruction.h"

namespace tolvane {

// One branch, call or jump found by the walk.
struct CallEntry {
  std::int64_t target = 0;  // byte address
  Opcode opcode = Opcode::kBra;
  friend bool operator==(const CallEntry&, const CallEntry&) = default;
};

// The text a label line carries after "L_" + digits + "_": the mnemonic and
// the target in hex ("BRA     ; $0002", "CALL    \t; $0064", "GOTO\t; $0006").
std::string EntryText(const CallEntry& entry);
char* PutEntryText(char* out, const CallEntry& entry);
// The part of that text that names the label: the mnemonic as the lines pad
// it ("BRA     ", "CALL    ", "GOTO").
std::string_view EntryName(Opcode opcode);

// A label's decimal digits: six with leading zeros, seven where needed.
char* PutLabelDigits(char* out, std::uint32_t target);
void AppendLabelDigits(std::string& out, std::uint32_t target);

// Puts the call list in its order: by target, then by entry text without
// regard to case (the order of SortedTextList), stably.
void SortCallList(std::vector<CallEntry>& calls);

// The label line of an entry: "L_" + digits + "_" + its text.
std::string LabelLine(const CallEntry& entry);
// The same written at out, which has room for kLabelLineRoom characters;
// returns the end of what was written.
inline constexpr std::size_t kLabelLineRoom = 48;
char* PutLabelLine(char* out, const CallEntry& entry);

// A label the label pass placed: where it stands (see LabelPlacement) and
// the entry of the call list that put it there.
struct PlacedLabel {
  std::uint32_t at = 0;
  std::uint32_t entry = 0;
  friend bool operator==(const PlacedLabel&, const PlacedLabel&) = default;
};

// The labels of the label pass, in listing order. Each stands at a place
// given by its index in the places, or, where the places come in address
// order, by the address it carries: the label then stands at the first place
// that carries it.
struct LabelPlacement {
  bool byAddress = false;
  std::vector<PlacedLabel> labels;
};

// The label pass over the places where a label may go, in listing order
// (each the address of the instruction that follows it, -1 for none), for a
// sorted call list: the first entry of each target places its label at the
// first place at or after the last label placed that carries the target's
// address.
LabelPlacement PlaceLabels(const std::vector<CallEntry>& calls, const std::vector<std::int32_t>& places);

}  // namespace tolvane
