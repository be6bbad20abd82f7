#include "names/labels.h"

#include <algorithm>
#include <optional>

#include "text/convert.h"

namespace tolvane {

namespace {

constexpr std::uint32_t kProgramEnd = 0x200000;

class Collector {
 public:
  Collector(const MemoryImage& image, const Analysis& analysis, const DecodeOptions& decode)
      : image_(image), analysis_(analysis), decode_(decode) {}

  // The program's own labels, by address, one an address.
  std::vector<Label> Own() const {
    std::vector<Label> labels;
    const auto add = [&](std::uint32_t a, LabelKind kind) {
      if (Placeable(a)) labels.push_back({a, kind});
    };
    for (const Routine& r : analysis_.Routines()) add(r.entry, r.vector ? LabelKind::kVector : LabelKind::kRoutine);
    for (const Table& t : analysis_.Tables()) add(t.start, LabelKind::kTable);
    for (const Reference& r : analysis_.References())
      if (r.kind == RefKind::kCall || r.kind == RefKind::kGoto || r.kind == RefKind::kBranch)
        add(r.to, LabelKind::kTarget);
      else if (IsAddressTableEntry(r))  // code as a target, data as a table
        add(r.to, analysis_.RoleAt(r.to) == WordRole::kCode ? LabelKind::kTarget : LabelKind::kTable);
    SortAndMerge(labels);
    return labels;
  }

  // The own labels and those a reader's names add.
  std::vector<Label> With(const std::vector<Label>& own, const Project& project,
                          std::vector<std::uint32_t>& unplaced) const {
    std::vector<Label> labels;
    for (const NameKind kind : {NameKind::kCode, NameKind::kData})
      for (const auto& [a, name] : project.Names(kind)) {
        if (Placeable(a))
          labels.push_back({a, ReaderKind(kind)});
        else
          unplaced.push_back(a);
      }
    labels.insert(labels.end(), own.begin(), own.end());
    SortAndMerge(labels);
    return labels;
  }

  // The kind of label a reader's name of a kind adds.
  static LabelKind ReaderKind(NameKind kind) {
    return kind == NameKind::kCode ? LabelKind::kTarget : LabelKind::kTable;
  }

  // By address; of labels at one address the first kind: a vector over a
  // routine over a table over a target.
  static void SortAndMerge(std::vector<Label>& labels) {
    std::stable_sort(labels.begin(), labels.end(), [](const Label& x, const Label& y) {
      return x.address != y.address ? x.address < y.address : x.kind < y.kind;
    });
    labels.erase(std::unique(labels.begin(), labels.end(),
                             [](const Label& x, const Label& y) { return x.address == y.address; }),
                 labels.end());
  }

 private:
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
    if (a % 2 != 0 || a >= kProgramEnd) return false;
    const WordRole role = analysis_.RoleAt(a);
    if (role == WordRole::kAbsent || role == WordRole::kOperand) return false;
    if (a >= 2 && analysis_.RoleAt(a - 2) == WordRole::kCode && WrittenAsInstruction(a - 2)) {
      const auto before = Word(a - 2);
      if (before && IsTwoWordForm(ClassOf(*before, decode_).form)) return false;
    }
    return true;
  }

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
  static constexpr char kPrefix[] = {'V', 'R', 'T', 'L'};
  char buf[16] = {kPrefix[static_cast<int>(label.kind)], '_'};
  return {buf, PutHex(buf + 2, label.address, 6)};
}

bool GpasmWritable(const Instruction& insn) {
  if (!insn.valid()) return false;
  switch (insn.opcode) {
    case Opcode::kNopSecondWord: return false;   // assembling "nop" gives 0000
    case Opcode::kMovlb: return insn.k <= 0x0F;  // gpasm keeps four bank bits
    case Opcode::kMovff:
    case Opcode::kMovsf: return !IsForbiddenDestination(insn.fd);
    default: return true;
  }
}

Labels Labels::Collect(const MemoryImage& image, const Analysis& analysis, const DecodeOptions& decode,
                       const Project* project) {
  Labels labels;
  const Collector collector(image, analysis, decode);
  labels.own_ = collector.Own();
  if (!project) {
    labels.labels_ = labels.own_;
    return labels;
  }
  labels.labels_ = collector.With(labels.own_, *project, labels.unplaced_);
  for (const Label& l : labels.labels_) labels.TakeName(*project, l.address);
  std::sort(labels.unplaced_.begin(), labels.unplaced_.end());
  labels.unplaced_.erase(std::unique(labels.unplaced_.begin(), labels.unplaced_.end()), labels.unplaced_.end());
  return labels;
}

void Labels::TakeName(const Project& project, std::uint32_t address) {
  if (const std::string* name = project.LabelNameAt(address); name && NameRefusal(*name).empty())
    readerNames_.insert_or_assign(address, *name);
  else
    readerNames_.erase(address);
}

bool Labels::Rename(const Project& project, std::uint32_t address) {
  const Label* own = Find(own_, address);
  const Label* now = At(address);
  if (!own || !now) return false;  // the reader's name may be what places the label
  LabelKind kind = own->kind;
  for (const NameKind k : {NameKind::kCode, NameKind::kData})
    if (project.NameAt(k, address)) kind = std::min(kind, Collector::ReaderKind(k));
  if (kind != now->kind) return false;
  TakeName(project, address);
  return true;
}

const Label* Labels::Find(const std::vector<Label>& labels, std::uint32_t address) {
  const auto it = std::lower_bound(labels.begin(), labels.end(), address,
                                   [](const Label& l, std::uint32_t v) { return l.address < v; });
  return it != labels.end() && it->address == address ? &*it : nullptr;
}

const Label* Labels::At(std::uint32_t address) const { return Find(labels_, address); }

std::uint32_t Labels::NextAfter(std::uint32_t address, std::uint32_t end) const {
  const auto it = std::upper_bound(labels_.begin(), labels_.end(), address,
                                   [](std::uint32_t v, const Label& l) { return v < l.address; });
  return it == labels_.end() ? end : std::min(end, it->address);
}

}  // namespace tolvane
