#pragma once
// The device a session lists with: its name, the folder its include file came
// from, and what that file says (SFR, bit and configuration names). Empty
// means no device: the built-in SFR names, no configuration explained.
#include <string>

#include "device/inc_reader.h"
#include "device/sfr_table.h"
#include "text/text_lines.h"

namespace tolvane {

class DeviceSelection {
 public:
  DeviceSelection() = default;
  // Reads folder + "P" + name + ".inc" (found without regard to case); an
  // empty name is no device. Throws InputError when the file cannot be read.
  static DeviceSelection Read(const std::string& folder, const std::string& name);
  // The same for an include file whose lines are at hand (nothing is read
  // from disk, so nothing throws).
  static DeviceSelection FromLines(const std::string& name, const TextLines& incLines);

  bool chosen() const { return chosen_; }
  const std::string& name() const { return name_; }      // e.g. "18F452"; empty: none
  const std::string& folder() const { return folder_; }  // with trailing separator; empty: none
  const DeviceData& data() const { return data_; }       // bit names, configuration lists
  const SfrTable& sfr() const { return sfr_; }
  // The device's data, or null without a device.
  const DeviceData* dataIfChosen() const { return chosen_ ? &data_ : nullptr; }

 private:
  std::string name_;
  std::string folder_;
  bool chosen_ = false;
  DeviceData data_;
  SfrTable sfr_;
};

}  // namespace tolvane
