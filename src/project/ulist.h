#pragma once
// gpdasm's label files (gpdasm -k FILE, by custom FILE.ulist): a reader's
// names moved between the two tools.
//
//   ; a comment
//   [CODE]                     program memory, byte addresses
//   main = 0x000040            a name
//   <CDATA>{                   data in program memory
//   message = 0x000200:0x00020F   a name over bytes, the last included
//   }
//   [DATA]                     registers
//   counter = 0x020
//
// gpdasm also reads expressions of earlier names and an [EEDATA] section;
// the import takes numbers only (decimal or 0x hex) and passes over [EEDATA],
// which a project has no names for.
//
// What gpdasm 1.4 reads back (its scanner and label set, tried by hand):
// a name is [A-Za-z_][A-Za-z0-9_]*; any other character is echoed to its
// output and splits the name, so that "a?b = 0x10" is a syntax error after
// which every later name is lost without a failing status. A name twice in
// a section, two names at one address, a name inside another's range, a
// range that starts on an odd address or ends on an even one, and an address
// beyond the part's memory each end gpdasm with an error.
#include <string>
#include <vector>

#include "project/project.h"
#include "text/text_lines.h"

namespace tolvane {

// The project's names as a label file gpdasm reads back whole: code names,
// data names (over their marked range where one starts at the name) and
// register names. A name with '?' is written with '_' in its place; one
// whose written form another name has already is left out. With an image,
// names of program memory where the image holds nothing are left out (gpdasm
// shows none there, and refuses one beyond the part's memory), and so is a
// range the image does not hold to its end. A range that holds another name
// is left off its data name. Each change is told in `warnings`, naming the name.
TextLines FormatUlist(const Project& project, const MemoryImage* image = nullptr,
                      std::vector<std::string>* warnings = nullptr);

// Adds the label file's names (and the data ranges of <CDATA> ranges, marked
// as words) to the project. Throws InputError with the line for anything it
// cannot take; the project is then left as it was.
void ImportUlist(Project& project, const TextLines& lines, const ReservedNames* reserved = nullptr);

}  // namespace tolvane
