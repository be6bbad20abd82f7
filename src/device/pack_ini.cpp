// Reader of an XC8 .ini device file (see pack_xc8.h for its keys).
#include <algorithm>
#include <array>
#include <functional>

#include "device/device_family.h"
#include "device/device_name.h"
#include "device/discovery.h"
#include "device/pack_text.h"
#include "device/pack_xc8.h"
#include "text/convert.h"
#include "text/errors.h"

namespace tolvane {

namespace {

// A field waiting for its register: SFRFLD lines name an address, and the
// register of that address may come later in the file.
struct PendingField {
  std::uint32_t address;
  BitField field;
  std::size_t line;
};

std::optional<Core> CoreOfArch(std::string_view arch) {
  const std::string upper = UpperCase(TrimView(arch));
  if (upper == "PIC18") return Core::kClassic;
  if (upper == "PIC18XV") return Core::kV6;
  return std::nullopt;
}

class IniReader {
 public:
  IniReader(const std::filesystem::path& file, Device& device, DeviceMessages& messages)
      : file_(file), d_(device), messages_(messages) {}

  void Read(const TextLines& lines) {
    std::vector<std::string> others;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      line_ = i + 1;
      const std::string_view text = TrimView(lines[i]);
      if (text.empty() || text.front() == '#' || text.front() == ';') continue;
      if (text.front() == '[') {
        Section(text, others);
        continue;
      }
      if (!inSection_) continue;
      const std::size_t eq = text.find('=');
      if (eq == std::string_view::npos) {
        Warn("not a KEY=VALUE line");
        continue;
      }
      Key(UpperCase(TrimView(text.substr(0, eq))), TrimView(text.substr(eq + 1)));
    }
    line_ = 0;
    Finish(others);
  }

 private:
  void Warn(std::string text) { messages_.push_back({file_, line_, std::move(text), false}); }
  void Bad(std::string_view key) { Warn("a " + std::string(key) + " line this reader cannot read"); }

  void Section(std::string_view text, std::vector<std::string>& others) {
    const std::size_t close = text.find(']');
    const std::string_view inner = text.substr(1, close == std::string_view::npos ? text.size() - 1 : close - 1);
    const auto name = CanonicalDeviceName(TrimView(inner));
    inSection_ = name && *name == d_.name;
    if (inSection_)
      found_ = true;
    else
      others.push_back(EscapeControls(inner));
  }

  void Key(const std::string& key, std::string_view value) {
    using Handler = void (IniReader::*)(std::string_view);
    static const std::array<std::pair<std::string_view, Handler>, 10> kHandlers = {{
        {"ARCH", &IniReader::Arch},
        {"BSRBITS", &IniReader::BsrBits},
        {"ROMSIZE", &IniReader::RomSize},
        {"COMMON", &IniReader::Common},
        {"SFRCOMMON", &IniReader::SfrCommon},
        {"SFRBANKS", &IniReader::SfrBanks},
        {"IVTBASE", &IniReader::IvtBase},
        {"IVTENABLE", &IniReader::IvtEnable},
        {"INTSRC", &IniReader::IntSrc},
        {"SFR", &IniReader::Sfr},
    }};
    if (key == "SFRFLD") return SfrFld(value);
    for (const auto& [name, handler] : kHandlers)
      if (key == name) return (this->*handler)(value);
    if (auto* region = Region(key)) {
      const auto range = ParsePackRange(value);
      if (!range) return Bad(key);
      *region = range;
    }
  }

  std::optional<DeviceRange>* Region(const std::string& key) {
    MemoryRegions& m = d_.memory;
    if (key == "EEPROM") return &m.eeprom;
    if (key == "CFGMEM") return &m.config;
    if (key == "USERIDMEM") return &m.userIds;
    if (key == "DEVIDMEM") return &m.deviceId;
    if (key == "REVIDMEM") return &m.revisionId;
    if (key == "DIAMEM") return &m.dia;
    if (key == "DCIMEM") return &m.dci;
    return nullptr;
  }

  void Arch(std::string_view value) {
    core_ = CoreOfArch(value);
    arch_ = value;
    archLine_ = line_;
  }

  void BsrBits(std::string_view value) {
    const auto bits = ParsePackHex(value);
    if (!bits || *bits < 4 || *bits > 6) return Bad("BSRBITS");
    bsrBits_ = static_cast<std::uint8_t>(*bits);
  }

  void RomSize(std::string_view value) {
    const auto size = ParsePackHex(value);
    if (!size || *size > 0x200000) return Bad("ROMSIZE");
    d_.memory.programBytes = *size;
  }

  void Common(std::string_view value) { AccessPart(value, accessRam_, "COMMON"); }
  void SfrCommon(std::string_view value) { AccessPart(value, accessSfr_, "SFRCOMMON"); }
  void AccessPart(std::string_view value, std::optional<DeviceRange>& part, std::string_view key) {
    const auto range = ParsePackRange(value);
    if (!range || range->size() > 0x100 || range->end > 0x4000) return Bad(key);
    part = range;
  }

  void SfrBanks(std::string_view value) {
    for (const std::string_view part : SplitPack(value, ',')) {
      const auto range = ParsePackRange(part);
      if (!range || range->end > 0x4000) return Bad("SFRBANKS");
      auto& regions = d_.data.sfrRegions;
      if (!regions.empty() && regions.back().end == range->begin)
        regions.back().end = range->end;
      else
        regions.push_back(*range);
    }
  }

  void IvtBase(std::string_view value) {
    // IVTBASEL's address and reset value, then IVTBASEH's and IVTBASEU's.
    const auto parts = SplitPack(value, ',');
    std::array<std::uint32_t, 6> v{};
    for (std::size_t i = 0; i < v.size(); ++i) {
      const auto n = i < parts.size() ? ParsePackHex(parts[i]) : std::nullopt;
      if (parts.size() != 6 || !n || *n > (i % 2 == 0 ? 0x3FFFu : 0xFFu)) return Bad("IVTBASE");
      v[i] = *n;
    }
    d_.vectors.ivtBaseRegister = v[0];
    d_.vectors.ivtBaseDefault = v[1] | v[3] << 8 | v[5] << 16;
  }

  void IvtEnable(std::string_view value) {
    const auto parts = SplitPack(value, ',');
    if (parts.empty() || TrimView(parts[0]).empty()) return Bad("IVTENABLE");
    d_.vectors.hasVectorTable = true;
    ivtSwitch_ = Trim(parts[0]);
  }

  void IntSrc(std::string_view value) {
    // NAME,IRQ[,Description*with*stars*for*blanks]
    const auto parts = SplitPack(value, ',', 3);
    if (parts.size() < 2) return Bad("INTSRC");
    const auto irq = ParsePackDecimal(parts[1]);
    if (!irq || TrimView(parts[0]).empty()) return Bad("INTSRC");
    std::string description(parts.size() == 3 ? parts[2] : std::string_view());
    std::replace(description.begin(), description.end(), '*', ' ');
    d_.vectors.interrupts.push_back({*irq, Trim(parts[0]), std::move(description)});
  }

  void Sfr(std::string_view value) {
    const auto parts = SplitPack(value, ',');
    if (parts.size() != 3) return Bad("SFR");
    const auto address = ParsePackHex(parts[1]);
    const std::uint32_t width = ParsePackDecimal(parts[2]).value_or(0);
    if (!address || *address > 0x3FFF || width == 0 || width > 32 || width % 8 != 0 || TrimView(parts[0]).empty())
      return Bad("SFR");
    d_.sfrs.push_back({*address, Trim(parts[0]), static_cast<std::uint8_t>(width), {}});
  }

  void SfrFld(std::string_view value) {
    const auto parts = SplitPack(value, ',');
    if (parts.size() != 4) return Bad("SFRFLD");
    const auto address = ParsePackHex(parts[1]);
    const std::uint32_t position = ParsePackDecimal(parts[2]).value_or(32);
    const std::uint32_t width = ParsePackDecimal(parts[3]).value_or(0);
    if (!address || width == 0 || position + width > 32 || TrimView(parts[0]).empty()) return Bad("SFRFLD");
    fields_.push_back(
        {*address, {Trim(parts[0]), static_cast<std::uint8_t>(position), static_cast<std::uint8_t>(width)}, line_});
  }

  void AttachFields();
  void Finish(const std::vector<std::string>& others);

  const std::filesystem::path& file_;
  Device& d_;
  DeviceMessages& messages_;
  std::size_t line_ = 0;
  bool inSection_ = false, found_ = false;
  std::optional<Core> core_;
  std::string arch_;
  std::size_t archLine_ = 0;
  std::optional<DeviceRange> accessRam_, accessSfr_;
  std::optional<std::uint8_t> bsrBits_;
  std::string ivtSwitch_;
  std::vector<PendingField> fields_;
};

// A field within a byte belongs to the byte's register; a wider one to the
// register at its address that is wide enough to hold it.
void IniReader::AttachFields() {
  std::stable_sort(d_.sfrs.begin(), d_.sfrs.end(),
                   [](const tolvane::Sfr& a, const tolvane::Sfr& b) { return a.address < b.address; });
  const auto less = [](const tolvane::Sfr& s, std::uint32_t a) { return s.address < a; };
  for (PendingField& p : fields_) {
    const unsigned top = p.field.position + p.field.width;
    auto it = std::lower_bound(d_.sfrs.begin(), d_.sfrs.end(), p.address, less);
    tolvane::Sfr* owner = nullptr;
    for (; it != d_.sfrs.end() && it->address == p.address && owner == nullptr; ++it)
      if (top <= 8 ? it->width == 8 : it->width >= top) owner = &*it;
    if (owner == nullptr) {
      line_ = p.line;
      Warn("field " + p.field.name + " of no register at its address");
      continue;
    }
    owner->fields.push_back(std::move(p.field));
  }
}

void IniReader::Finish(const std::vector<std::string>& others) {
  if (!found_) {
    std::string text = "no section [" + d_.name + "] in the file";
    if (!others.empty()) text += ": it describes " + others.front() + " (the files disagree)";
    throw InputError(text);
  }
  if (!core_ && archLine_ == 0) throw InputError("no ARCH line names the device's core (PIC18 or PIC18XV)");
  if (!core_) throw InputError("ARCH " + arch_ + " is no PIC18 core this reader knows", archLine_);
  if (d_.sfrs.empty()) throw InputError("no SFR lines: the file is cut short or no device file");
  d_.core = *core_;
  const unsigned split = accessRam_ ? accessRam_->size() : 0x80;
  DataMemory data = CoreDataMemory(d_.core, split);
  if (bsrBits_) data.bsrBits = *bsrBits_;
  data.sfrRegions = std::move(d_.data.sfrRegions);
  d_.data = std::move(data);
  if (accessRam_ && accessSfr_ && accessRam_->size() + accessSfr_->size() == 0x100) {
    d_.data.accessRam = *accessRam_;
    d_.data.accessSfr = *accessSfr_;
  } else {
    Warn("no COMMON and SFRCOMMON lines that make up the access bank: the core's usual one is taken");
  }
  AttachFields();
  if (d_.vectors.hasVectorTable && !UpperCase(ivtSwitch_).empty() && UpperCase(ivtSwitch_) != "MVECEN")
    Warn("the vector table is switched on by " + ivtSwitch_ + ", not MVECEN");
}

}  // namespace

void ReadIniLines(const TextLines& lines, const std::filesystem::path& file, Device& device, DeviceMessages& messages) {
  IniReader(file, device, messages).Read(lines);
  device.Finish();
}

std::optional<Core> PeekIniCore(const std::filesystem::path& ini) {
  // The ARCH line follows the file's licence and key comments (about 10 KB).
  const auto archLine = [](std::string_view head) -> std::optional<std::string_view> {
    for (std::size_t at = head.find("ARCH="); at != std::string_view::npos; at = head.find("ARCH=", at + 1)) {
      if (at > 0 && head[at - 1] != '\n') continue;
      const std::size_t end = head.find('\n', at);
      if (end == std::string_view::npos) return std::nullopt;
      return head.substr(at + 5, end - at - 5);
    }
    return std::nullopt;
  };
  const std::string head = ReadFileHead(ini, 64 * 1024, [&](std::string_view h) { return archLine(h).has_value(); });
  const auto line = archLine(head);
  return line ? CoreOfArch(*line) : std::nullopt;
}

}  // namespace tolvane
