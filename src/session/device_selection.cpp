#include "session/device_selection.h"

#include "device/discovery.h"

namespace tolvane {

DeviceSelection DeviceSelection::Read(const std::string& folder, const std::string& name) {
  DeviceSelection device;
  device.name_ = name;
  device.folder_ = folder;
  device.chosen_ = !name.empty();
  if (device.chosen_) ProcessIncFile(IncFilePath(folder, name), device.sfr_, device.data_);
  return device;
}

DeviceSelection DeviceSelection::FromLines(const std::string& name, const TextLines& incLines) {
  DeviceSelection device;
  device.name_ = name;
  device.chosen_ = !name.empty();
  if (device.chosen_) ProcessIncLines(incLines, device.sfr_, device.data_);
  return device;
}

}  // namespace tolvane
