#pragma once
// Scripts that give the reverse-engineering tools people already use what
// Tolvane knows of an image: every label under the name the source gives it
// (the reader's where the project has one), the routines as functions, and
// the reader's comments and routine headers.
//
//   Ghidra        a Python script for its Script Manager (Jython 2.7 and
//                 Python 3 read it alike): labels in the default (code)
//                 space, functions, end-of-line and plate comments, and the
//                 reader's register names in the space named DATA (the
//                 PIC-18 language's data memory) where the program has one.
//   rizin/radare2 a command script (rizin -i FILE, or ". FILE"): "f NAME @
//                 ADDR" for labels, "af @ ADDR" and "afn NAME @ ADDR" for
//                 routines, "CCu base64:TEXT @ ADDR" for comments. Neither
//                 maps the PIC18's data memory, so register names are left out.
//
// Nothing from the project can leave the place it is written to: names and
// texts stand in the Python script only as string literals, every character
// outside printable ASCII (and every quote and backslash) as an escape; in
// the rizin script a comment is base64 (which both tools decode) and a name
// holds only letters, digits and '_' ('?' written as '_').
#include <string_view>

#include "analysis/analysis.h"
#include "hex/memory_image.h"
#include "names/labels.h"
#include "project/project.h"
#include "text/text_lines.h"

namespace tolvane {

struct ExportInput {
  const Analysis& analysis;
  const Labels& labels;              // Labels::Collect with the same project
  const Project* project = nullptr;  // the reader's comments, headers and register names
  std::string_view imageName;        // named in the script's heading (its characters made safe)
};

TextLines BuildGhidraScript(const ExportInput& input);
TextLines BuildRizinScript(const ExportInput& input);

}  // namespace tolvane
