#pragma once
// Where a PIC18's memories lie in the address space of its HEX image.
#include <cstdint>

namespace tolvane {

// Program memory: a 21-bit program counter reaches 0x1FFFFF.
inline constexpr std::uint32_t kProgramMemoryEnd = 0x200000;
inline constexpr std::uint32_t kIdAddress = 0x200000, kIdEnd = 0x300000;
inline constexpr std::uint32_t kConfigAddress = 0x300000, kConfigEnd = 0x400000;
inline constexpr std::uint32_t kEepromAddress = 0xF00000, kEepromEnd = 0x1000000;

enum class AddressArea : std::uint8_t { kProgram, kId, kConfig, kEeprom, kOther };

constexpr AddressArea AreaOf(std::uint32_t address) {
  if (address < kProgramMemoryEnd) return AddressArea::kProgram;
  if (address < kIdEnd) return AddressArea::kId;
  if (address < kConfigEnd) return AddressArea::kConfig;
  if (address >= kEepromAddress && address < kEepromEnd) return AddressArea::kEeprom;
  return AddressArea::kOther;
}

}  // namespace tolvane
