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

// A place where a label may go, in listing order: `key` is the address of the
// instruction that follows it, -1 for none. The label pass sets `label` to the
// index in `calls` of the entry that placed its label there, or leaves it at -1.
struct LabelPlace {
  std::int32_t key = -1;
  std::int32_t label = -1;
};

// The label pass over the places, for a sorted call list: the first entry of
// each target places its label at the first place at or after the last label
// placed that carries the target's address.
void PlaceLabels(const std::vector<CallEntry>& calls, std::vector<LabelPlace>& places);

}  // namespace tolvane
