#pragma once
// What a place in the program is about, and every other place that refers to
// the same thing: the callers of a routine, the branches to a target, the
// table reads and address loads of a table, the readers and writers of a
// register. The window's references view lists them for the line at its caret.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "decoder/instruction.h"
#include "device/sfr_table.h"
#include "hex/memory_image.h"
#include "names/labels.h"
#include "project/project.h"

namespace tolvane {

struct Referent {
  enum class Kind : std::uint8_t {
    kCode,      // an address in program memory: a routine, a branch target, a table
    kRegister,  // a file register at its full twelve-bit address
  };
  Kind kind = Kind::kCode;
  std::uint32_t address = 0;
  friend bool operator==(const Referent&, const Referent&) = default;
};

// What the line of a listing or source at `address` is about. A label line is
// about the address it names. An instruction is about what its operand names:
// its branch target, the table whose address its literal loads, the register
// its file operand addresses (by the access bank, or by a known BSR). Any
// other line, and an instruction whose operand names nothing, is about its own
// address when something refers to it. Nothing otherwise.
std::optional<Referent> ReferentAt(const MemoryImage& image, const Analysis& analysis, const DecodeOptions& decode,
                                   std::uint32_t address, bool labelLine);

struct Referrer {
  std::uint32_t from = 0;  // the instruction's address
  const char* kind = "";   // "call", "goto", "branch", "skip", "table entry", "table read", "table load",
                           // "read", "write", "read-modify-write"
  friend bool operator==(const Referrer& a, const Referrer& b) {
    return a.from == b.from && std::string_view(a.kind) == b.kind;
  }
};

// Every place that refers to the referent, by address: for an address the
// references to it and the literal loads of its address as a table's; for a
// register its accesses.
std::vector<Referrer> ReferrersOf(const Analysis& analysis, const Referent& referent);

// The referent's name as the source writes it: a label's name, a register's
// name (the reader's in `project`, else the SFR table's, else its address in
// hex), or else the address.
std::string ReferentName(const Referent& referent, const Labels& labels, const SfrTable& sfr, bool deviceSelected,
                         const Project* project = nullptr);

// The routine whose instructions include the one at `address` (of several,
// the one that starts last at or before it); null for none.
const Routine* RoutineHolding(const Analysis& analysis, std::uint32_t address);

}  // namespace tolvane
