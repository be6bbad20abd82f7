#pragma once
// Small parsers for the numbers and lists of device pack files.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "device/device_model.h"

namespace tolvane {

// Hexadecimal digits, with or without a leading 0x, at most 8 of them.
std::optional<std::uint32_t> ParsePackHex(std::string_view text);
// Decimal digits, at most 9 of them.
std::optional<std::uint32_t> ParsePackDecimal(std::string_view text);
// "380000-3803FF" (both ends in the range, hex): the range 0x380000-0x380400.
std::optional<DeviceRange> ParsePackRange(std::string_view text);
// The parts of text between the separators; at most `most` parts, the last
// one taking the rest of the text.
std::vector<std::string_view> SplitPack(std::string_view text, char separator, std::size_t most = SIZE_MAX);

}  // namespace tolvane
