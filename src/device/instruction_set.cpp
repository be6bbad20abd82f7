#include "device/instruction_set.h"

#include <cstdio>
#include <string_view>

#include "text/convert.h"

namespace tolvane {

namespace {

// The value of NAME EQU H'..' in a cleaned include line, when the line
// defines `name`.
std::optional<std::uint32_t> ValueOf(std::string_view line, std::string_view name) {
  if (!line.starts_with(name) || line.size() == name.size() || line[name.size()] != ' ') return std::nullopt;
  const std::size_t q = line.find("H'", name.size());
  if (q == std::string_view::npos) return std::nullopt;
  const std::size_t end = line.find('\'', q + 2);
  if (end == std::string_view::npos || end == q + 2) return std::nullopt;
  std::string literal = "$";
  literal += line.substr(q + 2, end - q - 2);
  return static_cast<std::uint32_t>(ParseHexLiteral(literal));
}

}  // namespace

std::optional<XinstBit> FindXinstBit(const DeviceData& device) {
  constexpr std::string_view kOn = "_XINST_ON_";
  for (const std::string& line : device.configOptions) {
    if (!line.starts_with(kOn)) continue;
    const std::string suffix = line.substr(kOn.size(), line.find(' ') - kOn.size());  // "4L"
    const auto on = ValueOf(line, std::string(kOn) + suffix);
    std::optional<std::uint32_t> off, address;
    for (const std::string& l : device.configOptions)
      if (!off) off = ValueOf(l, "_XINST_OFF_" + suffix);
    for (const std::string& l : device.configRegisters)
      if (!address) address = ValueOf(l, "_CONFIG" + suffix);
    if (!on || !off || !address || ((*on ^ *off) & 0xFF) == 0) return std::nullopt;
    const auto mask = static_cast<std::uint8_t>((*on ^ *off) & 0xFF);
    return XinstBit{"CONFIG" + suffix, *address, mask, static_cast<std::uint8_t>(*on & mask)};
  }
  return std::nullopt;
}

std::optional<bool> XinstFromConfig(const MemoryImage& image, const DeviceData& device) {
  const auto bit = FindXinstBit(device);
  if (!bit) return std::nullopt;
  const auto byte = image.At(bit->address);
  if (!byte) return std::nullopt;
  return (*byte & bit->mask) == bit->on;
}

InstructionSetDecision DecideInstructionSet(InstructionSetChoice choice, const DeviceData* device,
                                            const std::function<std::optional<std::uint8_t>(std::uint32_t)>& byteAt) {
  switch (choice) {
    case InstructionSetChoice::kStandard: return {false, "the standard set was chosen"};
    case InstructionSetChoice::kExtended: return {true, "the extended set was chosen"};
    case InstructionSetChoice::kAuto: break;
  }
  if (!device) return {false, "no device, so the configuration was not read"};
  const auto bit = FindXinstBit(*device);
  if (!bit) return {false, "the include file names no XINST bit"};
  const auto byte = byteAt(bit->address);
  char where[64];
  std::snprintf(where, sizeof where, "%s ($%06X", bit->reg.c_str(), static_cast<unsigned>(bit->address));
  if (!byte) return {false, std::string("the image holds no ") + where + ")"};
  char value[16];
  std::snprintf(value, sizeof value, " = $%02X)", static_cast<unsigned>(*byte));
  const bool on = (*byte & bit->mask) == bit->on;
  return {on, std::string(on ? "XINST is set in " : "XINST is clear in ") + where + value};
}

}  // namespace tolvane
