#pragma once
// SFR and bit names.
//
// The SFR table holds built-in items ("80  PORTA": two hex digits, two blanks,
// the name) and device entries read from an include file ("F80 PORTA": three hex
// digits, one blank, the name), all in the order of CompareText.
#include <string>
#include <string_view>
#include <vector>

#include "convert/sorted_list.h"

namespace tolvane {

class SfrTable {
 public:
  SfrTable();  // starts with the 143 built-in items

  // Adds a device entry ("F80 PORTA").
  void AddDeviceEntry(std::string item);
  // Removes all device entries, keeping the built-in items.
  void ClearDeviceEntries();
  std::size_t DeviceEntryCount() const { return deviceEntries_; }

  // The table's items in order (lbSFR).
  const std::vector<std::string>& Items() const { return items_.Items(); }

  // The register name for a two-digit (access bank) or three-digit address, or
  // the argument itself when no name is known. The second pass over device
  // entries ("F" + a two-digit address) runs only when deviceSelected is set.
  std::string LookupSfrName(std::string_view addr, bool deviceSelected) const;

 private:
  SortedTextList items_;
  std::size_t deviceEntries_ = 0;
};

// The name of bit `bit` ("0".."7") of register `reg` from the include file's bit
// list, or `bit` itself when none is found.
std::string LookupBitName(const std::vector<std::string>& slBitNames,
                          std::string_view reg, std::string_view bit);

}  // namespace tolvane
