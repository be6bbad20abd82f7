#include "device/device_model.h"

#include <algorithm>

#include "text/convert.h"

namespace tolvane {

std::string_view CoreName(Core core) { return core == Core::kV6 ? "v6" : "classic"; }

std::string_view SourceKindName(DeviceSourceKind kind) {
  switch (kind) {
    case DeviceSourceKind::kGputils: return "gputils";
    case DeviceSourceKind::kPackXc8: return "pack-xc8";
    case DeviceSourceKind::kPackEdc: return "pack-edc";
  }
  return "gputils";
}

std::uint32_t DataMemory::AccessAddress(std::uint8_t f) const {
  const unsigned split = AccessSplit();
  return f < split ? accessRam.begin + f : accessSfr.begin + (f - split);
}

std::uint32_t DataMemory::BankedAddress(unsigned bsr, std::uint8_t f) const {
  const std::uint32_t bank = bsr & ((1u << bsrBits) - 1);
  return ((bank << 8) | f) & ((1u << addressBits) - 1);
}

bool DataMemory::IsSfrAddress(std::uint32_t address) const {
  return std::any_of(sfrRegions.begin(), sfrRegions.end(),
                     [address](const DeviceRange& r) { return r.Contains(address); });
}

bool ConfigField::IsNamed(std::string_view wanted) const {
  const std::string upper = UpperCase(wanted);
  if (UpperCase(name) == upper) return true;
  return std::any_of(aliases.begin(), aliases.end(), [&](const std::string& a) { return UpperCase(a) == upper; });
}

const ConfigOption* ConfigField::Selected(std::uint8_t byte) const {
  for (const ConfigOption& option : options)
    if ((byte & mask) == option.value) return &option;
  return nullptr;
}

const Interrupt* InterruptVectors::ByIrq(unsigned irq) const {
  const auto it = std::lower_bound(interrupts.begin(), interrupts.end(), irq,
                                   [](const Interrupt& i, unsigned v) { return i.irq < v; });
  return it != interrupts.end() && it->irq == irq ? &*it : nullptr;
}

void Device::Finish() {
  // Within one address: the byte's own register (8 bits wide) before a wider
  // one that starts there, one with fields before an alias without; else as read.
  const auto rank = [](const Sfr& s) { return (s.width != 8 ? 2 : 0) + (s.fields.empty() ? 1 : 0); };
  std::stable_sort(sfrs.begin(), sfrs.end(), [&](const Sfr& a, const Sfr& b) {
    if (a.address != b.address) return a.address < b.address;
    return rank(a) < rank(b);
  });
  std::stable_sort(config.begin(), config.end(),
                   [](const ConfigWord& a, const ConfigWord& b) { return a.address < b.address; });
  std::stable_sort(vectors.interrupts.begin(), vectors.interrupts.end(),
                   [](const Interrupt& a, const Interrupt& b) { return a.irq < b.irq; });
  byName_.clear();
  for (std::size_t i = 0; i < sfrs.size(); ++i) byName_.emplace(UpperCase(sfrs[i].name), i);  // keeps the first
}

std::vector<std::string> Device::NameForms() const { return {name, "PIC" + name, "P" + name}; }

std::span<const Sfr> Device::SfrsAt(std::uint32_t address) const {
  const auto less = [](const Sfr& s, std::uint32_t a) { return s.address < a; };
  const auto first = std::lower_bound(sfrs.begin(), sfrs.end(), address, less);
  auto last = first;
  while (last != sfrs.end() && last->address == address) ++last;
  return {first, last};
}

const Sfr* Device::SfrAt(std::uint32_t address) const {
  const auto at = SfrsAt(address);
  return at.empty() ? nullptr : &at.front();
}

std::optional<std::string_view> Device::SfrNameAt(std::uint32_t address) const {
  if (const Sfr* s = SfrAt(address)) return s->name;
  return std::nullopt;
}

const Sfr* Device::SfrNamed(std::string_view wanted) const {
  const auto it = byName_.find(UpperCase(wanted));
  return it == byName_.end() ? nullptr : &sfrs[it->second];
}

std::optional<std::string_view> Device::AccessSfrName(std::uint8_t f) const {
  if (f < data.AccessSplit()) return std::nullopt;  // general purpose RAM
  return SfrNameAt(data.AccessAddress(f));
}

const BitField* Device::FieldAt(std::uint32_t address, unsigned bit) const {
  const BitField* wider = nullptr;
  for (const Sfr& s : SfrsAt(address))
    for (const BitField& f : s.fields) {
      if (!f.Covers(bit) || f.position + f.width > 8) continue;  // a wider register's field names no byte's bit
      if (f.width == 1) return &f;
      if (!wider) wider = &f;
    }
  return wider;
}

std::optional<std::string_view> Device::BitNameAt(std::uint32_t address, unsigned bit) const {
  const BitField* f = FieldAt(address, bit);
  if (f == nullptr || f->width != 1) return std::nullopt;
  return f->name;
}

const ConfigWord* Device::ConfigWordAt(std::uint32_t address) const {
  const auto it = std::lower_bound(config.begin(), config.end(), address,
                                   [](const ConfigWord& w, std::uint32_t a) { return w.address < a; });
  return it != config.end() && it->address == address ? &*it : nullptr;
}

std::vector<SelectedOption> Device::ConfigOptionsOf(std::uint32_t address, std::uint8_t value) const {
  std::vector<SelectedOption> out;
  if (const ConfigWord* word = ConfigWordAt(address))
    for (const ConfigField& field : word->fields) out.push_back({&field, field.Selected(value)});
  return out;
}

std::optional<ConfigSwitch> Device::Switch(std::string_view fieldName) const {
  for (const ConfigWord& word : config)
    for (const ConfigField& field : word.fields) {
      if (!field.IsNamed(fieldName)) continue;
      // One bit only, and an option that says which of its values is on.
      if (field.mask == 0 || (field.mask & (field.mask - 1)) != 0) return std::nullopt;
      const auto bit = static_cast<std::uint8_t>(__builtin_ctz(field.mask));
      const ConfigOption *on = nullptr, *off = nullptr;
      for (const ConfigOption& option : field.options) {
        const std::string upper = UpperCase(option.name);
        if (upper == "ON" && !on) on = &option;
        if (upper == "OFF" && !off) off = &option;
      }
      if (on && off && on->value == off->value) return std::nullopt;  // the data contradicts itself
      if (on) return ConfigSwitch{word.name, word.address, bit, on->value == 0};
      if (off) return ConfigSwitch{word.name, word.address, bit, off->value != 0};
      return std::nullopt;
    }
  return std::nullopt;
}

}  // namespace tolvane
