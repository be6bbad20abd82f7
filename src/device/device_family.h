#pragma once
// What a PIC18 device's name tells about it, for sources whose data does not
// say (gputils include files name no core, no EEPROM address and no access
// bank layout). The family is the letter and digits after the part number:
// "Q43" of 18F57Q43, "K40" of 18F47K40, "" of 18F452.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/device_model.h"

namespace tolvane {

// The family of a canonical device name ("18F57Q43" -> "Q43"), "" for none.
std::string DeviceFamily(std::string_view canonicalName);

// The core of the family: v6 for K42, K83, Q20, Q24, Q35, Q40, Q41, Q43, Q71,
// Q83 and Q84; classic for every other (K40 and Q10 included).
Core FamilyCore(std::string_view canonicalName);

// Where the data EEPROM starts: 0x310000 on K40, K42, K83 and Q10, 0x380000
// on the v6 Q parts, 0xF00000 (gpasm's place for it) on the classic parts.
std::uint32_t FamilyEepromBase(std::string_view canonicalName);

// The data EEPROM in bytes of the K40 and Q10 parts, which gputils 1.5 adds
// and gpasm 1.4 does not know (from their data sheets: 256 bytes on the 16
// and 32 KB parts but the 18F65K40, 1024 on the others); nothing for other
// parts.
std::optional<std::uint32_t> FamilyEepromBytes(std::string_view canonicalName);

// The usual data memory layout of a core: on the classic core 12-bit
// addresses, a 4-bit BSR and the access bank split at accessSplit (0x60 or
// 0x80); on the v6 core 14-bit addresses, a 6-bit BSR and the access bank of
// the Q parts (0x500-0x55F, 0x460-0x4FF).
DataMemory CoreDataMemory(Core core, unsigned accessSplit);

// The data memory layout of the family's core: 12-bit addresses, a 4-bit
// BSR and the access bank split at 0x60 or 0x80 (accessSplit) on the classic
// core; on the v6 core 14-bit addresses, a 6-bit BSR and the access bank of
// the K42 (0x00-0x5F, 0x3F60-0x3FFF) or the Q parts (0x500-0x55F, 0x460-0x4FF).
DataMemory FamilyDataMemory(std::string_view canonicalName, unsigned accessSplit);

}  // namespace tolvane
