#pragma once
// The analysis of an image as one JSON document, for other tools and scripts;
// data/tolvane-analysis.schema.json describes it. Addresses, words and values
// are JSON numbers; names and kinds are the words the source uses ("routine",
// "table entry", "read-modify-write"). Labels and register names are the
// source's own (Labels, RegisterNames). A reader's comment stands on the
// instruction at its address, a header on the label (and routine) there; the
// other comments and headers are listed by address with the region they are in.
//
// An instruction's operands are structured, not text: {"f": 37, "d": "F",
// "a": "banked"}, {"k": 65}, {"mode": "*+"} ..., and beside them what the
// analysis knows of it: the target of a branch, call or jump, BSR before it,
// the register its file operand reaches at its full address, and the table
// whose address a MOVLW loads.
//
// The document is written as it is made: every element of a top-level array
// is a line of its own, and the lines go out a block at a time, so a large
// image's document is never held whole.
#include <string>

#include "analysis/analysis.h"
#include "decoder/instruction.h"
#include "device/sfr_table.h"
#include "hex/memory_image.h"
#include "project/project.h"
#include "text/text_lines.h"

namespace tolvane {

struct JsonOptions {
  DecodeOptions decode;              // the instruction set the analysis used
  std::string fileName;              // the HEX file's name; may be empty
  std::string setReason;             // why this instruction set; may be empty
  std::string deviceName;            // as listed, e.g. "18F452"; empty: none
  const SfrTable* sfr = nullptr;     // the device's table (with deviceName); null: built-in names
  const Project* project = nullptr;  // a reader's names of labels and registers; may be null
};

// The document's lines (no line ends), handed to `emit` a block at a time.
void WriteJson(const MemoryImage& image, const Analysis& analysis, const JsonOptions& options,
               const LineBlockSink& emit);
// The same, all lines at once.
TextLines BuildJson(const MemoryImage& image, const Analysis& analysis, const JsonOptions& options);

}  // namespace tolvane
