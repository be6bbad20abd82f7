#pragma once
// Assembler source for gpasm that assembles back to the image it was made
// from: every byte at its address with its value.
//
// Program memory (below 0x200000) is decoded as instructions; a word is
// written as an instruction only where gpasm turns that text back into the
// same word(s), and as `dw` with what it would decode as otherwise. Branch,
// call and jump targets that start an instruction get one label each
// (L_ and the address in six hex digits; RESET_VECTOR, HIGH_INT and LOW_INT at
// 0x0000, 0x0008 and 0x0018). Configuration bytes become `__config` (with the
// include file's option descriptions), data EEPROM `de`, ID locations and
// anything else `db`.
#include <string>
#include <vector>

#include "decoder/instruction.h"
#include "device/inc_reader.h"
#include "device/sfr_table.h"
#include "hex/memory_image.h"

namespace tolvane {

// The device the source is written for. Without a name the source names no
// processor and defines every symbol it uses, so it assembles for any PIC18
// given on gpasm's command line.
struct SourceDevice {
  std::string name;                  // as listed, e.g. "18F452"; empty: none
  const SfrTable* sfr = nullptr;     // with the device's entries
  const DeviceData* data = nullptr;  // bit names, configuration lines
};

struct SourceOptions {
  DecodeOptions decode;   // extended: the source needs gpasm -y
  std::string fileName;   // the HEX file's name, for the heading
  std::string setReason;  // why this instruction set, for the heading; may be empty
};

// The lines of the source (no line ends).
std::vector<std::string> BuildSource(const MemoryImage& image, const SourceOptions& options,
                                     const SourceDevice& device);

// The same from a HEX file's lines. Throws InputError naming the line of a
// record that is not well formed.
std::vector<std::string> BuildSourceFromHex(const TextLines& hexLines,
                                            const SourceOptions& options,
                                            const SourceDevice& device);

}  // namespace tolvane
