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
#include <string>

#include "project/project.h"
#include "text/text_lines.h"

namespace tolvane {

// The project's names as a label file: code names, data names (over their
// marked range where one starts at the name) and register names.
TextLines FormatUlist(const Project& project);

// Adds the label file's names (and the data ranges of <CDATA> ranges, marked
// as words) to the project. Throws InputError with the line for anything it
// cannot take; the project is then left as it was.
void ImportUlist(Project& project, const TextLines& lines, const ReservedNames* reserved = nullptr);

}  // namespace tolvane
