#pragma once
// What a project and the analysis take from the symbol files of the user's
// build: names a project can hold, the function starts the analysis is to
// follow, and the source lines as comments.
//
// Only symbols CheckAgainstImage left in place are taken. A name comes in
// only as a gpasm identifier the project's rules allow (NameRefusal): a
// name with characters gpasm has no use for ('@', '.', '$', '-' ...) is
// taken with each of them as '_' (and a leading '_' before a digit); a name
// that several places have (a local label of several files) is taken at the
// second and later places with '_' and the address's six hex digits after
// it; one that even so is refused (too long, a gpasm word, a mnemonic or
// device symbol, the form of the program's own labels) is left out with a
// warning that names it. Where the project names an address (of that kind),
// the project's name wins and the symbol's is left out.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "device/sfr_table.h"
#include "project/project.h"
#include "symbols/symbols.h"

namespace tolvane {

struct ImportedName {
  NameKind kind = NameKind::kCode;
  std::uint32_t address = 0;
  std::string name;      // as the project holds it
  std::string original;  // as the symbol file spells it
  std::string origin;    // "FILE:LINE" or "FILE: byte N"
  friend bool operator==(const ImportedName&, const ImportedName&) = default;
};

struct ImportedNames {
  std::vector<ImportedName> names;  // by kind, then address: one name an address
  // Names left out (one message each); names taken in another form (one
  // message a file, with the first few).
  std::vector<SymbolMessage> messages;
};

// The names of the files' symbols as a project holds them: functions and
// labels as code names (at even addresses), constants in program memory as
// data names, variables as register names (below 0x1000; with `sfr`, not
// at an address the device names). Among several symbols at one address a
// function goes before a label, an exported symbol before a local one, a
// name taken as it is before one changed, then the earlier file and entry.
ImportedNames NamesForProject(const std::vector<SymbolFile>& files, const Project& project,
                              const ReservedNames* reserved = nullptr, const SfrTable* sfr = nullptr);

// The edits that give a project the names (each one Project::Refusal allows
// when made in order on the project NamesForProject was given).
std::vector<ProjectEdit> NameEdits(const ImportedNames& names);

// The start of every function of program memory the files know of, at an
// even address the image holds, ascending, each once: the entries the
// analysis is to follow.
std::vector<std::uint32_t> FunctionStarts(const std::vector<SymbolFile>& files);

// A comment for each address a source line made, "FILE:LINE" and the line's
// text where it is known ("main.c:42: PORTB = 0;"), the file named by the
// last part of its path; each a comment the project allows (CommentRefusal:
// cut to its length, no control characters). The earlier file wins.
std::map<std::uint32_t, std::string> SourceLineComments(const std::vector<SymbolFile>& files);

}  // namespace tolvane
