#pragma once
// The address space an image fills, told from its word list: which byte ranges
// hold program code, data listed as dumps (above the first 64 KB), long runs of
// erased words (FFFF), configuration bytes, ID locations and EEPROM data. What
// lies between two ranges was not loaded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hex/hex_records.h"

namespace tolvane {

enum class MemoryKind : std::uint8_t { Code, Data, Erased, Config, Id, Eeprom };

struct MemoryRange {
  std::uint32_t start = 0;  // first byte address
  std::uint32_t end = 0;    // one past the last byte
  MemoryKind kind = MemoryKind::Code;
  std::size_t item = 0;     // word-list index of the range's first word
  bool operator==(const MemoryRange&) const = default;
};

// The ID locations, the configuration bytes and the EEPROM data of a PIC18
// image lie at these addresses; program memory lies below the first.
inline constexpr std::uint32_t kIdAddress = 0x200000;
inline constexpr std::uint32_t kConfigAddress = 0x300000;
inline constexpr std::uint32_t kEepromAddress = 0xF00000;

struct MemoryMap {
  std::vector<MemoryRange> ranges;  // in word-list order, which is address order in a usual image
  // The range holding `address`, or nullptr.
  const MemoryRange* At(std::uint32_t address) const;
  // The word-list index of the word (or odd byte) at `address`, which lies in
  // a range of this map built from `slWords`; the range's first item when the
  // address is in none.
  std::size_t ItemAt(const WordList& slWords, std::uint32_t address) const;
};

// At least this many FFFF words in a row count as an erased run.
inline constexpr std::size_t kErasedRunWords = 16;

MemoryMap BuildMemoryMap(const WordList& slWords);

// The byte address of every word-list item, told as BuildMemoryMap tells it:
// of a word its first byte, of a record's odd last byte that byte; -1 for
// labels, markers and "@" items, and for words that no label item placed.
std::vector<std::int64_t> ItemAddresses(const WordList& slWords);

const char* KindName(MemoryKind kind);

}  // namespace tolvane
