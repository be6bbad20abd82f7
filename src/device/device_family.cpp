#include "device/device_family.h"

#include <algorithm>
#include <array>
#include <span>

namespace tolvane {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }

// The families of the v6 core (data sheets DS40001919 and after).
constexpr std::array<std::string_view, 11> kV6Families = {"K42", "K83", "Q20", "Q24", "Q35", "Q40",
                                                          "Q41", "Q43", "Q71", "Q83", "Q84"};

}  // namespace

std::string DeviceFamily(std::string_view name) {
  if (!name.starts_with("18")) return {};
  std::size_t i = 2;
  while (i < name.size() && IsLetter(name[i])) ++i;  // F, LF, C
  while (i < name.size() && IsDigit(name[i])) ++i;   // the part number
  const std::size_t from = i;
  if (i < name.size() && IsLetter(name[i])) ++i;
  if (i == from || i >= name.size() || !IsDigit(name[i])) return {};
  while (i < name.size() && IsDigit(name[i])) ++i;
  return std::string(name.substr(from, i - from));
}

Core FamilyCore(std::string_view name) {
  const std::string family = DeviceFamily(name);
  return std::find(kV6Families.begin(), kV6Families.end(), family) != kV6Families.end() ? Core::kV6 : Core::kClassic;
}

std::uint32_t FamilyEepromBase(std::string_view name) {
  const std::string family = DeviceFamily(name);
  if (family == "K40" || family == "K42" || family == "K83" || family == "Q10") return 0x310000;
  if (FamilyCore(name) == Core::kV6) return 0x380000;
  return 0xF00000;
}

std::optional<std::uint32_t> FamilyEepromBytes(std::string_view name) {
  struct Part {
    std::string_view number;  // the part number between the F (or LF) and the family
    std::uint32_t bytes;
  };
  static constexpr Part kK40[] = {{"24", 256},  {"25", 256},  {"26", 1024}, {"27", 1024}, {"45", 256},
                                  {"46", 1024}, {"47", 1024}, {"65", 1024}, {"66", 1024}, {"67", 1024}};
  static constexpr Part kQ10[] = {{"24", 256}, {"25", 256},  {"26", 1024}, {"27", 1024},
                                  {"45", 256}, {"46", 1024}, {"47", 1024}};
  const std::string family = DeviceFamily(name);
  const std::span<const Part> parts = family == "K40"   ? std::span<const Part>(kK40)
                                      : family == "Q10" ? std::span<const Part>(kQ10)
                                                        : std::span<const Part>();
  if (parts.empty()) return std::nullopt;
  std::string_view number = name.substr(0, name.size() - family.size());
  number.remove_prefix(number.starts_with("18LF") ? 4 : 3);
  for (const Part& p : parts)
    if (p.number == number) return p.bytes;
  return std::nullopt;
}

DataMemory CoreDataMemory(Core core, unsigned accessSplit) {
  DataMemory data;
  if (core == Core::kClassic) {
    data.accessRam = {0, accessSplit};
    data.accessSfr = {0xF00 + accessSplit, 0x1000};
    return data;
  }
  data.addressBits = 14;
  data.bsrBits = 6;
  data.size = 0x4000;
  data.accessRam = {0x500, 0x560};
  data.accessSfr = {0x460, 0x500};
  return data;
}

DataMemory FamilyDataMemory(std::string_view name, unsigned accessSplit) {
  const Core core = FamilyCore(name);
  DataMemory data = CoreDataMemory(core, accessSplit);
  if (core == Core::kV6 && DeviceFamily(name).starts_with('K')) {
    data.accessRam = {0x000, 0x060};
    data.accessSfr = {0x3F60, 0x4000};
  }
  return data;
}

}  // namespace tolvane
