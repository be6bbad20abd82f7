#pragma once
// Reads a gputils include file (p18xxxx.inc of gputils 1.4 and 1.5) into the
// device model. The listing keeps its own reader (inc_reader.h), whose rules
// decide its text; this one reads what the file means:
//   - the register list after "Register Files" ("PORTA EQU H'0F80'"),
//   - the bit groups (";----- PORTA Bits ---", "RA0 EQU H'0000'"),
//   - __MAXRAM, the configuration registers ("_CONFIG1H EQU H'300001'"),
//   - the settings the file's comments list (";     OSC = LP   LP oscillator")
//     with the option equates of each register ("_OSC_LP_1H EQU H'F8'"),
//   - the device ID and ID location equates.
// The file names no core, EEPROM address or vector table: those come from the
// device's family (device_family.h) and gpasm's own table (gpasm_eeprom.h).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "device/device_messages.h"
#include "device/device_model.h"
#include "text/text_lines.h"

namespace tolvane {

// Reads the lines of an include file for the device `name` (canonical). A
// line the reader cannot use where it expects a value is left out with a
// message. Throws InputError when the file holds no register list at all.
Device ReadIncDevice(const TextLines& lines, const std::string& name, const std::filesystem::path& file,
                     DeviceMessages& messages);

// Reads the file, naming the device from the file's name (p18f452.inc:
// 18F452). Throws InputError when the file cannot be read, is not 8-bit text,
// its name names no device, or it holds no register list.
Device ReadIncDeviceFile(const std::filesystem::path& file, DeviceMessages& messages);

// The device an include file's name names ("p18f452.inc" -> "18F452"), or
// nothing (another name, or one with characters no device name has).
std::optional<std::string> DeviceOfIncFileName(std::string_view fileName);

}  // namespace tolvane
