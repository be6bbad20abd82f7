#pragma once
// Assembler source for gpasm that assembles back to the image it was made
// from: every byte at its address with its value.
//
// Program memory (below 0x200000) is written as the analysis sees it: code as
// instructions (each where gpasm turns that text back into the same word(s),
// else as `dw` with what it would decode as), data as `dw` words, text as `db`
// strings, erased memory as `fill`; data a reader marked as bytes as `db`,
// and a table of addresses as `dw` of the labels it points at. Vectors (RESET_VECTOR, HIGH_INT, LOW_INT),
// routines (R_), tables (T_) and branch targets (L_) get one label each, with
// the address in six hex digits and their referrers in a comment; literals
// that load a table's address read UPPER/HIGH/LOW of its label, and banked
// operands with a known BSR name their register. Configuration bytes become `__config` (with the
// include file's option descriptions), the device's data EEPROM `de`, ID
// locations and anything else whole words of `db`; that includes the bytes at
// 0xF00000 and above beyond the EEPROM gpasm knows the device to have (all of
// them without a device), since gpasm takes those addresses for program
// memory. Bytes gpasm writes nowhere (from 0x7FFF0000 up) are left out and
// counted in the heading.
//
// Nothing from outside becomes source text unchecked: the file name, the
// include file's comments, the device name and a reader's comments are shown
// with control characters escaped, and only names that are gpasm identifiers
// (or, for the processor, letters and digits) are used as such.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "decoder/instruction.h"
#include "device/inc_reader.h"
#include "device/sfr_table.h"
#include "hex/memory_image.h"
#include "names/labels.h"
#include "project/project.h"
#include "text/text_lines.h"

namespace tolvane {

// The device the source is written for. Without a name the source names no
// processor and defines every symbol it uses, so it assembles for any PIC18
// given on gpasm's command line.
struct SourceDevice {
  std::string name;                  // as listed, e.g. "18F452"; empty: none
  const SfrTable* sfr = nullptr;     // with the device's entries
  const DeviceData* data = nullptr;  // bit names, configuration lines
};

// What the source could not carry.
struct SourceSummary {
  std::uint64_t bytesLeftOut = 0;  // bytes of the image no source text gives back
  std::uint32_t firstLeftOut = 0;  // the address of the first of them
  // Program-memory addresses a reader named where no line of the source starts
  // (inside an instruction, or not in the image): their names are not used.
  std::vector<std::uint32_t> unplacedNames;
};

// What a line of the source gives back, so that a reader can move from the
// line to the image's bytes and to what it refers to. Lines with none (blank
// lines, comments, directives) have no address.
enum class SourceLineKind : std::uint8_t {
  kOther,        // a blank line, a comment, a directive
  kLabel,        // a label (its address is the one it names)
  kInstruction,  // an instruction
  kData,         // dw, db, de or fill
  kConfig,       // __config
};

struct SourceLineRef {
  std::int64_t address = -1;  // the first byte the line gives back; of a label the address it names
  std::uint32_t size = 0;     // the bytes of the image the line gives back, from `address` on
  std::int64_t target = -1;   // what an instruction's operand names: its branch target, or the
                              // table whose address its literal loads; of a line of a table of
                              // addresses, what its first word that names a label names
                              // (AddressTableWords: what each of them names)
  SourceLineKind kind = SourceLineKind::kOther;
  friend bool operator==(const SourceLineRef&, const SourceLineRef&) = default;
};

// A word of a line of a table of addresses: where it stands in the line's text
// and what it names.
struct SourceWordRef {
  std::uint32_t address = 0;       // the word's own
  std::size_t begin = 0, end = 0;  // its characters in the line [begin, end)
  std::int64_t target = -1;        // the address of the label it names; -1: it is a number
  friend bool operator==(const SourceWordRef&, const SourceWordRef&) = default;
};

// The words of the source line `ref` describes, as BuildSource writes them
// with these labels (Labels::Collect with the source's project), when it is a
// line of a table of addresses; none for any other line.
std::vector<SourceWordRef> AddressTableWords(const MemoryImage& image, const Analysis& analysis, const Labels& labels,
                                             const SourceLineRef& ref);

struct SourceOptions {
  DecodeOptions decode;   // extended: the source needs gpasm -y
  std::string fileName;   // the HEX file's name, for the heading
  std::string setReason;  // why this instruction set, for the heading; may be empty
  // A reader's names (of labels and registers, at their definition and every
  // use) and comments (on the line of their address, a header above a label);
  // may be null. Its register names are defined with EQU.
  const Project* project = nullptr;
};

// The lines of the source (no line ends) of an image and its analysis;
// summary, when given, is filled, and refs gets one entry for each line.
TextLines BuildSource(const MemoryImage& image, const Analysis& analysis, const SourceOptions& options,
                      const SourceDevice& device, SourceSummary* summary = nullptr,
                      std::vector<SourceLineRef>* refs = nullptr);

// The same lines handed to `emit` a block at a time, in order, so that a
// large source is never held whole; summary is filled before the first block.
void WriteSource(const MemoryImage& image, const Analysis& analysis, const SourceOptions& options,
                 const SourceDevice& device, const LineBlockSink& emit, SourceSummary* summary = nullptr,
                 std::vector<SourceLineRef>* refs = nullptr);

// A line of a source, written again.
struct SourceLineEdit {
  std::size_t row = 0;
  std::string text;
  friend bool operator==(const SourceLineEdit&, const SourceLineEdit&) = default;
};

// After the reader's code or data name of `address` changed in the options'
// project, and `labels` (Labels::Rename) name the label there anew with the
// labels otherwise the same: the lines of the source that BuildSource made
// before (`refs`, what its lines give back) that carry the name, as
// BuildSource writes them now, by row. They are the label's line, the
// instructions whose operand names the label, and the routine headers that
// name it among their calls; every other line stays as it was.
std::vector<SourceLineEdit> RenamedLabelLines(const MemoryImage& image, const Analysis& analysis,
                                              const SourceOptions& options, const SourceDevice& device,
                                              const Labels& labels, const std::vector<SourceLineRef>& refs,
                                              std::uint32_t address);

// The same from a HEX file's lines, analysed with the options' instruction
// set and the device. Throws InputError as MemoryImage::FromHexLines does.
TextLines BuildSourceFromHex(const TextLines& hexLines, const SourceOptions& options, const SourceDevice& device);

}  // namespace tolvane
