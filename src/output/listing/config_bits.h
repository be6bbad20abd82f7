#pragma once
// Explains the bytes of the configuration section from the include file's
// configuration register and option lines.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/inc_reader.h"
#include "text/text_lines.h"

namespace tolvane {

// Explains the configuration byte `value` at `address`: appends the line of
// the configuration register whose include-file line holds the address (six
// hex digits), "CONFIG1H: $22 (00100010)", and the descriptions of the options
// the byte selects. Nothing when no register line holds the address.
void DecodeConfigByte(std::uint32_t address, std::uint8_t value, const DeviceData& dev, TextLines& listing);

}  // namespace tolvane
