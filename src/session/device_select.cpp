// Choosing the device whose include file names the SFRs, bits and configuration
// options of the listing.
#include "device/discovery.h"
#include "device/inc_reader.h"
#include "session/disassembler.h"

namespace tolvane {

bool Disassembler::ResetDevice(const std::string& incPath, const std::string& deviceName) {
  deviceName_ = deviceName;
  includeFolder_ = incPath;
  // Names of an earlier device must never show up in this listing.
  sfr_.ClearDeviceEntries();
  // Nor its bit names or configuration lists: an include file that ends early
  // leaves them empty, not as the earlier device had them.
  deviceData_.Clear();
  deviceSelected_ = !deviceName.empty();
  return deviceSelected_;
}

void Disassembler::SelectDevice(const std::string& incPath, const std::string& deviceName) {
  // A read that fails leaves the stores as far as it got; deviceSelected_ stays set.
  if (ResetDevice(incPath, deviceName)) ProcessIncFile(IncFilePath(incPath, deviceName), sfr_, deviceData_);
}

void Disassembler::SelectDeviceFromLines(const std::string& deviceName, const TextLines& incLines) {
  if (ResetDevice(std::string(), deviceName)) ProcessIncLines(incLines, sfr_, deviceData_);
}

}  // namespace tolvane
