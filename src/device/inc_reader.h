#pragma once
// Reader of a device's assembler include file (p18xxxx.inc).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "device/sfr_table.h"
#include "text/text_lines.h"

namespace tolvane {

// What an include file tells about a device besides its SFR addresses.
struct DeviceData {
  std::vector<std::string> bitNames;         // header items, "7 RBPU" bit items, empty items
  std::vector<std::string> configRegisters;  // cleaned "_CONFIG1H EQU H'300001'" lines
  std::vector<std::string> configOptions;    // option lines of every configuration register
  // The file offers the XINST setting (an _XINST_ON_ option or a comment
  // "XINST = ON"): the device has the extended instruction set. gpasm -y
  // accepts extended instructions for exactly the parts whose gputils
  // include files do so.
  bool offersXinst = false;

  void Clear() {
    bitNames.clear();
    configRegisters.clear();
    configOptions.clear();
    offersXinst = false;
  }
};

// Every TAB becomes a blank and every run of blanks a single blank; the ends are
// not trimmed.
std::string Clean(std::string_view s);

// Reads the lines of an include file in its five phases, adding device entries
// to `sfr` and filling `dev` (offersXinst from every line). The caller empties
// dev.bitNames first. The end of the lines ends any phase cleanly.
void ProcessIncLines(const TextLines& lines, SfrTable& sfr, DeviceData& dev);

// Reads the file and runs ProcessIncLines. Throws InputError when the file
// cannot be read, is not 8-bit text (UTF-16, NUL bytes) or gives no register
// address at all.
void ProcessIncFile(const std::filesystem::path& file, SfrTable& sfr, DeviceData& dev);

}  // namespace tolvane
