#pragma once
// Every device of every source the user has, each once: gputils include
// folders and device packs. Where a device is in several sources, a pack
// wins over gputils (it is newer and says more: the core, the vector table,
// configuration descriptions); of two versions of one pack the newer; of two
// gputils folders the newer include file (its build date), then the folder
// given first. The catalogue reads only what it needs to list a device (a
// file's name and head); Load reads the device itself.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_messages.h"
#include "device/device_model.h"
#include "device/pack_xc8.h"

namespace tolvane {

struct CatalogueSources {
  std::vector<std::filesystem::path> incDirs;   // gputils include folders
  std::vector<std::filesystem::path> packDirs;  // device pack folders (any layout OpenPackFolder reads)

  // What a front end uses when the user names no source: gputils' header
  // folder (when there is one) and the packs MPLAB X and XC8 installed.
  static CatalogueSources Defaults(const std::filesystem::path& home);
};

struct CatalogueEntry {
  std::string name;  // canonical, "18F57Q43"
  Core core = Core::kClassic;
  bool coreFromFamily = false;  // the source names no core: the family's
  DeviceSourceKind kind = DeviceSourceKind::kGputils;
  std::filesystem::path file;     // the include file, the .ini or the .PIC
  std::string packName, version;  // gputils: no pack name, the include file's build date
  PackDeviceFiles packFiles;      // a pack's files for the device
  // The sources that have the device too and lost to this one, for showing:
  // "gputils /usr/share/gputils/header/p18f47q10.inc", "PIC18F-Q_DFP 1.27.449".
  std::vector<std::string> alsoIn;

  // "gputils", "PIC18F-Q_DFP 1.28.451 (XC8 files)", "PIC18F-Q_DFP 1.28.451 (MPLAB X file)".
  std::string SourceText() const;
};

class DeviceCatalogue {
 public:
  static DeviceCatalogue Build(const CatalogueSources& sources);

  const std::vector<CatalogueEntry>& Entries() const { return entries_; }  // by name
  // The device a name in any of its forms names, or null.
  const CatalogueEntry* Find(std::string_view name) const;
  // Files and folders that were left out, and why.
  const DeviceMessages& Messages() const { return messages_; }

  // Reads the device. Throws DeviceFileError (the file and line) when its
  // file cannot be used; what it could read past goes to `messages`.
  Device Load(const CatalogueEntry& entry, DeviceMessages& messages) const;

 private:
  std::vector<CatalogueEntry> entries_;
  DeviceMessages messages_;
};

}  // namespace tolvane
