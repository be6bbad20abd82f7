#include "device/device_catalogue.h"

#include <algorithm>
#include <map>

#include "device/device_family.h"
#include "device/device_name.h"
#include "device/discovery.h"
#include "device/inc_device.h"
#include "device/inc_text.h"
#include "device/pack_edc.h"
#include "device/pack_folder.h"
#include "text/convert.h"

namespace fs = std::filesystem;

namespace tolvane {

namespace {

// What decides between two sources of one device.
struct Rank {
  bool pack = false;
  std::string packName, version;
  std::uint32_t buildDate = 0;  // gputils
  std::size_t order = 0;        // the folder's place among those given
};

bool Wins(const Rank& a, const Rank& b) {
  if (a.pack != b.pack) return a.pack;
  if (a.pack && a.packName == b.packName) {
    if (const int c = CompareVersions(a.version, b.version); c != 0) return c > 0;
  }
  if (!a.pack && a.buildDate != b.buildDate && a.buildDate != 0 && b.buildDate != 0) return a.buildDate > b.buildDate;
  return a.order < b.order;
}

bool HasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

class Builder {
 public:
  explicit Builder(DeviceMessages& messages) : messages_(messages) {}

  void IncFolder(const fs::path& dir, std::size_t order) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
      messages_.push_back({dir, 0, "no such folder of include files", true});
      return;
    }
    for (const std::string& name : FindIncFiles(dir)) IncFile(name, order);
  }

  void Pack(const fs::path& dir, std::size_t order) {
    const auto pack = OpenPackFolder(dir);
    if (!pack) {
      messages_.push_back({dir, 0, "no device pack here (no ini or edc folder in any layout a pack has)", true});
      return;
    }
    for (PackDeviceFiles& files : ListPackDevices(*pack, messages_)) {
      CatalogueEntry e;
      e.name = files.name;
      e.kind = files.ini.empty() ? DeviceSourceKind::kPackEdc : DeviceSourceKind::kPackXc8;
      e.file = files.ini.empty() ? files.edc : files.ini;
      const auto core = files.ini.empty() ? PeekEdcCore(files.edc) : PeekIniCore(files.ini);
      e.core = core.value_or(FamilyCore(e.name));
      e.coreFromFamily = !core;
      e.packName = pack->packName;
      e.version = pack->version;
      e.packFiles = std::move(files);
      Offer(std::move(e), {true, pack->packName, pack->version, 0, order});
    }
  }

  std::vector<CatalogueEntry> Take() {
    std::vector<CatalogueEntry> out;
    out.reserve(best_.size());
    for (auto& [name, entry] : best_) out.push_back(std::move(entry.first));
    return out;
  }

 private:
  void IncFile(const fs::path& file, std::size_t order) {
    const std::string fileName = file.filename().string();
    if (HasControl(fileName)) {
      messages_.push_back({file, 0, "left out: the file's name holds control characters", true});
      return;
    }
    constexpr std::string_view kMarker = "Register Files";
    const std::string head = ReadFileHead(file, 64 * 1024, [&](std::string_view h) { return Contains(h, kMarker); });
    if (!Contains(head, kMarker)) return;  // p18cxxx.inc, p18macro.inc: no device's
    const auto name = DeviceOfIncFileName(fileName);
    if (!name) {
      messages_.push_back({file, 0, "left out: the file's name names no device (p18xxxx.inc)", true});
      return;
    }
    std::uint32_t date = 0;
    for (std::size_t at = 0; at < head.size() && date == 0;) {
      const std::size_t end = std::min(head.find('\n', at), head.size());
      date = IncBuildDate(std::string_view(head).substr(at, end - at));
      at = end + 1;
    }
    CatalogueEntry e;
    e.name = *name;
    e.core = FamilyCore(*name);
    e.coreFromFamily = true;
    e.kind = DeviceSourceKind::kGputils;
    e.file = file;
    e.version = date ? FormatDate(date) : std::string();
    Offer(std::move(e), {false, {}, {}, date, order});
  }

  static std::string Describe(const CatalogueEntry& e) {
    if (e.kind == DeviceSourceKind::kGputils) return "gputils " + e.file.string();
    return e.packName + " " + e.version;
  }

  void Offer(CatalogueEntry entry, Rank rank) {
    auto it = best_.find(entry.name);
    if (it == best_.end()) {
      std::string name = entry.name;
      best_.emplace(std::move(name), std::pair(std::move(entry), std::move(rank)));
      return;
    }
    auto& [held, heldRank] = it->second;
    if (Wins(rank, heldRank)) {
      entry.alsoIn = std::move(held.alsoIn);
      entry.alsoIn.push_back(Describe(held));
      held = std::move(entry);
      heldRank = std::move(rank);
    } else {
      held.alsoIn.push_back(Describe(entry));
    }
  }

  DeviceMessages& messages_;
  std::map<std::string, std::pair<CatalogueEntry, Rank>> best_;
};

}  // namespace

std::string CatalogueEntry::SourceText() const {
  switch (kind) {
    case DeviceSourceKind::kGputils: return "gputils";
    case DeviceSourceKind::kPackXc8: return packName + " " + version + " (XC8 files)";
    case DeviceSourceKind::kPackEdc: return packName + " " + version + " (MPLAB X file)";
  }
  return {};
}

CatalogueSources CatalogueSources::Defaults(const fs::path& home) {
  CatalogueSources s;
  if (const std::string inc = DefaultIncDir(); !inc.empty()) s.incDirs.push_back(inc);
  s.packDirs = FindInstalledPacks(home);
  return s;
}

DeviceCatalogue DeviceCatalogue::Build(const CatalogueSources& sources) {
  DeviceCatalogue c;
  Builder b(c.messages_);
  for (std::size_t i = 0; i < sources.incDirs.size(); ++i) b.IncFolder(sources.incDirs[i], i);
  for (std::size_t i = 0; i < sources.packDirs.size(); ++i) b.Pack(sources.packDirs[i], i);
  c.entries_ = b.Take();
  return c;
}

const CatalogueEntry* DeviceCatalogue::Find(std::string_view name) const {
  const auto canonical = CanonicalDeviceName(name);
  if (!canonical) return nullptr;
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), *canonical,
                                   [](const CatalogueEntry& e, const std::string& n) { return e.name < n; });
  return it != entries_.end() && it->name == *canonical ? &*it : nullptr;
}

Device DeviceCatalogue::Load(const CatalogueEntry& entry, DeviceMessages& messages) const {
  switch (entry.kind) {
    case DeviceSourceKind::kGputils:
      return ReadingFile(entry.file, [&] { return ReadIncDeviceFile(entry.file, messages); });
    case DeviceSourceKind::kPackXc8: return ReadXc8Device(entry.packFiles, messages);
    case DeviceSourceKind::kPackEdc: return ReadEdcDevice(entry.packFiles, messages);
  }
  throw DeviceFileError(entry.file, "no reader for this source");
}

}  // namespace tolvane
