#pragma once
// Reader of an MPLAB X device description (a pack's edc/PIC18F57Q43.PIC, XML)
// into the device model, with pugixml. It reads the instruction set id (the
// core), the interrupt list, the program space (code, ID locations,
// configuration words with their fields and settings, EEPROM, DIA, DCI,
// device and revision ID) and the data space (the SFR sectors with every
// register and field, the access bank). Fields have no positions in the
// file: each takes its width after the one before, an AdjustPoint skips bits.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "device/device_messages.h"
#include "device/device_model.h"
#include "device/pack_xc8.h"

namespace tolvane {

// Reads the XML text of a .PIC file. `name` is the device the file must
// describe (canonical; empty: whichever it names). Throws InputError with the
// line for malformed XML, a file of another device or without registers.
Device ReadEdcText(std::string_view xml, const std::string& name, const std::filesystem::path& file,
                   DeviceMessages& messages);

// Reads the device from the pack's .PIC file (files.edc).
Device ReadEdcDevice(const PackDeviceFiles& files, DeviceMessages& messages);

// The core an instruction set id names: "cpu_pic18f_v6" the v6 core, "egg"
// (the K40 and Q10 parts' id) and "pic18" the classic one; nothing for others.
std::optional<Core> CoreOfInstructionSet(std::string_view id);

// The core the file's InstructionSet element names, read from the head of
// the file only; nothing when it names none or cannot be read.
std::optional<Core> PeekEdcCore(const std::filesystem::path& file);

}  // namespace tolvane
