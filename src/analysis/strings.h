#pragma once
// Strings in an image: runs of ASCII text, of UTF-16LE text, and USB string
// descriptors (a length byte, the type 0x03, then UTF-16LE text, as a USB
// device's firmware keeps its manufacturer and product names), in the words
// no flow made code and in the data EEPROM; each with the code that reads it
// (the table reads that point into it and the MOVLW that load such an
// address, as the analysis found them).
//
// A pass over the analysis's result, not a step of the flow: what is a
// string decides nothing the flow or the printers do.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "hex/memory_image.h"

namespace tolvane {

enum class StringKind : std::uint8_t { kAscii, kUtf16le, kUsbDescriptor };
// "ascii", "utf16le", "usb descriptor".
const char* StringKindName(StringKind kind);

struct FoundString {
  std::uint32_t address = 0;  // its first byte; of a descriptor, its length byte
  // Its bytes: the characters, the NUL (a byte, or a UTF-16 unit) right
  // after them where there is one, and a descriptor's two header bytes.
  std::uint32_t size = 0;
  StringKind kind = StringKind::kAscii;
  std::string text;                  // in UTF-8, without the NUL
  std::vector<std::uint32_t> reads;  // TBLRD instructions, ascending
  std::vector<std::uint32_t> loads;  // MOVLW instructions, ascending
};

// How long a run must be to count as a string: shorter runs of such bytes
// are common in tables of numbers.
struct StringOptions {
  std::size_t minAscii = 5;       // characters
  std::size_t minUtf16 = 4;       // characters, without a descriptor's header
  std::size_t minDescriptor = 1;  // characters: the header alone is strong evidence
};

// The characters a string may hold. ASCII: 0x20-0x7E, TAB, LF and CR.
// UTF-16LE: U+0020-U+007E and U+00A0-U+00FE. Descriptors: those, U+00FF
// and the typographic marks of U+2010-U+2026 and U+2122 (a descriptor of
// language IDs, 04 03 09 04, so holds no string).
//
// Text without a descriptor's header must look like text: an ASCII letter
// among its characters, not one character over and over, not eight or more
// in rising order (a table of values), and (ASCII) not one byte in every
// high byte of six or more (a run of one instruction's words, such as
// CLRF 0x71, CLRF 0x72 ..., reads "qjrj...").
//
// By address; a byte belongs to one string at most (descriptors found
// first, then UTF-16LE text, then ASCII).
std::vector<FoundString> FindStrings(const MemoryImage& image, const Analysis& analysis,
                                     const StringOptions& options = {});

}  // namespace tolvane
