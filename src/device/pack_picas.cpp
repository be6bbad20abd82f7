// Reader of a pic-as device header (xc8/pic/include/proc/pic18f57q43.inc):
//   // Register: PORTA
//   PORTA                                    equ 04CEh
//   PORTA_RA0_POSN                           equ 0000h
//   PORTA_RA0_SIZE                           equ 0001h
// and the merge of its registers into the model read from the .ini.
#include <algorithm>
#include <map>

#include "device/pack_xc8.h"
#include "text/convert.h"

namespace tolvane {

namespace {

// "NAME equ 04CEh" (or 0x04CE): the name and value.
std::optional<std::pair<std::string_view, std::uint32_t>> PicAsEquate(std::string_view line) {
  const std::size_t blank = line.find_first_of(" \t");
  if (blank == std::string_view::npos || blank == 0) return std::nullopt;
  const std::string_view name = line.substr(0, blank);
  std::string_view rest = TrimView(line.substr(blank));
  if (UpperCase(Slice(rest, 0, 4)) != "EQU ") return std::nullopt;
  rest = TrimView(rest.substr(4));
  if (rest.size() > 1 && (rest.back() == 'h' || rest.back() == 'H'))
    rest.remove_suffix(1);
  else if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
    rest.remove_prefix(2);
  else
    return std::nullopt;
  const auto value = HexDigitsValue(rest);
  if (!value) return std::nullopt;
  return std::pair(name, *value);
}

class PicAsReader {
 public:
  PicAsReader(const std::filesystem::path& file, DeviceMessages& messages) : file_(file), messages_(messages) {}

  std::vector<PicAsRegister> Read(const TextLines& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      line_ = i + 1;
      const std::string_view text = TrimView(lines[i]);
      if (text.starts_with("// Register:")) {
        Close();
        current_ = Trim(text.substr(12));
        currentLine_ = line_;
        continue;
      }
      if (current_.empty()) continue;
      if (const auto equate = PicAsEquate(text)) Equate(equate->first, equate->second);
    }
    Close();
    return std::move(out_);
  }

 private:
  void Equate(std::string_view name, std::uint32_t value) {
    if (name == current_) {
      if (value > 0x3FFF) return messages_.push_back({file_, line_, current_ + " is no data address", false});
      address_ = value;
      return;
    }
    if (!name.starts_with(current_) || name.size() <= current_.size() + 1 || name[current_.size()] != '_') return;
    const std::string_view rest = name.substr(current_.size() + 1);
    for (const auto& [suffix, position] : {std::pair{std::string_view("_POSN"), true}, {"_SIZE", false}}) {
      if (!rest.ends_with(suffix) || rest.size() == suffix.size()) continue;
      auto& [pos, width] = parts_[std::string(rest.substr(0, rest.size() - suffix.size()))];
      (position ? pos : width) = value;
      if (order_.empty() || order_.back() != rest.substr(0, rest.size() - suffix.size()))
        order_.emplace_back(rest.substr(0, rest.size() - suffix.size()));
    }
  }

  void Close() {
    if (!current_.empty() && address_) {
      PicAsRegister reg{current_, *address_, {}, currentLine_};
      std::vector<std::string> seen;
      for (const std::string& field : order_) {
        const auto& [pos, width] = parts_[field];
        if (!pos || !width || *width == 0 || *pos + *width > 32) continue;
        if (std::find(seen.begin(), seen.end(), field) != seen.end()) continue;
        seen.push_back(field);
        reg.fields.push_back({field, static_cast<std::uint8_t>(*pos), static_cast<std::uint8_t>(*width)});
      }
      out_.push_back(std::move(reg));
    }
    current_.clear();
    address_.reset();
    parts_.clear();
    order_.clear();
  }

  const std::filesystem::path& file_;
  DeviceMessages& messages_;
  std::vector<PicAsRegister> out_;
  std::string current_;
  std::optional<std::uint32_t> address_;
  std::map<std::string, std::pair<std::optional<std::uint32_t>, std::optional<std::uint32_t>>> parts_;
  std::vector<std::string> order_;
  std::size_t line_ = 0, currentLine_ = 0;
};

}  // namespace

std::vector<PicAsRegister> ReadPicAsIncLines(const TextLines& lines, const std::filesystem::path& file,
                                             DeviceMessages& messages) {
  return PicAsReader(file, messages).Read(lines);
}

void MergePicAsRegisters(Device& device, const std::vector<PicAsRegister>& registers,
                         const std::filesystem::path& incFile, DeviceMessages& messages) {
  std::map<std::string, std::size_t> byName;
  for (std::size_t i = 0; i < device.sfrs.size(); ++i) byName.emplace(UpperCase(device.sfrs[i].name), i);
  for (const PicAsRegister& reg : registers) {
    const auto it = byName.find(UpperCase(reg.name));
    if (it == byName.end()) continue;  // the .ini is the list of registers
    Sfr& sfr = device.sfrs[it->second];
    if (sfr.address != reg.address) {
      std::string text = reg.name + " is at 0x";
      AppendHex(text, reg.address, 3);
      text += " here but at 0x";
      AppendHex(text, sfr.address, 3);
      text += " in the .ini (the files disagree): the .ini's address is kept";
      messages.push_back({incFile, reg.line, std::move(text), false});
      continue;
    }
    if (!sfr.fields.empty()) continue;
    for (const BitField& f : reg.fields)
      if (f.position + f.width <= sfr.width) sfr.fields.push_back(f);
  }
  device.Finish();
}

}  // namespace tolvane
