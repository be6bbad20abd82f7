#pragma once
// Device pack folders: where a pack keeps its files, which devices it has,
// and the packs MPLAB X and XC8 installed on this machine.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_messages.h"
#include "device/pack_xc8.h"

namespace tolvane {

struct PackFolder {
  std::filesystem::path root;
  std::filesystem::path ini, cfgdata, proc, edc;  // the folders the pack has; empty: none
  std::string packName, version;
};

// The pack in `dir`, in any of its layouts: a version folder as MPLAB X
// installs it (xc8/pic/dat/ini, xc8/pic/dat/cfgdata, xc8/pic/include/proc,
// edc), one with those folders directly under it (ini, cfgdata, proc, edc),
// or XC8's own pic folder (dat/ini, dat/cfgdata, include/proc). A folder of
// version folders (PIC18F-Q_DFP holding 1.27.449 and 1.28.451) stands for its
// newest version. The name and version come from the pack's .pdsc, else from
// the folders' names. Nothing when dir has none of these layouts.
std::optional<PackFolder> OpenPackFolder(const std::filesystem::path& dir);

// The PIC18 devices of a pack, by name, each with the files the pack has for
// it: every one with a .ini or a .PIC. A file whose name holds control
// characters is left out with a message; files of other parts (PIC16...)
// are passed over.
std::vector<PackDeviceFiles> ListPackDevices(const PackFolder& pack, DeviceMessages& messages);

// The packs MPLAB X and XC8 put on this machine: under home/.mchp_packs/
// Microchip/PACK/VERSION, opt/mplabx/*/packs/Microchip/PACK/VERSION and
// opt/xc8/*/pic (XC8's own device files), the newest version of each pack.
std::vector<std::filesystem::path> FindInstalledPacks(const std::filesystem::path& home,
                                                      const std::filesystem::path& opt = "/opt/microchip");

// Orders version texts: "1.28.451" after "1.9.3", "v2.45" after "v2.4";
// numbers as numbers, anything else as text. Negative, 0 or positive.
int CompareVersions(std::string_view a, std::string_view b);

}  // namespace tolvane
