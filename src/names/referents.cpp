#include "names/referents.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace tolvane {

namespace {

std::optional<std::uint16_t> WordAt(const MemoryImage& image, std::uint32_t address) {
  const auto low = image.At(address), high = image.At(address + 1);
  if (!low || !high) return std::nullopt;
  return static_cast<std::uint16_t>(*low | *high << 8);
}

bool HasFileOperand(OperandForm form) {
  return form == OperandForm::kFileDestAccess || form == OperandForm::kFileAccess ||
         form == OperandForm::kFileBitAccess;
}

std::string HexText(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

}  // namespace

std::optional<Referent> ReferentAt(const MemoryImage& image, const Analysis& analysis, const DecodeOptions& decode,
                                   std::uint32_t address, bool labelLine) {
  const Referent self{Referent::Kind::kCode, address};
  if (labelLine) return self;
  if (analysis.RoleAt(address) == WordRole::kCode) {
    if (const auto word = WordAt(image, address)) {
      const Instruction insn = Decode(*word, WordAt(image, address + 2), decode);
      if (const auto target = BranchTarget(insn, address); target && *target >= 0)
        return Referent{Referent::Kind::kCode, static_cast<std::uint32_t>(*target)};
      if (const TableLoad* load = analysis.TableLoadAt(address)) return Referent{Referent::Kind::kCode, load->table};
      if (HasFileOperand(insn.form))
        if (const auto reg = analysis.RegisterOf(address, insn)) return Referent{Referent::Kind::kRegister, *reg};
      if (insn.form == OperandForm::kTwoFiles) return Referent{Referent::Kind::kRegister, insn.f};
    }
  }
  if (!analysis.ReferencesTo(address).empty() || analysis.RoutineAt(address) || analysis.TableAt(address)) return self;
  return std::nullopt;
}

std::vector<Referrer> ReferrersOf(const Analysis& analysis, const Referent& referent) {
  std::vector<Referrer> out;
  if (referent.kind == Referent::Kind::kRegister) {
    const auto accesses = analysis.AccessesOf(static_cast<std::uint16_t>(referent.address));
    out.reserve(accesses.size());
    for (const RegisterAccess& a : accesses) out.push_back({a.at, AccessName(a.access)});
    return out;
  }
  for (const Reference& r : analysis.ReferencesTo(referent.address)) out.push_back({r.from, RefKindName(r.kind)});
  for (const TableLoad& load : analysis.TableLoads())
    if (load.table == referent.address) out.push_back({load.at, "table load"});
  std::stable_sort(out.begin(), out.end(), [](const Referrer& a, const Referrer& b) { return a.from < b.from; });
  return out;
}

std::string ReferentName(const Referent& referent, const Labels& labels, const SfrTable& sfr, bool deviceSelected,
                         const Project* project) {
  if (referent.kind == Referent::Kind::kRegister) {
    if (const std::string* name = project ? project->NameAt(NameKind::kRegister, referent.address) : nullptr;
        name && NameRefusal(*name).empty())
      return *name;
    const std::string digits = HexText(referent.address, 3);
    // The access bank's SFR half by the names the listing gives it; banked
    // SFRs by the device's entries.
    if (referent.address >= 0xF00 && (referent.address & 0xFF) >= sfr.AccessSplit())
      if (const auto name = sfr.AccessName(referent.address & 0xFF, deviceSelected)) return std::string(*name);
    const std::string_view name = sfr.LookupSfrNameView(digits, deviceSelected);
    return name == digits ? "0x" + digits : std::string(name);
  }
  if (const Label* label = labels.At(referent.address)) return labels.Name(*label);
  return "0x" + HexText(referent.address, 6);
}

const Routine* RoutineHolding(const Analysis& analysis, std::uint32_t address) {
  const Routine* holding = nullptr;
  for (const Routine& r : analysis.Routines()) {
    if (r.entry > address || (holding && holding->entry > r.entry)) continue;
    if (std::any_of(r.extent.begin(), r.extent.end(),
                    [&](const AddressRange& range) { return address >= range.start && address < range.end; }))
      holding = &r;
  }
  return holding;
}

}  // namespace tolvane
