#pragma once
// The data EEPROM and program memory of each PIC18 part as gpasm 1.4 sees
// them. gpasm takes a byte at 0xF00000 + n for EEPROM (byte addressed: `de`,
// an odd `org`) only below the part's EEPROM size; above it, and on a part
// without EEPROM, it takes the address for program memory. The table is made
// by scripts/gpasm-eeprom-table, which asks gpasm itself.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvane {

// The part's data EEPROM in bytes (0: none), the part named as its include
// file is ("18F452", "18f452"; case does not matter). Nothing for a part
// gpasm 1.4 does not know.
std::optional<std::uint32_t> GpasmEepromBytes(std::string_view part);

// The part's program memory in bytes as gpasm gives it ("Program Size"; on
// the J parts it stops before the configuration words at the flash's end).
std::optional<std::uint32_t> GpasmProgramBytes(std::string_view part);

}  // namespace tolvane
