// Reader of an MPLAB X device description (.PIC) with pugixml. Elements and
// attributes are matched by their local names (the part after "edc:"), so a
// file that binds the namespace to another prefix reads the same.
#include "device/pack_edc.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

#include "device/device_family.h"
#include "device/device_name.h"
#include "device/discovery.h"
#include "device/pack_text.h"
#include "text/convert.h"
#include "text/errors.h"
#include "text/textfile.h"

namespace tolvane {

namespace {

std::string_view LocalName(const char* name) {
  const std::string_view n(name);
  const std::size_t colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The attribute of that local name, or nullptr.
const char* Attr(const pugi::xml_node& node, std::string_view name) {
  for (const pugi::xml_attribute& a : node.attributes())
    if (LocalName(a.name()) == name) return a.value();
  return nullptr;
}

pugi::xml_node Child(const pugi::xml_node& node, std::string_view name) {
  for (const pugi::xml_node& c : node.children())
    if (c.type() == pugi::node_element && LocalName(c.name()) == name) return c;
  return {};
}

// "0x4CE" or "8".
std::optional<std::uint32_t> Number(const char* text) {
  if (text == nullptr) return std::nullopt;
  const std::string_view t = TrimView(text);
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) return HexDigitsValue(t.substr(2));
  return ParsePackDecimal(t);
}

std::optional<std::uint32_t> NumberAttr(const pugi::xml_node& node, std::string_view name) {
  return Number(Attr(node, name));
}

// "(field & 0x7) == 0x2": the value 2; nothing for another form.
std::optional<std::uint32_t> FieldCondition(const char* when) {
  if (when == nullptr) return std::nullopt;
  std::string_view w = TrimView(when);
  constexpr std::string_view kHead = "(field & ";
  if (!w.starts_with(kHead)) return std::nullopt;
  const std::size_t close = w.find(')');
  const std::size_t eq = w.find("==");
  if (close == std::string_view::npos || eq == std::string_view::npos || eq < close) return std::nullopt;
  return Number(std::string(TrimView(w.substr(eq + 2))).c_str());
}

// Walks the fields of one mode: each takes the bits after the one before, an
// AdjustPoint skips its offset. Calls take(element, name, position, width)
// for each field element; stops at one that does not fit in `bits` and
// gives it back (an empty node when all fit).
template <class Take>
pugi::xml_node WalkFields(const pugi::xml_node& mode, std::string_view element, unsigned bits, Take&& take) {
  std::uint64_t position = 0;
  for (const pugi::xml_node& f : mode.children()) {
    const std::string_view kind = LocalName(f.name());
    if (kind == "AdjustPoint") position += NumberAttr(f, "offset").value_or(0);
    if (kind != element) continue;
    const auto width = NumberAttr(f, "nzwidth");
    const char* name = Attr(f, "cname");
    if (!width || *width == 0 || position + *width > bits || name == nullptr || *name == '\0') return f;
    take(f, name, static_cast<unsigned>(position), *width);
    position += *width;
  }
  return {};
}

class EdcReader {
 public:
  EdcReader(std::string_view xml, const std::filesystem::path& file, DeviceMessages& messages)
      : xml_(xml), file_(file), messages_(messages) {}

  Device Read(const std::string& expected) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(xml_.data(), xml_.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
      throw InputError(std::string("not well-formed XML: ") + parsed.description(),
                       LineAt(static_cast<std::size_t>(parsed.offset)));
    const pugi::xml_node root = doc.document_element();
    if (LocalName(root.name()) != "PIC") throw InputError("not an MPLAB X device description (no PIC element)", 1);
    Name(root, expected);
    CoreOf(root);
    Interrupts(Child(root, "InterruptList"));
    ProgramSpace(Child(root, "ProgramSpace"));
    DataSpace(Child(root, "DataSpace"));
    if (d_.sfrs.empty()) throw InputError("no registers in the data space: the file is cut short or no device's");
    Vectors();
    return std::move(d_);
  }

 private:
  // The line of a place in the text; the end of a text that ends with a
  // line end is on its last line.
  std::size_t LineAt(std::size_t offset) const {
    std::size_t end = std::min(offset, xml_.size());
    if (end == xml_.size() && end > 0 && xml_.back() == '\n') --end;
    return 1 +
           static_cast<std::size_t>(std::count(xml_.begin(), xml_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
  }
  std::size_t LineOf(const pugi::xml_node& node) const {
    const std::ptrdiff_t at = node.offset_debug();
    return at < 0 ? 0 : LineAt(static_cast<std::size_t>(at));
  }
  void Warn(const pugi::xml_node& node, std::string text) {
    messages_.push_back({file_, LineOf(node), std::move(text), false});
  }

  void Name(const pugi::xml_node& root, const std::string& expected) {
    const char* name = Attr(root, "name");
    const auto canonical = name ? CanonicalDeviceName(name) : std::nullopt;
    if (!canonical) throw InputError("the PIC element names no PIC18 device", LineOf(root));
    if (!expected.empty() && *canonical != expected)
      throw InputError("the file describes " + *canonical + ", not " + expected + " (the files disagree)",
                       LineOf(root));
    d_.name = *canonical;
  }

  void CoreOf(const pugi::xml_node& root) {
    const pugi::xml_node set = Child(root, "InstructionSet");
    const char* id = set ? Attr(set, "instructionsetid") : nullptr;
    if (const auto core = id ? CoreOfInstructionSet(id) : std::nullopt) {
      d_.core = *core;
      return;
    }
    d_.core = FamilyCore(d_.name);
    d_.coreFromFamily = true;
    Warn(set ? set : root,
         std::string(id ? "the instruction set id " + EscapeControls(id) + " is none this reader knows"
                        : "no instruction set id") +
             ": the core is taken from the device's family (" + std::string(CoreName(d_.core)) + ")");
  }

  void Interrupts(const pugi::xml_node& list) {
    for (const pugi::xml_node& i : list.children()) {
      if (LocalName(i.name()) != "Interrupt") continue;
      const auto irq = NumberAttr(i, "irq");
      const char* name = Attr(i, "cname");
      if (!irq || name == nullptr || *name == '\0') {
        Warn(i, "an interrupt without a number or a name");
        continue;
      }
      const char* desc = Attr(i, "desc");
      d_.vectors.interrupts.push_back({*irq, name, desc ? desc : ""});
    }
  }

  std::optional<DeviceRange> Sector(const pugi::xml_node& sector) {
    const auto begin = NumberAttr(sector, "beginaddr"), end = NumberAttr(sector, "endaddr");
    if (!begin || !end || *end < *begin) {
      Warn(sector, "a sector without a sound address range");
      return std::nullopt;
    }
    return DeviceRange{*begin, *end};
  }

  void ProgramSpace(const pugi::xml_node& space);
  void ConfigWords(const pugi::xml_node& sector);
  void ConfigFields(const pugi::xml_node& mode, ConfigWord& word);
  void DataSpace(const pugi::xml_node& space);
  void Registers(const pugi::xml_node& sector);
  void RegisterFields(const pugi::xml_node& def, Sfr& sfr);
  void Vectors();

  std::string_view xml_;
  const std::filesystem::path& file_;
  DeviceMessages& messages_;
  Device d_;
  std::vector<std::pair<std::string, std::string>> resets_;  // IVTBASEx registers' por attributes
};

void EdcReader::ProgramSpace(const pugi::xml_node& space) {
  MemoryRegions& m = d_.memory;
  for (const pugi::xml_node& s : space.children()) {
    if (s.type() != pugi::node_element) continue;
    const std::string_view kind = LocalName(s.name());
    std::optional<DeviceRange>* region = kind == "UserIDSector"       ? &m.userIds
                                         : kind == "ConfigFuseSector" ? &m.config
                                         : kind == "EEDataSector"     ? &m.eeprom
                                         : kind == "DIASector"        ? &m.dia
                                         : kind == "DCISector"        ? &m.dci
                                         : kind == "DeviceIDSector"   ? &m.deviceId
                                         : kind == "RevisionIDSector" ? &m.revisionId
                                                                      : nullptr;
    if (kind == "CodeSector") {
      if (const auto r = Sector(s))
        m.programBytes = std::max(m.programBytes, std::min<std::uint32_t>(r->end, 0x200000));
    } else if (region != nullptr) {
      *region = Sector(s);
    }
    if (kind == "ConfigFuseSector") ConfigWords(s);
  }
}

void EdcReader::ConfigWords(const pugi::xml_node& sector) {
  for (const pugi::xml_node& def : sector.children()) {
    if (LocalName(def.name()) != "DCRDef") continue;
    const auto address = NumberAttr(def, "_addr");
    const char* name = Attr(def, "cname");
    if (!address || name == nullptr) {
      Warn(def, "a configuration word without an address or a name");
      continue;
    }
    ConfigWord word{*address,
                    name,
                    static_cast<std::uint8_t>(NumberAttr(def, "impl").value_or(0xFF)),
                    static_cast<std::uint8_t>(NumberAttr(def, "default").value_or(0xFF)),
                    {}};
    for (const pugi::xml_node& mode : Child(def, "DCRModeList").children())
      if (LocalName(mode.name()) == "DCRMode") ConfigFields(mode, word);
    d_.config.push_back(std::move(word));
  }
}

// The fields of one mode. A field of a later mode over the bits of one
// already read is another name for it.
void EdcReader::ConfigFields(const pugi::xml_node& mode, ConfigWord& word) {
  const auto take = [&](const pugi::xml_node& f, const char* name, unsigned at, unsigned width) {
    const auto mask = static_cast<std::uint8_t>(((1u << width) - 1) << at);
    const auto same =
        std::find_if(word.fields.begin(), word.fields.end(), [&](const ConfigField& c) { return c.mask == mask; });
    if (same != word.fields.end()) {
      if (!same->IsNamed(name)) same->aliases.emplace_back(name);
      return;
    }
    const char* desc = Attr(f, "desc");
    ConfigField field{name, {}, desc ? desc : "", mask, {}};
    for (const pugi::xml_node& s : f.children()) {
      if (LocalName(s.name()) != "DCRFieldSemantic") continue;
      const auto value = FieldCondition(Attr(s, "when"));
      const char* option = Attr(s, "cname");
      if (!value || option == nullptr || *value >= (1u << width)) {
        Warn(s, "a setting of " + field.name + " whose condition this reader cannot read");
        continue;
      }
      const char* optionDesc = Attr(s, "desc");
      field.options.push_back({option, optionDesc ? optionDesc : "", static_cast<std::uint8_t>(*value << at)});
    }
    word.fields.push_back(std::move(field));
  };
  if (const pugi::xml_node misfit = WalkFields(mode, "DCRFieldDef", 8, take))
    Warn(misfit, "a configuration field that does not fit its byte");
}

void EdcReader::DataSpace(const pugi::xml_node& space) {
  const unsigned split = 0x60;
  d_.data = CoreDataMemory(d_.core, split);
  std::optional<DeviceRange> accessRam, accessSfr;
  for (const pugi::xml_node& group : space.children()) {
    const std::string_view mode = LocalName(group.name());
    for (const pugi::xml_node& s : group.children()) {
      const std::string_view kind = LocalName(s.name());
      const char* region = Attr(s, "regionid");
      const std::string_view id = region ? region : "";
      if (kind == "SFRDataSector" && mode == "RegardlessOfMode") {
        const auto range = Sector(s);
        if (!range) continue;
        auto& regions = d_.data.sfrRegions;
        if (!regions.empty() && regions.back().end == range->begin)
          regions.back().end = range->end;
        else
          regions.push_back(*range);
        if (id == "accesssfr") accessSfr = range;
        Registers(s);
      } else if (kind == "GPRDataSector" && mode == "TraditionalModeOnly" && id == "accessram") {
        accessRam = Sector(s);
      }
    }
  }
  if (accessRam && accessSfr && accessRam->size() + accessSfr->size() == 0x100) {
    d_.data.accessRam = *accessRam;
    d_.data.accessSfr = *accessSfr;
  } else {
    Warn(space, "no access RAM and access SFR sectors that make up the access bank: the core's usual one is taken");
  }
}

// Every register of a sector, also those inside joined and multiplexed
// registers; the walk goes down and across without recursion.
void EdcReader::Registers(const pugi::xml_node& sector) {
  pugi::xml_node node = sector.first_child();
  while (node && node != sector) {
    const std::string_view kind = LocalName(node.name());
    if (kind == "SFRDef" || kind == "JoinedSFRDef") {
      const auto address = NumberAttr(node, "_addr");
      const auto width = NumberAttr(node, "nzwidth");
      const char* name = Attr(node, "cname");
      if (address && *address <= 0x3FFF && width && *width >= 8 && *width <= 32 && name && *name) {
        if (const char* por = Attr(node, "por"); por && std::string_view(name).starts_with("IVTBASE"))
          resets_.emplace_back(name, por);
        Sfr sfr{*address, name, static_cast<std::uint8_t>(*width / 8 * 8), {}};
        RegisterFields(node, sfr);
        // Older names of the register (LegacyAlias, MigrationAlias) name it too.
        for (const pugi::xml_node& alias : Child(node, "AliasList").children())
          if (const char* other = Attr(alias, "cname"); other && *other && alias.type() == pugi::node_element)
            d_.sfrs.push_back({sfr.address, other, sfr.width, {}});
        d_.sfrs.push_back(std::move(sfr));
      } else {
        Warn(node, "a register without a sound address, width or name");
      }
    }
    const bool descend = kind == "JoinedSFRDef" || kind == "MuxedSFRDef" || kind == "SelectSFR";
    if (descend && node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != sector && !node.next_sibling()) node = node.parent();
    if (node && node != sector) node = node.next_sibling();
  }
}

void EdcReader::RegisterFields(const pugi::xml_node& def, Sfr& sfr) {
  for (const pugi::xml_node& mode : Child(def, "SFRModeList").children()) {
    if (LocalName(mode.name()) != "SFRMode") continue;
    const auto take = [&](const pugi::xml_node&, const char* name, unsigned at, unsigned width) {
      sfr.fields.push_back({name, static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(width)});
    };
    if (const pugi::xml_node misfit = WalkFields(mode, "SFRFieldDef", sfr.width, take))
      Warn(misfit, "a field of " + sfr.name + " that does not fit the register");
  }
}

// The vector table: on a part with MVECEN and IVTBASE registers; IVTBASE's
// reset value from their por attributes.
void EdcReader::Vectors() {
  d_.Finish();
  const Sfr* low = d_.SfrNamed("IVTBASEL");
  d_.vectors.hasVectorTable = low != nullptr && d_.Mvecen().has_value();
  if (!d_.vectors.hasVectorTable) return;
  d_.vectors.ivtBaseRegister = low->address;
  // "00001000", "---00000": the bits after reset, '-' and 'x' as 0.
  const auto reset = [&](std::string_view reg) -> std::uint32_t {
    for (const auto& [name, por] : resets_) {
      if (name != reg) continue;
      std::uint32_t v = 0;
      for (const char c : por) v = v << 1 | (c == '1' ? 1u : 0u);
      return v & 0xFF;
    }
    return 0;
  };
  d_.vectors.ivtBaseDefault = reset("IVTBASEL") | reset("IVTBASEH") << 8 | reset("IVTBASEU") << 16;
  // A table over the reset vector cannot be: the data sheets give 0x000008
  // (some files give 0, where the part's .ini gives 8).
  if (d_.vectors.ivtBaseDefault < 0x08) {
    messages_.push_back({file_, 0, "IVTBASE's reset value in the file is below 0x000008: 0x000008 is taken", false});
    d_.vectors.ivtBaseDefault = 0x08;
  }
}

}  // namespace

std::optional<Core> CoreOfInstructionSet(std::string_view id) {
  if (id == "cpu_pic18f_v6") return Core::kV6;
  if (id == "egg" || id == "pic18") return Core::kClassic;
  return std::nullopt;
}

Device ReadEdcText(std::string_view xml, const std::string& name, const std::filesystem::path& file,
                   DeviceMessages& messages) {
  return EdcReader(xml, file, messages).Read(name);
}

Device ReadEdcDevice(const PackDeviceFiles& files, DeviceMessages& messages) {
  Device d = ReadingFile(files.edc, [&] {
    const std::string xml = ReadDeviceFile(files.edc);
    return ReadEdcText(xml, files.name, files.edc, messages);
  });
  d.origin = {DeviceSourceKind::kPackEdc, {files.edc}, files.packName, files.version};
  d.Finish();
  return d;
}

std::optional<Core> PeekEdcCore(const std::filesystem::path& file) {
  // The element stands near the top (after the programming and architecture
  // parts, about 5 KB in); a document cut short is read as far as it goes.
  constexpr std::string_view kTag = "InstructionSet";
  const std::string head = ReadFileHead(file, 64 * 1024, [&](std::string_view h) {
    const std::size_t at = h.find(kTag);
    return at != std::string_view::npos && h.find('>', at) != std::string_view::npos;
  });
  pugi::xml_document doc;
  doc.load_buffer(head.data(), head.size(), pugi::parse_default, pugi::encoding_utf8);
  const pugi::xml_node set = Child(doc.document_element(), "InstructionSet");
  const char* id = set ? Attr(set, "instructionsetid") : nullptr;
  return id ? CoreOfInstructionSet(id) : std::nullopt;
}

}  // namespace tolvane
