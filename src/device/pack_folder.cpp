#include "device/pack_folder.h"

#include <pugixml.hpp>

#include <algorithm>
#include <map>
#include <system_error>

#include "device/device_name.h"
#include "device/discovery.h"
#include "text/convert.h"

namespace fs = std::filesystem;

namespace tolvane {

namespace {

bool IsFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The entries of a folder, sorted by name; none when it cannot be read.
std::vector<fs::path> Entries(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool HasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The first folder of `candidates` under root that exists, or none.
fs::path FirstFolder(const fs::path& root, std::initializer_list<const char*> candidates) {
  for (const char* c : candidates)
    if (IsFolder(root / c)) return root / c;
  return {};
}

// The newest of the version folders in dir (names starting with a digit or
// "v"), or none.
fs::path NewestVersion(const fs::path& dir) {
  fs::path best;
  for (const fs::path& p : Entries(dir)) {
    const std::string name = p.filename().string();
    if (name.empty() || !IsFolder(p) || !((name[0] >= '0' && name[0] <= '9') || name[0] == 'v')) continue;
    if (best.empty() || CompareVersions(name, best.filename().string()) > 0) best = p;
  }
  return best;
}

// Name and version from the pack's .pdsc: <name> and the first release.
void ReadPdsc(PackFolder& pack) {
  for (const fs::path& p : Entries(pack.root)) {
    if (UpperCase(p.extension().string()) != ".PDSC") continue;
    std::string text;
    try {
      text = ReadDeviceFile(p);
    } catch (const InputError&) {
      return;
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) return;
    const pugi::xml_node package = doc.child("package");
    const std::string name = package.child_value("name");
    const std::string version = package.child("releases").child("release").attribute("version").value();
    if (!name.empty()) pack.packName = name;
    if (!version.empty()) pack.version = version;
    return;
  }
}

// Name and version from the folders: PACK/VERSION, PACK-VERSION, xc8/VERSION/pic.
void NameFromFolders(PackFolder& pack) {
  const std::string leaf = pack.root.filename().string();
  const std::string parent = pack.root.parent_path().filename().string();
  if (leaf == "pic") {
    pack.packName = "xc8";
    pack.version = parent;
  } else if (!leaf.empty() && ((leaf[0] >= '0' && leaf[0] <= '9') || leaf[0] == 'v')) {
    pack.packName = parent;
    pack.version = leaf;
  } else if (const std::size_t dash = leaf.rfind('-'); dash != std::string::npos && dash + 1 < leaf.size()) {
    pack.packName = leaf.substr(0, dash);
    pack.version = leaf.substr(dash + 1);
  } else {
    pack.packName = leaf;
  }
}

}  // namespace

int CompareVersions(std::string_view a, std::string_view b) {
  const auto strip = [](std::string_view v) {
    if (!v.empty() && (v[0] == 'v' || v[0] == 'V')) v.remove_prefix(1);
    return v;
  };
  a = strip(a);
  b = strip(b);
  while (!a.empty() || !b.empty()) {
    const std::size_t da = std::min(a.find('.'), a.size()), db = std::min(b.find('.'), b.size());
    const std::string_view pa = a.substr(0, da), pb = b.substr(0, db);
    const bool na = !pa.empty() && std::all_of(pa.begin(), pa.end(), [](char c) { return c >= '0' && c <= '9'; });
    const bool nb = !pb.empty() && std::all_of(pb.begin(), pb.end(), [](char c) { return c >= '0' && c <= '9'; });
    int c = 0;
    if (na && nb) {
      const std::string_view ta = pa.substr(std::min(pa.find_first_not_of('0'), pa.size() - 1));
      const std::string_view tb = pb.substr(std::min(pb.find_first_not_of('0'), pb.size() - 1));
      c = ta.size() != tb.size() ? (ta.size() < tb.size() ? -1 : 1) : ta.compare(tb);
    } else {
      c = pa.compare(pb);
    }
    if (c != 0) return c < 0 ? -1 : 1;
    a.remove_prefix(std::min(da + 1, a.size()));
    b.remove_prefix(std::min(db + 1, b.size()));
  }
  return 0;
}

namespace {

// `versions`: whether a folder of version folders may stand for its newest
// (one level only: a link from a version folder back up ends there).
std::optional<PackFolder> OpenPack(const fs::path& dir, bool versions) {
  PackFolder pack;
  pack.root = dir;
  pack.ini = FirstFolder(dir, {"xc8/pic/dat/ini", "ini", "dat/ini"});
  pack.cfgdata = FirstFolder(dir, {"xc8/pic/dat/cfgdata", "cfgdata", "dat/cfgdata"});
  pack.proc = FirstFolder(dir, {"xc8/pic/include/proc", "proc", "include/proc"});
  pack.edc = FirstFolder(dir, {"edc"});
  if (pack.ini.empty() && pack.edc.empty()) {
    const fs::path newest = versions ? NewestVersion(dir) : fs::path();
    if (newest.empty()) return std::nullopt;
    return OpenPack(newest, false);
  }
  NameFromFolders(pack);
  ReadPdsc(pack);
  return pack;
}

}  // namespace

std::optional<PackFolder> OpenPackFolder(const fs::path& dir) { return OpenPack(dir, true); }

std::vector<PackDeviceFiles> ListPackDevices(const PackFolder& pack, DeviceMessages& messages) {
  std::map<std::string, PackDeviceFiles> devices;
  const auto scan = [&](const fs::path& dir, std::string_view extension, fs::path PackDeviceFiles::*slot) {
    if (dir.empty()) return;
    for (const fs::path& p : Entries(dir)) {
      if (UpperCase(p.extension().string()) != UpperCase(extension)) continue;
      const std::string stem = p.stem().string();
      if (HasControl(stem)) {
        messages.push_back({p, 0, "left out: the file's name holds control characters", true});
        continue;
      }
      const auto name = CanonicalDeviceName(stem);
      if (!name) continue;  // a part of another family, or no part
      std::error_code ec;
      if (!fs::is_regular_file(p, ec)) continue;
      PackDeviceFiles& files = devices[*name];
      files.name = *name;
      files.*slot = p;
    }
  };
  scan(pack.ini, ".ini", &PackDeviceFiles::ini);
  scan(pack.edc, ".pic", &PackDeviceFiles::edc);
  scan(pack.cfgdata, ".cfgdata", &PackDeviceFiles::cfgdata);
  scan(pack.proc, ".inc", &PackDeviceFiles::proc);
  std::vector<PackDeviceFiles> out;
  for (auto& [name, files] : devices) {
    if (files.ini.empty() && files.edc.empty()) continue;  // an include file or configuration data alone
    files.packName = pack.packName;
    files.version = pack.version;
    out.push_back(std::move(files));
  }
  return out;
}

std::vector<fs::path> FindInstalledPacks(const fs::path& home, const fs::path& opt) {
  // pack name -> its newest version folder
  std::map<std::string, fs::path> newest;
  const auto offer = [&](const std::string& name, const fs::path& version) {
    auto [it, fresh] = newest.emplace(name, version);
    if (!fresh && CompareVersions(version.filename().string(), it->second.filename().string()) > 0)
      it->second = version;
  };
  const auto packsIn = [&](const fs::path& vendor) {
    for (const fs::path& pack : Entries(vendor))
      if (const fs::path v = NewestVersion(pack); !v.empty()) offer(pack.filename().string(), v);
  };
  if (!home.empty()) packsIn(home / ".mchp_packs" / "Microchip");
  for (const fs::path& mplabx : Entries(opt / "mplabx")) packsIn(mplabx / "packs" / "Microchip");
  fs::path xc8;
  for (const fs::path& v : Entries(opt / "xc8"))
    if (IsFolder(v / "pic") && (xc8.empty() || CompareVersions(v.filename().string(), xc8.filename().string()) > 0))
      xc8 = v;
  std::vector<fs::path> out;
  for (const auto& [name, path] : newest) out.push_back(path);
  if (!xc8.empty()) out.push_back(xc8 / "pic");
  return out;
}

}  // namespace tolvane
