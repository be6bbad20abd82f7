#pragma once
// The names the program gives registers by their twelve-bit address, the same
// in every output that names them (the gpasm source, JSON): with a device, its
// include file's (where it gives one address several names, the one the
// built-in table knows as well); without one, the built-in table's names of
// the SFRs at F80-FFF. Only names that are gpasm identifiers are used.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "device/sfr_table.h"

namespace tolvane {

// Whether a text is a gpasm identifier: a letter or '_', then letters, digits and '_'.
bool IsIdentifier(std::string_view s);

class RegisterNames {
 public:
  // device: the table with the device's entries read into it; null for none.
  explicit RegisterNames(const SfrTable* device);

  bool HasDevice() const { return device_; }
  // The name of the register at a twelve-bit address; null when it has none.
  const std::string* Find(std::uint16_t address) const {
    const auto it = byAddress_.find(address);
    return it == byAddress_.end() ? nullptr : &it->second;
  }
  // Whether the device names a register so (at any address).
  bool IsDeviceRegister(const std::string& name) const { return deviceNames_.count(name) > 0; }

 private:
  bool device_;
  std::unordered_map<std::uint16_t, std::string> byAddress_;
  std::set<std::string> deviceNames_;
};

}  // namespace tolvane
