// Reader of a gputils include file into the device model. The file is read
// once, top to bottom; its section headers (";----- NAME Bits ---") say what
// the equates that follow are. What each section gives is gathered first
// (IncContents) and made into the model after (BuildDevice), since a
// register's width, a setting's bits and the access bank are known only once
// the whole file is read.
#include "device/inc_device.h"

#include <algorithm>
#include <map>
#include <optional>

#include "device/device_family.h"
#include "device/device_name.h"
#include "device/gpasm_eeprom.h"
#include "device/inc_text.h"
#include "text/convert.h"
#include "text/errors.h"
#include "text/textfile.h"

namespace tolvane {

namespace {

struct SfrLine {
  std::string name;
  std::uint32_t address;
};

struct OptionLine {
  std::string symbol;  // without its leading '_'
  std::uint8_t value;
  std::string comment;
  std::size_t group;  // options between blank lines share a group
  std::size_t line;
};

struct ConfigRegister {
  std::string name;  // "CONFIG1H"
  std::uint32_t address;
  std::vector<OptionLine> options;
  std::size_t line = 0;
};

// A setting the file's comments list: ";   Oscillator Selection bits:" then
// ";     OSC = LP             LP oscillator" for each of its values.
struct SettingComment {
  std::string name;
  std::string description;
  std::vector<std::pair<std::string, std::string>> values;  // name, description
};

struct IncContents {
  std::vector<SfrLine> sfrs;
  std::map<std::string, std::vector<BitField>> bits;  // by register, upper case
  std::vector<ConfigRegister> config;
  std::vector<SettingComment> settings;
  std::optional<std::uint32_t> maxRam;
  std::vector<std::uint32_t> devId, idLocs;
  std::vector<std::string> symbols;  // every name an equate defines
  std::uint32_t buildDate = 0;
  bool registerList = false;
};

enum class Section { kHead, kRegisters, kBits, kAfterBits, kOptions, kDevId, kIdLocs, kOther };

// Walks the lines, keeping what each section holds in an IncContents.
class IncScanner {
 public:
  IncScanner(const std::filesystem::path& file, DeviceMessages& messages) : file_(file), messages_(messages) {}

  IncContents Scan(const TextLines& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      line_ = i + 1;
      Line(lines[i]);
    }
    for (ConfigRegister& orphan : orphans_) PlaceOrphan(orphan);
    return std::move(out_);
  }

 private:
  void Warn(std::string text) { messages_.push_back({file_, line_, std::move(text), false}); }

  void Line(std::string_view line) {
    if (section_ == Section::kHead && out_.buildDate == 0) out_.buildDate = IncBuildDate(line);
    if (const auto title = SectionTitle(line)) return Header(*title);
    if (line.starts_with(";====") && section_ == Section::kBits) section_ = Section::kAfterBits;
    if (TrimView(line).empty()) ++group_;
    if (const auto equate = ParseEquate(line)) return Value(*equate);
    if (LooksLikeEquate(line) && section_ != Section::kHead)
      Warn("not a value this reader knows: " + std::string(TrimView(line)));
    if (section_ == Section::kAfterBits) SettingLine(line);
    if (const auto maxRam = ParseDirectiveValue(line, "__MAXRAM")) out_.maxRam = *maxRam;
  }

  void Header(const std::string& title) {
    const std::string upper = UpperCase(title);
    if (upper == "REGISTER FILES") {
      section_ = Section::kRegisters;
      out_.registerList = true;
    } else if (upper.ends_with(" BITS") && out_.registerList) {
      section_ = Section::kBits;
      bitsOf_ = Trim(upper.substr(0, upper.size() - 5));
    } else if (upper.ends_with(" OPTIONS")) {
      section_ = Section::kOptions;
      StartOptions(Trim(upper.substr(0, upper.size() - 8)));
      ++group_;
    } else if (upper.starts_with("DEVID")) {
      section_ = Section::kDevId;
    } else if (upper.starts_with("IDLOC")) {
      section_ = Section::kIdLocs;
    } else if (section_ != Section::kHead) {
      section_ = section_ == Section::kRegisters || section_ == Section::kBits ? Section::kBits : Section::kOther;
      bitsOf_.clear();
    }
  }

  // The register an options section names; one the file gives no address
  // is found by the options' suffix after the section (the 18C parts name
  // their sections CONFIG1L where the register is _CONFIG0, its options _CP_ON_0).
  void StartOptions(const std::string& name) {
    for (std::size_t i = 0; i < out_.config.size(); ++i)
      if (UpperCase(out_.config[i].name) == name) {
        optionsOf_ = {&out_.config, i};
        return;
      }
    orphans_.push_back({name, 0, {}, line_});
    optionsOf_ = {&orphans_, orphans_.size() - 1};
  }

  void PlaceOrphan(ConfigRegister& orphan) {
    line_ = orphan.line;
    for (ConfigRegister& r : out_.config) {
      const std::string suffix = "_" + UpperCase(r.name.substr(std::min<std::size_t>(6, r.name.size())));
      const bool all = !orphan.options.empty() &&
                       std::all_of(orphan.options.begin(), orphan.options.end(),
                                   [&](const OptionLine& o) { return UpperCase(o.symbol).ends_with(suffix); });
      if (!all) continue;
      for (OptionLine& o : orphan.options) r.options.push_back(std::move(o));
      return;
    }
    Warn("options of " + orphan.name + ", a configuration register the file gives no address");
  }

  void Value(const Equate& e) {
    out_.symbols.emplace_back(e.name);
    const std::string upper = UpperCase(e.name);
    if (upper.starts_with("_CONFIG") && e.value >= 0x100000) {
      out_.config.push_back({std::string(e.name.substr(1)), e.value, {}, line_});
      return;
    }
    switch (section_) {
      case Section::kRegisters: return Register(e);
      case Section::kBits: return Bit(e);
      case Section::kOptions: return Option(e);
      case Section::kDevId: return out_.devId.push_back(e.value);
      case Section::kIdLocs: return out_.idLocs.push_back(e.value);
      default: return;
    }
  }

  void Register(const Equate& e) {
    if (e.value > 0x3FFF) return Warn(std::string(e.name) + " is no data address");
    out_.sfrs.push_back({std::string(e.name), e.value});
  }

  void Bit(const Equate& e) {
    if (bitsOf_.empty()) return;
    if (e.value > 7) return Warn(std::string(e.name) + " is no bit of " + bitsOf_);
    out_.bits[bitsOf_].push_back({std::string(e.name), static_cast<std::uint8_t>(e.value), 1});
  }

  void Option(const Equate& e) {
    if (!e.name.starts_with('_') || e.value > 0xFF) return Warn(std::string(e.name) + " is no configuration option");
    (*optionsOf_.list)[optionsOf_.index].options.push_back({std::string(e.name.substr(1)),
                                                            static_cast<std::uint8_t>(e.value),
                                                            std::string(TrimView(e.comment)), group_, line_});
  }

  void SettingLine(std::string_view line) {
    if (!line.starts_with(';')) return;
    const std::string_view text = TrimView(line.substr(1));
    if (const auto value = ParseSettingValue(text)) {
      if (out_.settings.empty() || out_.settings.back().name != value->setting)
        out_.settings.push_back({value->setting, pendingDescription_, {}});
      out_.settings.back().values.emplace_back(value->value, value->description);
    } else if (text.ends_with(':')) {
      pendingDescription_ = Trim(text.substr(0, text.size() - 1));
    }
  }

  const std::filesystem::path& file_;
  DeviceMessages& messages_;
  IncContents out_;
  Section section_ = Section::kHead;
  std::string bitsOf_;
  // The register whose options follow (its list and place: a list may grow).
  struct {
    std::vector<ConfigRegister>* list;
    std::size_t index;
  } optionsOf_{};
  std::vector<ConfigRegister> orphans_;  // options sections of registers not found by name
  std::string pendingDescription_;
  std::size_t line_ = 0;
  std::size_t group_ = 0;
};

// A register X with a register XL at its address is the joined register of
// XL, XH and XU: 16 bits wide, 24 when XU is there too.
void SetWidths(std::vector<Sfr>& sfrs) {
  std::map<std::string, std::uint32_t> at;
  for (const Sfr& s : sfrs) at.emplace(UpperCase(s.name), s.address);
  const auto has = [&](const std::string& name, std::uint32_t address) {
    const auto it = at.find(name);
    return it != at.end() && it->second == address;
  };
  for (Sfr& s : sfrs) {
    const std::string upper = UpperCase(s.name);
    if (!has(upper + "L", s.address)) continue;
    s.width = has(upper + "U", s.address + 2) ? 24 : 16;
  }
}

std::vector<Sfr> BuildSfrs(IncContents& in) {
  std::vector<Sfr> sfrs;
  sfrs.reserve(in.sfrs.size());
  for (SfrLine& s : in.sfrs) sfrs.push_back({s.address, std::move(s.name), 8, {}});
  SetWidths(sfrs);
  for (Sfr& s : sfrs) {
    const auto it = in.bits.find(UpperCase(s.name));
    if (it != in.bits.end()) s.fields = it->second;
  }
  return sfrs;
}

// Where a setting's value is named: "OSC" and "LP" in the symbol "OSC_LP" or
// "LP_OSC", upper case.
using SettingIndex = std::map<std::string, std::pair<const SettingComment*, std::size_t>>;

SettingIndex IndexSettings(const std::vector<SettingComment>& settings) {
  SettingIndex index;
  for (const SettingComment& s : settings)
    for (std::size_t v = 0; v < s.values.size(); ++v) {
      const std::string name = UpperCase(s.name), value = UpperCase(s.values[v].first);
      index.emplace(name + "_" + value, std::pair(&s, v));
      index.emplace(value + "_" + name, std::pair(&s, v));
    }
  return index;
}

// The option symbols of a register without the register's suffix
// ("OSC_LP_1H" -> "OSC_LP"). A symbol without the suffix that the file also
// gives with it, or whose value a symbol with the suffix has ("_1K" beside
// "_WDTPS_1K_2H"), is an older spelling of that option and left out.
std::vector<OptionLine> SuffixFree(const ConfigRegister& r) {
  const std::string suffix = "_" + UpperCase(r.name.substr(std::min<std::size_t>(6, r.name.size())));
  std::vector<std::string> suffixed;
  std::vector<std::uint8_t> suffixedValues;
  for (const OptionLine& o : r.options)
    if (const std::string upper = UpperCase(o.symbol); upper.ends_with(suffix)) {
      suffixed.push_back(upper.substr(0, upper.size() - suffix.size()));
      suffixedValues.push_back(o.value);
    }
  std::vector<OptionLine> out;
  for (OptionLine o : r.options) {
    const std::string upper = UpperCase(o.symbol);
    if (upper.ends_with(suffix)) {
      o.symbol.resize(o.symbol.size() - suffix.size());
    } else if (std::find(suffixed.begin(), suffixed.end(), upper) != suffixed.end() ||
               std::find(suffixedValues.begin(), suffixedValues.end(), o.value) != suffixedValues.end()) {
      continue;
    }
    out.push_back(std::move(o));
  }
  return out;
}

// A setting's name and value from the symbols of one group without a
// comment to name them: the part before the first '_' when another symbol
// of the group starts with it ("FLAG_ON", "FLAG_OFF"), else the part after
// the last '_' when another ends with it ("LP_OSC", "XT_OSC"), else the
// symbol is a setting of its own.
std::pair<std::string, std::string> SplitByGroup(const std::vector<OptionLine>& options, const OptionLine& o) {
  const std::string_view self = o.symbol;
  const std::size_t first = self.find('_'), last = self.rfind('_');
  if (first == std::string_view::npos) return {std::string(self), std::string(self)};
  const std::string_view head = self.substr(0, first + 1), tail = self.substr(last);
  const auto shared = [&](auto&& has) {
    return std::any_of(options.begin(), options.end(), [&](const OptionLine& other) {
      return &other != &o && other.group == o.group && has(std::string_view(other.symbol));
    });
  };
  if (shared([&](std::string_view s) { return s.starts_with(head); }))
    return {std::string(self.substr(0, first)), std::string(self.substr(first + 1))};
  if (shared([&](std::string_view s) { return s.ends_with(tail); }))
    return {std::string(self.substr(last + 1)), std::string(self.substr(0, last))};
  return {std::string(self), std::string(self)};
}

// An option equate with the setting and value it names.
struct NamedOption {
  std::string setting, value, settingDescription;
  const OptionLine* line;
};

// Names every option of a register: by the file's settings comment where it
// lists the symbol; else a symbol with the value of a named option of its
// group is another spelling of that option and left out; else its head names
// a setting already found, or the group's shared part does (SplitByGroup).
std::vector<NamedOption> NameOptions(const std::vector<OptionLine>& options, const SettingIndex& index) {
  std::vector<std::optional<NamedOption>> named(options.size());
  for (std::size_t i = 0; i < options.size(); ++i)
    if (const auto it = index.find(UpperCase(options[i].symbol)); it != index.end()) {
      const auto& [comment, v] = it->second;
      named[i] = NamedOption{comment->name, comment->values[v].first, comment->description, &options[i]};
    }
  std::vector<NamedOption> out;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (named[i]) {
      out.push_back(*named[i]);
      continue;
    }
    const OptionLine& o = options[i];
    const bool spelling = std::any_of(named.begin(), named.end(), [&](const std::optional<NamedOption>& n) {
      return n && n->line->group == o.group && n->line->value == o.value;
    });
    if (spelling) continue;
    const auto known = std::find_if(named.begin(), named.end(), [&](const std::optional<NamedOption>& n) {
      return n && o.symbol.size() > n->setting.size() + 1 &&
             UpperCase(o.symbol).starts_with(UpperCase(n->setting) + "_");
    });
    if (known != named.end()) {
      out.push_back(
          {(*known)->setting, o.symbol.substr((*known)->setting.size() + 1), (*known)->settingDescription, &o});
      continue;
    }
    const auto [setting, value] = SplitByGroup(options, o);
    out.push_back({setting, value, {}, &o});
  }
  return out;
}

struct FieldDraft {
  ConfigField field;
  std::vector<std::uint8_t> values;  // whole bytes, as the equates give them
};

ConfigWord BuildConfigWord(const ConfigRegister& r, const SettingIndex& index) {
  const std::vector<OptionLine> options = SuffixFree(r);
  std::vector<FieldDraft> drafts;
  for (const NamedOption& o : NameOptions(options, index)) {
    auto draft =
        std::find_if(drafts.begin(), drafts.end(), [&](const FieldDraft& d) { return d.field.name == o.setting; });
    if (draft == drafts.end()) {
      drafts.push_back({ConfigField{o.setting, {}, o.settingDescription, 0, {}}, {}});
      draft = drafts.end() - 1;
    }
    // An option the register lists twice under one name is kept once.
    const bool again = std::any_of(draft->field.options.begin(), draft->field.options.end(),
                                   [&](const ConfigOption& k) { return UpperCase(k.name) == UpperCase(o.value); });
    if (again) continue;
    draft->field.options.push_back({o.value, o.line->comment, o.line->value});
    draft->values.push_back(o.line->value);
  }
  ConfigWord word{r.address, r.name, 0, 0xFF, {}};
  for (FieldDraft& d : drafts) {
    // The field's bits: where its options differ; a lone option: its zeros.
    std::uint8_t mask = 0;
    for (const std::uint8_t v : d.values) mask |= static_cast<std::uint8_t>(v ^ d.values.front());
    if (mask == 0) mask = static_cast<std::uint8_t>(~d.values.front());
    if (mask == 0) continue;
    d.field.mask = mask;
    for (ConfigOption& option : d.field.options) option.value &= mask;
    word.implemented |= mask;
    word.fields.push_back(std::move(d.field));
  }
  return word;
}

std::optional<DeviceRange> RangeOf(std::vector<std::uint32_t> addresses) {
  if (addresses.empty()) return std::nullopt;
  const auto [lo, hi] = std::minmax_element(addresses.begin(), addresses.end());
  return DeviceRange{*lo, *hi + 1};
}

// The part gpasm knows for a device of gputils 1.5 it does not: an LF part
// is its F part ("18LF4550" -> "18F4550").
std::string GpasmPart(const std::string& name) {
  if (name.starts_with("18LF")) return "18F" + name.substr(4);
  return name;
}

// The end of the highest flash block the configuration options name
// ("Block 3 (006000-007FFFh) code-protected"): the program memory of a part
// gpasm does not know. 0 when they name none.
std::uint32_t HighestBlockEnd(const std::vector<ConfigWord>& config) {
  std::uint32_t end = 0;
  for (const ConfigWord& w : config)
    for (const ConfigField& f : w.fields)
      for (const ConfigOption& o : f.options) {
        const std::string_view text = o.description;
        for (std::size_t at = text.find('('); at != std::string_view::npos; at = text.find('(', at + 1)) {
          const std::string_view range = Slice(text, at + 1, 15);  // 000000-001FFFh)
          if (range.size() < 15 || range[6] != '-' || range.substr(13) != "h)") continue;
          const auto first = HexDigitsValue(range.substr(0, 6)), last = HexDigitsValue(range.substr(7, 6));
          if (first && last && *last >= *first && *last < 0x200000) end = std::max(end, *last + 1);
        }
      }
  return end;
}

void SetMemory(Device& d, const IncContents& in) {
  const std::string part = GpasmPart(d.name);
  d.memory.programBytes = GpasmProgramBytes(part).value_or(0);
  if (d.memory.programBytes == 0) d.memory.programBytes = HighestBlockEnd(d.config);
  std::vector<std::uint32_t> configAddresses;
  for (const ConfigRegister& r : in.config) configAddresses.push_back(r.address);
  d.memory.config = RangeOf(configAddresses);
  // The J parts keep their configuration words in the flash's last bytes,
  // which gpasm does not count as program memory.
  if (!d.memory.config && d.memory.programBytes % 0x400 != 0)
    d.memory.config = DeviceRange{d.memory.programBytes, (d.memory.programBytes + 0x3FF) & ~0x3FFu};
  d.memory.deviceId = RangeOf(in.devId);
  d.memory.userIds = RangeOf(in.idLocs);
  const std::uint32_t base = FamilyEepromBase(d.name);
  std::optional<std::uint32_t> eeprom = GpasmEepromBytes(part);
  if (!eeprom) eeprom = FamilyEepromBytes(d.name);
  if (eeprom && *eeprom > 0) d.memory.eeprom = DeviceRange{base, base + *eeprom};
}

void SetDataMemory(Device& d, const IncContents& in) {
  // SFRs at 0xF60-0xF7F put the access bank's split at 0x60.
  const bool low =
      std::any_of(d.sfrs.begin(), d.sfrs.end(), [](const Sfr& s) { return s.address >= 0xF60 && s.address < 0xF80; });
  d.data = FamilyDataMemory(d.name, low ? 0x60 : 0x80);
  if (in.maxRam && *in.maxRam < 0x4000) {
    d.data.size = *in.maxRam + 1;
    if (*in.maxRam > 0xFFF) d.data.addressBits = 14;
  }
  if (!d.sfrs.empty()) d.data.sfrRegions = {{d.sfrs.front().address, d.sfrs.back().address + 1}};
}

// The J parts' include files list their settings but give neither the
// configuration words' addresses nor their values. Their XINST is bit 6 of
// the first configuration byte, where the flash ends, on as set: so gpasm
// gives it on all 115 J parts it knows.
void AddFlashConfigXinst(Device& d, const IncContents& in) {
  if (!d.config.empty() || !d.memory.config || d.memory.config->begin >= 0x200000) return;
  const auto setting = std::find_if(in.settings.begin(), in.settings.end(),
                                    [](const SettingComment& s) { return UpperCase(s.name) == "XINST"; });
  if (setting == in.settings.end()) return;
  ConfigField field{"XINST", {}, setting->description, 0x40, {}};
  for (const auto& [value, description] : setting->values) {
    const std::string upper = UpperCase(value);
    if (upper == "ON" || upper == "OFF")
      field.options.push_back({value, description, static_cast<std::uint8_t>(upper == "ON" ? 0x40 : 0x00)});
  }
  if (field.options.empty()) return;
  d.config.push_back({d.memory.config->begin, "CONFIG1L", 0x40, 0xFF, {std::move(field)}});
}

Device BuildDevice(IncContents& in, const std::string& name, const std::filesystem::path& file) {
  Device d;
  d.name = name;
  d.core = FamilyCore(name);
  d.coreFromFamily = true;
  d.sfrs = BuildSfrs(in);
  const SettingIndex index = IndexSettings(in.settings);
  for (const ConfigRegister& r : in.config) {
    ConfigWord word = BuildConfigWord(r, index);
    if (!word.fields.empty()) d.config.push_back(std::move(word));
  }
  SetMemory(d, in);
  AddFlashConfigXinst(d, in);
  d.Finish();
  SetDataMemory(d, in);
  d.vectors.hasVectorTable = d.core == Core::kV6;
  d.origin = {DeviceSourceKind::kGputils, {file}, {}, in.buildDate ? FormatDate(in.buildDate) : std::string()};
  d.symbols = std::move(in.symbols);
  return d;
}

}  // namespace

Device ReadIncDevice(const TextLines& lines, const std::string& name, const std::filesystem::path& file,
                     DeviceMessages& messages) {
  IncContents contents = IncScanner(file, messages).Scan(lines);
  if (!contents.registerList || contents.sfrs.empty())
    throw InputError(
        "no register list (a \"Register Files\" line and register addresses after it): "
        "is this a device include file?");
  return BuildDevice(contents, name, file);
}

Device ReadIncDeviceFile(const std::filesystem::path& file, DeviceMessages& messages) {
  const auto name = DeviceOfIncFileName(file.filename().string());
  if (!name) throw InputError("the file's name names no PIC18 device (p18xxxx.inc)");
  const TextLines lines = ReadTextLines(file);
  RefuseNonText(lines);
  return ReadIncDevice(lines, *name, file, messages);
}

std::optional<std::string> DeviceOfIncFileName(std::string_view fileName) {
  const std::string upper = UpperCase(fileName);
  if (!upper.starts_with("P18") || !upper.ends_with(".INC")) return std::nullopt;
  return CanonicalDeviceName(fileName.substr(0, fileName.size() - 4));
}

}  // namespace tolvane
