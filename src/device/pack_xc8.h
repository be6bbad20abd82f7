#pragma once
// Readers of a device pack's XC8 files, each into the device model:
//   - the .ini (xc8/pic/dat/ini/18f57q43.ini): "[18F57Q43]", then KEY=VALUE
//     lines: ARCH (the core), BSRBITS, ROMSIZE, COMMON and SFRCOMMON (the
//     access bank), SFRBANKS, the memory regions (EEPROM, CFGMEM, USERIDMEM,
//     DEVIDMEM, REVIDMEM, DIAMEM, DCIMEM), IVTBASE, IVTENABLE, INTSRC, and
//     SFR=name,address,width / SFRFLD=name,address,position,width;
//   - the .cfgdata (xc8/pic/dat/cfgdata/18f57q43.cfgdata): CWORD, CSETTING
//     and CVALUE lines, the configuration words, fields and options;
//   - the pic-as .inc (xc8/pic/include/proc/pic18f57q43.inc): "// Register: X"
//     blocks with "X equ 04CEh" and "X_FIELD_POSN" / "X_FIELD_SIZE" equates.
// All numbers in these files are hexadecimal unless the format says decimal.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "device/device_messages.h"
#include "device/device_model.h"
#include "text/text_lines.h"

namespace tolvane {

// The files of one device in a pack; an empty path: the pack has no such file.
struct PackDeviceFiles {
  std::string name;  // canonical, "18F57Q43"
  std::filesystem::path ini, cfgdata, proc, edc;
  std::string packName, version;
};

// Reads the .ini lines into `device` (whose name must be set): its core,
// memories, access bank, vectors, registers and fields; the device is
// finished (Device::Finish) after. Throws InputError
// when the file has no section for the device, names no known ARCH, or gives
// no register. A line that cannot be read is left out with a message.
void ReadIniLines(const TextLines& lines, const std::filesystem::path& file, Device& device, DeviceMessages& messages);

// The configuration words of a .cfgdata file (those at 0x300000 and up whose
// mask fits a byte; the ID locations it also lists are not configuration).
std::vector<ConfigWord> ReadCfgdataLines(const TextLines& lines, const std::filesystem::path& file,
                                         DeviceMessages& messages);

// A register of a pic-as .inc with its fields.
struct PicAsRegister {
  std::string name;
  std::uint32_t address = 0;
  std::vector<BitField> fields;
  std::size_t line = 0;
};
std::vector<PicAsRegister> ReadPicAsIncLines(const TextLines& lines, const std::filesystem::path& file,
                                             DeviceMessages& messages);

// Takes the .inc's fields for the registers the .ini gives none; a register
// the two files place at different addresses keeps the .ini's address and is
// reported with both places.
void MergePicAsRegisters(Device& device, const std::vector<PicAsRegister>& registers,
                         const std::filesystem::path& incFile, DeviceMessages& messages);

// Reads the device from its XC8 files (the .ini is required). Without a
// .cfgdata the configuration comes from the .PIC when the pack has it, else
// the device has none (a message says so). Throws DeviceFileError.
Device ReadXc8Device(const PackDeviceFiles& files, DeviceMessages& messages);

// The core the .ini's ARCH line names, read no further than that line;
// nothing when the file cannot be read or names none.
std::optional<Core> PeekIniCore(const std::filesystem::path& ini);

}  // namespace tolvane
