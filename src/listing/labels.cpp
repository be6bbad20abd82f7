/*
 * Gathers the addresses in program memory that get a label, gives each one kind and a name, and
 * answers lookups by address. Labels::Collect hands the image, the analysis and the optional
 * project to a Collector, which pools candidates from names, routines, tables and references,
 * drops those where no line starts, then sorts and thins them to one per address. At and NextAfter
 * search that sorted list by halving, so they depend on its order. GpasmWritable decides which
 * instructions count as instruction lines, and so where a line can start.
 */
#include "listing/labels.h"

#include <algorithm>
#include <optional>

#include "convert/convert.h"

namespace tolvane {

namespace {

constexpr std::uint32_t kProgramEnd = 0x200000;

class Collector {
 public:
  Collector(const MemoryImage& image, const Analysis& analysis, const DecodeOptions& decode)
      : image_(image), analysis_(analysis), decode_(decode) {}

  // Candidates may repeat freely here, since the sort and the erase at the end settle duplicates.
  // Named addresses that can't carry a label go to `unplaced`, while the other sources drop theirs
  // silently through `add`.
  std::vector<Label> Collect(const Project* project, std::vector<std::uint32_t>& unplaced) const {
    std::vector<Label> labels;
    const auto add = [&](std::uint32_t a, LabelKind kind) {
      if (Placeable(a)) labels.push_back({a, kind});
    };
    if (project)
      for (const NameKind kind : {NameKind::kCode, NameKind::kData})
        for (const auto& [a, name] : project->Names(kind)) {
          if (Placeable(a)) labels.push_back({a, kind == NameKind::kCode ? LabelKind::kTarget : LabelKind::kTable});
          else unplaced.push_back(a);
        }
    for (const Routine& r : analysis_.Routines()) add(r.entry, r.vector ? LabelKind::kVector : LabelKind::kRoutine);
    for (const Table& t : analysis_.Tables()) add(t.start, LabelKind::kTable);
    // References of other kinds add no label.
    for (const Reference& r : analysis_.References())
      if (r.kind == RefKind::kCall || r.kind == RefKind::kGoto || r.kind == RefKind::kBranch)
        add(r.to, LabelKind::kTarget);
      else if (IsAddressTableEntry(r))  // code as a target, data as a table
        add(r.to, analysis_.RoleAt(r.to) == WordRole::kCode ? LabelKind::kTarget : LabelKind::kTable);
    // The kind breaks ties between equal addresses, so the erase below, which keeps the first of
    // each run, leaves the kind with the lowest enum value. Reordering LabelKind would change
    // which kind wins.
    std::stable_sort(labels.begin(), labels.end(), [](const Label& x, const Label& y) {
      return x.address != y.address ? x.address < y.address : x.kind < y.kind;
    });
    labels.erase(std::unique(labels.begin(), labels.end(),
                             [](const Label& x, const Label& y) { return x.address == y.address; }),
                 labels.end());
    return labels;
  }

 private:
  // Low byte first: bytes 12 EF at `a` give 0xEF12. Nothing when either byte is absent from the
  // image.
  std::optional<std::uint16_t> Word(std::uint32_t a) const {
    const auto lo = image_.At(a), hi = image_.At(a + 1);
    if (!lo || !hi) return std::nullopt;
    return static_cast<std::uint16_t>(*lo | *hi << 8);
  }

  // Whether the instruction the flow reached at `a` is written as such (and
  // not as a dw): gpasm gives it back, and its second word is there.
  bool WrittenAsInstruction(std::uint32_t a) const {
    if (analysis_.RoleAt(a) != WordRole::kCode) return false;
    const auto first = Word(a);
    if (!first) return false;
    const Instruction insn = Decode(*first, Word(a + 2), decode_);
    if (!GpasmWritable(insn)) return false;
    const WordRole second = analysis_.RoleAt(a + 2);
    return insn.size == 1 || second == WordRole::kOperand || second == WordRole::kCode;
  }

  // Whether the reference is an address in a table a reader marked (not a
  // case of a computed jump, which follows the jump as code).
  bool IsAddressTableEntry(const Reference& r) const {
    return r.kind == RefKind::kTableEntry && analysis_.DataFormAt(r.from) == DataForm::kAddressTable;
  }

  // Whether a line of program memory starts at `a` (an instruction's second
  // word is inside its line, even where the flow reached that word as an
  // instruction too).
  bool Placeable(std::uint32_t a) const {
    // Instructions lie on even addresses, so an odd target has no line of its own.
    if (a % 2 != 0 || a >= kProgramEnd) return false;
    const WordRole role = analysis_.RoleAt(a);
    if (role == WordRole::kAbsent || role == WordRole::kOperand) return false;
    // The test for a >= 2 keeps the unsigned subtraction from wrapping at address 0. For a
    // two-word instruction at 0x100, 0x102 is refused even if its role is code; were the word at
    // 0x100 written as a dw, 0x102 would start its own line and be accepted.
    if (a >= 2 && analysis_.RoleAt(a - 2) == WordRole::kCode && WrittenAsInstruction(a - 2)) {
      const auto before = Word(a - 2);
      if (before && IsTwoWordForm(ClassOf(*before, decode_).form)) return false;
    }
    return true;
  }

  // Held by reference, so the image and the analysis must outlive the collector.
  const MemoryImage& image_;
  const Analysis& analysis_;
  DecodeOptions decode_;
};

}  // namespace

const char* LabelKindName(LabelKind kind) {
  switch (kind) {
    case LabelKind::kVector: return "vector";
    case LabelKind::kRoutine: return "routine";
    case LabelKind::kTable: return "table";
    case LabelKind::kTarget: return "target";
  }
  return "target";
}

std::string GeneratedLabelName(const Label& label) {
  if (label.kind == LabelKind::kVector) {
    switch (label.address) {
      case 0x00: return "RESET_VECTOR";
      case 0x08: return "HIGH_INT";
      case 0x18: return "LOW_INT";
      default: break;
    }
  }
  // Indexed by the numeric value of LabelKind, so the letters must stay in the enum's order.
  // Address 0x120 gives a name ending in "_000120", and a vector at an address not listed above
  // gets this form too.
  static constexpr char kPrefix[] = {'V', 'R', 'T', 'L'};
  char buf[16] = {kPrefix[static_cast<int>(label.kind)], '_'};
  return {buf, PutHex(buf + 2, label.address, 6)};
}

bool GpasmWritable(const Instruction& insn) {
  if (!insn.valid()) return false;
  switch (insn.opcode) {
    case Opcode::kNopSecondWord:
      return false;  // assembling "nop" gives 0000
    case Opcode::kMovlb:
      return insn.k <= 0x0F;  // gpasm keeps four bank bits
    case Opcode::kMovff:
    case Opcode::kMovsf:
      return !IsForbiddenDestination(insn.fd);
    default:
      return true;
  }
}

Labels Labels::Collect(const MemoryImage& image, const Analysis& analysis, const DecodeOptions& decode,
                       const Project* project) {
  Labels labels;
  labels.labels_ = Collector(image, analysis, decode).Collect(project, labels.unplaced_);
  if (project) {
    // A name that NameRefusal objects to is left out, but its address keeps its label.
    for (const Label& l : labels.labels_)
      if (const std::string* name = project->LabelNameAt(l.address); name && NameRefusal(*name).empty())
        labels.readerNames_.emplace(l.address, *name);
    // Code names were gathered before data names, so the addresses may be out of order, and one
    // named as both appears twice.
    std::sort(labels.unplaced_.begin(), labels.unplaced_.end());
    labels.unplaced_.erase(std::unique(labels.unplaced_.begin(), labels.unplaced_.end()), labels.unplaced_.end());
  }
  return labels;
}

// Null when no label sits exactly at `address`. The pointer leads into labels_ and is good only as
// long as that vector is unchanged.
const Label* Labels::At(std::uint32_t address) const {
  const auto it = std::lower_bound(labels_.begin(), labels_.end(), address,
                                   [](const Label& l, std::uint32_t v) { return l.address < v; });
  return it != labels_.end() && it->address == address ? &*it : nullptr;
}

// Strictly after `address`, and capped at `end`: with labels at 0x10 and 0x20, asking from 0x10
// gives 0x20 for an end of 0x40, but 0x18 for an end of 0x18.
std::uint32_t Labels::NextAfter(std::uint32_t address, std::uint32_t end) const {
  const auto it = std::upper_bound(labels_.begin(), labels_.end(), address,
                                   [](std::uint32_t v, const Label& l) { return v < l.address; });
  return it == labels_.end() ? end : std::min(end, it->address);
}

}  // namespace tolvane
