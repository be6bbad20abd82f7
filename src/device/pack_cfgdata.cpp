// Reader of an XC8 .cfgdata file: CWORD:address:mask:default[:name[,aliases]],
// then for each of its fields CSETTING:mask:name[,aliases]:description, then
// for each of the field's values CVALUE:value:name[,aliases]:description.
#include "device/pack_text.h"
#include "device/pack_xc8.h"
#include "text/convert.h"

namespace tolvane {

namespace {

class CfgdataReader {
 public:
  CfgdataReader(const std::filesystem::path& file, DeviceMessages& messages) : file_(file), messages_(messages) {}

  std::vector<ConfigWord> Read(const TextLines& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      line_ = i + 1;
      const std::string_view text = TrimView(lines[i]);
      if (text.empty() || text.front() == '#') continue;
      const std::size_t colon = text.find(':');
      const std::string keyword = UpperCase(text.substr(0, colon));
      const std::string_view rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
      if (keyword == "CWORD")
        Word(rest);
      else if (keyword == "CSETTING")
        Setting(rest);
      else if (keyword == "CVALUE")
        Value(rest);
      else if (keyword != "CMSG")
        Warn("not a line of a .cfgdata file");
    }
    return std::move(words_);
  }

 private:
  void Warn(std::string text) { messages_.push_back({file_, line_, std::move(text), false}); }

  // "NAME,ALIAS1,ALIAS2": the name, and the aliases into `aliases`.
  static std::string Names(std::string_view text, std::vector<std::string>* aliases) {
    const auto parts = SplitPack(text, ',');
    if (aliases)
      for (std::size_t i = 1; i < parts.size(); ++i)
        if (!TrimView(parts[i]).empty()) aliases->push_back(Trim(parts[i]));
    return Trim(parts.front());
  }

  void Word(std::string_view rest) {
    const auto parts = SplitPack(rest, ':', 4);
    inWord_ = false;
    inSetting_ = false;
    if (parts.size() < 3) return Warn("a CWORD line this reader cannot read");
    const auto address = ParsePackHex(parts[0]), mask = ParsePackHex(parts[1]), initial = ParsePackHex(parts[2]);
    if (!address || !mask || !initial) return Warn("a CWORD line this reader cannot read");
    // The ID locations (0x200000, 16-bit masks) are listed as words too.
    if (*address < 0x300000 || *address >= 0x400000 || *mask > 0xFF || *initial > 0xFF) return;
    const std::string name = parts.size() == 4 ? Names(parts[3], nullptr) : std::string();
    words_.push_back({*address, name, static_cast<std::uint8_t>(*mask), static_cast<std::uint8_t>(*initial), {}});
    inWord_ = true;
  }

  void Setting(std::string_view rest) {
    inSetting_ = false;
    if (!inWord_) return;  // a field of an ID location, or after a word that was left out
    const auto parts = SplitPack(rest, ':', 3);
    const auto mask = ParsePackHex(parts[0]);
    if (parts.size() < 2 || !mask || *mask == 0 || *mask > 0xFF || TrimView(parts[1]).empty())
      return Warn("a CSETTING line this reader cannot read");
    ConfigField field;
    field.name = Names(parts[1], &field.aliases);
    field.description = parts.size() == 3 ? Trim(parts[2]) : std::string();
    field.mask = static_cast<std::uint8_t>(*mask);
    words_.back().fields.push_back(std::move(field));
    inSetting_ = true;
  }

  void Value(std::string_view rest) {
    if (!inWord_) return;
    if (!inSetting_) return Warn("a CVALUE line outside a CSETTING");
    ConfigField& field = words_.back().fields.back();
    const auto parts = SplitPack(rest, ':', 3);
    const auto value = ParsePackHex(parts[0]);
    if (parts.size() < 2 || !value || TrimView(parts[1]).empty()) return Warn("a CVALUE line this reader cannot read");
    if ((*value & ~static_cast<std::uint32_t>(field.mask)) != 0)
      return Warn("value " + Trim(parts[0]) + " of " + field.name + " lies outside its bits");
    field.options.push_back({Names(parts[1], nullptr), parts.size() == 3 ? Trim(parts[2]) : std::string(),
                             static_cast<std::uint8_t>(*value)});
  }

  const std::filesystem::path& file_;
  DeviceMessages& messages_;
  std::vector<ConfigWord> words_;
  std::size_t line_ = 0;
  bool inWord_ = false, inSetting_ = false;
};

}  // namespace

std::vector<ConfigWord> ReadCfgdataLines(const TextLines& lines, const std::filesystem::path& file,
                                         DeviceMessages& messages) {
  return CfgdataReader(file, messages).Read(lines);
}

}  // namespace tolvane
