#include "analysis/analysis.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "hex/address_space.h"

namespace tolvane {

namespace {

// Full twelve-bit data memory addresses. An instruction's file operand carries only the low byte,
// so PCL appears there as 0xF9.
constexpr std::uint16_t kPcl = 0xFF9, kBsr = 0xFE0, kWreg = 0xFE8;
// The three must stay consecutive and in this order: TakeIntoLoad turns a register into its byte
// number by subtracting kTblptrl, so 0xFF7 gives 1, the high byte.
constexpr std::uint16_t kTblptrl = 0xFF6, kTblptrh = 0xFF7, kTblptru = 0xFF8;
// The reset vector and the two interrupt vectors.
constexpr std::uint32_t kResetVector = 0x0000, kHighVector = 0x0008, kLowVector = 0x0018;
// A table load is looked for this many instructions back from a table read.
constexpr int kTableLoadReach = 32;
// Paths can multiply at every instruction with several jumps to it, so a limit on depth alone
// would not bound the work for one read.
constexpr int kTableLoadVisits = 512;
// At least this many words of printable characters in a row are text.
constexpr std::uint32_t kTextRunWords = 3;
// At least this many FFFF words in a row are erased memory.
constexpr std::uint32_t kErasedRunWords = 16;

// Both are negative, so a test for below zero catches either one, while real BSR and W values are
// zero or more.
constexpr std::int16_t kUnknown = -1, kUnvisited = -2;

// Tabs, line ends and NUL are outside the range and so break a run of text.
bool IsPrintable(unsigned b) { return b >= 0x20 && b <= 0x7E; }

// After these the next word is not reached by falling through. Calls are left out because the
// called routine is taken to return to the next instruction.
bool EndsPath(Opcode op) {
  return op == Opcode::kReturn || op == Opcode::kRetfie || op == Opcode::kRetlw || op == Opcode::kReset ||
         op == Opcode::kGoto || op == Opcode::kBra;
}

bool IsSkip(Opcode op) {
  switch (op) {
    case Opcode::kBtfsc:
    case Opcode::kBtfss:
    case Opcode::kCpfseq:
    case Opcode::kCpfsgt:
    case Opcode::kCpfslt:
    case Opcode::kDecfsz:
    case Opcode::kDcfsnz:
    case Opcode::kIncfsz:
    case Opcode::kInfsnz:
    case Opcode::kTstfsz: return true;
    default: return false;
  }
}

bool IsConditionalBranch(Opcode op) {
  switch (op) {
    case Opcode::kBc:
    case Opcode::kBn:
    case Opcode::kBnc:
    case Opcode::kBnn:
    case Opcode::kBnov:
    case Opcode::kBnz:
    case Opcode::kBov:
    case Opcode::kBz: return true;
    default: return false;
  }
}

// Forms whose operand is an eight-bit register number with an access bit. MOVFF and MOVSF carry
// register addresses of their own and are handled apart by the callers.
bool IsFileForm(OperandForm form) {
  return form == OperandForm::kFileDestAccess || form == OperandForm::kFileAccess ||
         form == OperandForm::kFileBitAccess;
}

// What an instruction does to the register its file operand names.
std::optional<Access> FileAccess(const Instruction& insn) {
  switch (insn.opcode) {
    case Opcode::kCpfseq:
    case Opcode::kCpfsgt:
    case Opcode::kCpfslt:
    case Opcode::kTstfsz:
    case Opcode::kBtfsc:
    case Opcode::kBtfss:
    case Opcode::kMulwf: return Access::kRead;
    case Opcode::kMovwf:
    case Opcode::kClrf:
    case Opcode::kSetf: return Access::kWrite;
    case Opcode::kBsf:
    case Opcode::kBcf:
    case Opcode::kBtg:
    case Opcode::kNegf: return Access::kReadWrite;
    default:
      if (insn.form == OperandForm::kFileDestAccess) return insn.d ? Access::kReadWrite : Access::kRead;
      return std::nullopt;
  }
}

// Whether an instruction leaves W as it was, its file destination aside.
bool KeepsW(const Instruction& insn) {
  switch (insn.opcode) {
    case Opcode::kMovwf:
    case Opcode::kMovlb:
    case Opcode::kLfsr:
    case Opcode::kNop:
    case Opcode::kNopSecondWord:
    case Opcode::kBsf:
    case Opcode::kBcf:
    case Opcode::kBtg:
    case Opcode::kClrf:
    case Opcode::kSetf:
    case Opcode::kMovff:
    case Opcode::kTblrd:
    case Opcode::kTblwt:
    case Opcode::kCpfseq:
    case Opcode::kCpfsgt:
    case Opcode::kCpfslt:
    case Opcode::kTstfsz:
    case Opcode::kMulwf:
    case Opcode::kMullw:
    case Opcode::kBtfsc:
    case Opcode::kBtfss:
    case Opcode::kNegf:
    case Opcode::kClrwdt:
    case Opcode::kSleep: return true;
    default:
      if (IsConditionalBranch(insn.opcode) || insn.opcode == Opcode::kBra || insn.opcode == Opcode::kGoto) return true;
      return insn.form == OperandForm::kFileDestAccess && insn.d == 1;
  }
}

}  // namespace

// The switch has no default, so compilers that warn about unhandled enumerators point here when a
// kind is added. The empty text is reached only by a value outside the enumeration.
const char* RefKindName(RefKind kind) {
  switch (kind) {
    case RefKind::kCall: return "call";
    case RefKind::kGoto: return "goto";
    case RefKind::kBranch: return "branch";
    case RefKind::kSkip: return "skip";
    case RefKind::kTableEntry: return "table entry";
    case RefKind::kTableRead: return "table read";
  }
  return "";
}

const char* AccessName(Access access) {
  switch (access) {
    case Access::kRead: return "read";
    case Access::kWrite: return "write";
    case Access::kReadWrite: return "read-modify-write";
  }
  return "";
}

const char* RegionKindName(RegionKind kind) {
  switch (kind) {
    case RegionKind::kCode: return "code";
    case RegionKind::kData: return "data";
    case RegionKind::kText: return "text";
    case RegionKind::kErased: return "erased";
    case RegionKind::kConfig: return "config";
    case RegionKind::kId: return "id";
    case RegionKind::kEeprom: return "eeprom";
    case RegionKind::kOther: return "other";
    case RegionKind::kBytes: return "bytes";
    case RegionKind::kAddressTable: return "address table";
  }
  return "";
}

class Analyzer {
 public:
  Analyzer(const MemoryImage& image, const AnalysisOptions& options, Analysis& out)
      : image_(image), options_(options), out_(out) {}

  void Run() {
    out_.accessSplit_ = options_.sfr && options_.deviceSelected ? options_.sfr->AccessSplit() : 0x60;
    LoadWords();
    FindEntries();
    Flow();
    SortReferences(0);
    FindRoutines();
    FindBsrWrites();
    TrackBsr();
    FindRegisterAccesses();
    MarkDataForms();
    const std::size_t flowReferences = out_.references_.size();
    FindAddressTableEntries();  // adds the entries of tables of addresses, which bound the tables read
    if (out_.references_.size() > flowReferences) SortReferences(flowReferences);
    const std::size_t sortedReferences = out_.references_.size();
    FindTables();  // adds the table reads
    SortReferences(sortedReferences);
    ClassifyData();
    MakeRegions();
    std::sort(out_.overlaps_.begin(), out_.overlaps_.end());
    out_.overlaps_.erase(std::unique(out_.overlaps_.begin(), out_.overlaps_.end()), out_.overlaps_.end());
    std::sort(out_.invalid_.begin(), out_.invalid_.end());
  }

 private:
  // Sorts the references by target, then by the referring address and kind,
  // each once; those before `sorted` are so already.
  void SortReferences(std::size_t sorted) {
    std::vector<Reference>& refs = out_.references_;
    const auto before = [](const Reference& a, const Reference& b) {
      return a.to != b.to ? a.to < b.to : a.from != b.from ? a.from < b.from : a.kind < b.kind;
    };
    const auto middle = refs.begin() + static_cast<std::ptrdiff_t>(sorted);
    // Sorted as numbers that order as the references do (an instruction's
    // address fits in 29 bits, a kind in 3): faster to compare and to move.
    static_assert(kProgramMemoryEnd <= (1u << 29) && static_cast<unsigned>(RefKind::kTableRead) < 8);
    std::vector<std::uint64_t> keys;
    keys.reserve(static_cast<std::size_t>(refs.end() - middle));
    for (auto it = middle; it != refs.end(); ++it)
      keys.push_back(std::uint64_t{it->to} << 32 | it->from << 3 | static_cast<unsigned>(it->kind));
    std::sort(keys.begin(), keys.end());
    auto at = middle;
    for (const std::uint64_t key : keys)
      *at++ = {static_cast<std::uint32_t>(key) >> 3, static_cast<std::uint32_t>(key >> 32),
               static_cast<RefKind>(key & 7)};
    std::inplace_merge(refs.begin(), middle, refs.end(), before);
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
  }

  // --- words of program memory --------------------------------------------
  std::size_t Words() const { return words_.size(); }
  // True only if both bytes of the word are in the image. An address past the end gives false, so
  // callers may probe a + 2 without checking first.
  bool Whole(std::uint32_t a) const { return a / 2 < Words() && present_[a / 2] == 3; }
  // Has no bounds check and reads a byte the image lacks as 0, so test Whole first.
  std::uint16_t WordAt(std::uint32_t a) const { return words_[a / 2]; }

  void LoadWords() {
    std::uint32_t end = 0;
    for (const MemoryRun& run : image_.Runs()) {
      if (run.address >= kProgramMemoryEnd) break;
      end = static_cast<std::uint32_t>(std::min<std::uint64_t>(run.end(), kProgramMemoryEnd));
    }
    end = (end + 1) & ~1u;
    out_.limit_ = end;
    words_.assign(end / 2, 0);
    present_.assign(end / 2, 0);
    for (const MemoryRun& run : image_.Runs()) {
      if (run.address >= end) break;
      const std::uint32_t stop = static_cast<std::uint32_t>(std::min<std::uint64_t>(run.end(), end));
      const auto byteAt = [&](std::uint32_t a) { return run.bytes[a - run.address]; };
      // One byte of a word; its other byte may come from another run.
      const auto putByte = [&](std::uint32_t a) {
        std::uint16_t& w = words_[a / 2];
        if (a % 2 == 0) {
          w = static_cast<std::uint16_t>((w & 0xFF00) | byteAt(a));
          present_[a / 2] |= 1;
        } else {
          w = static_cast<std::uint16_t>((w & 0x00FF) | byteAt(a) << 8);
          present_[a / 2] |= 2;
        }
      };
      std::uint32_t a = run.address;
      if (a % 2 != 0 && a < stop) putByte(a++);
      for (; a + 1 < stop; a += 2) {
        words_[a / 2] = static_cast<std::uint16_t>(byteAt(a) | byteAt(a + 1) << 8);
        present_[a / 2] = 3;
      }
      if (a < stop) putByte(a);
    }
    out_.roles_.resize(end / 2);
    for (std::size_t i = 0; i < present_.size(); ++i)
      out_.roles_[i] = present_[i] != 0 ? WordRole::kData : WordRole::kAbsent;
    blocked_.assign(end / 2, false);
    for (const AnalysisHints::Range& r : options_.hints.ranges) {
      if (r.mark == AnalysisHints::Mark::kCode) continue;
      for (std::uint32_t a = r.start & ~1u; a < r.end && a < end; a += 2) blocked_[a / 2] = true;
    }
  }

  // The opcode of the word at `a`, which the word alone tells: cheaper than
  // decoding where nothing else of the instruction is needed.
  Opcode OpcodeAt(std::uint32_t a) const { return ClassOf(WordAt(a), options_.decode).opcode; }

  // A following word that is incomplete or marked as data is withheld from the decoder, so a
  // two-word instruction cannot take it as its operand. The word at `a` itself must lie inside the
  // image.
  Instruction DecodeAt(std::uint32_t a) const {
    const std::int32_t next = Whole(a + 2) && !blocked_[(a + 2) / 2] ? WordAt(a + 2) : kNoNextWord;
    return DecodeWord(WordAt(a), next, options_.decode);
  }

  // The words a skip passes over: the next instruction's one or two.
  std::uint32_t SkipLength(std::uint32_t next) const {
    // For a skip at 0x100 whose next instruction is a GOTO at 0x102, the length is 4 and the skip
    // lands on 0x106; over a one-word instruction it would land on 0x104. A word not fully in the
    // image counts as one word.
    if (!Whole(next)) return 2;
    return IsTwoWordForm(ClassOf(WordAt(next), options_.decode).form) ? 4 : 2;
  }

  // --- the flow ------------------------------------------------------------
  void FindEntries() {
    std::vector<std::uint32_t>& entries = out_.entries_;
    if (Whole(kResetVector)) {
      entries.push_back(kResetVector);
    } else {
      // An image linked behind a boot loader: its first word starts it.
      for (std::size_t i = 0; i < Words(); ++i)
        if (present_[i] == 3) {
          entries.push_back(static_cast<std::uint32_t>(2 * i));
          break;
        }
    }
    resetEntry_ = entries.empty() ? std::optional<std::uint32_t>() : std::optional<std::uint32_t>(entries[0]);
    // The vectors are looked for relative to the first entry: an image that begins at 0x2000 has
    // them at 0x2008 and 0x2018.
    const std::uint32_t base = entries.empty() ? 0 : entries[0];
    for (const std::uint32_t v : {base + kHighVector, base + kLowVector})
      if (Whole(v)) {
        entries.push_back(v);
        vectors_.push_back(v);
      }
    for (const std::uint32_t e : options_.hints.entries) entries.push_back(e);
    // The flow also starts where the reader marked code, which makes no routine.
    seeds_ = entries;
    for (const AnalysisHints::Range& r : options_.hints.ranges)
      if (r.mark == AnalysisHints::Mark::kCode) seeds_.push_back(r.start & ~1u);
  }

  // Calls f(target, kind) for every place the instruction at `a` goes on to;
  // with `calls` false, not into the routines it calls (their return is
  // taken as the next instruction).
  template <class F>
  void ForEachSuccessor(std::uint32_t a, const Instruction& insn, bool calls, F&& f) const {
    // insn.size counts words, so a two-word instruction at 0x40 goes on at 0x44.
    const std::uint32_t next = a + 2u * insn.size;
    // With its second word missing, neither the target nor the place to continue is known, so the
    // path ends here.
    if (insn.fault == DecodeFault::kSecondWordMissing) return;
    // Dereferences the target without a test, so it may be called only after inRange has said yes.
    const auto target = [&] { return static_cast<std::uint32_t>(*BranchTarget(insn, a)); };
    const auto inRange = [&] {
      const auto t = BranchTarget(insn, a);
      // The target is signed, since a relative branch near address 0 can point below it.
      return t && *t >= 0 && *t < kProgramMemoryEnd;
    };
    const Opcode op = insn.opcode;
    if (op == Opcode::kReturn || op == Opcode::kRetfie || op == Opcode::kRetlw || op == Opcode::kReset) return;
    if (op == Opcode::kGoto) {
      if (inRange()) f(target(), RefKind::kGoto);
      return;
    }
    if (op == Opcode::kBra) {
      if (inRange()) f(target(), RefKind::kBranch);
      return;
    }
    if (op == Opcode::kCall || op == Opcode::kRcall) {
      if (calls && inRange()) f(target(), RefKind::kCall);
      // An empty kind means falling through, for which Flow records no reference.
      f(next, std::optional<RefKind>());
      return;
    }
    if (IsConditionalBranch(op)) {
      if (inRange()) f(target(), RefKind::kBranch);
      f(next, std::optional<RefKind>());
      return;
    }
    if (IsSkip(op)) {
      f(next, std::optional<RefKind>());
      // Both outcomes of the test are followed. Only the passing over is given a kind; running
      // into the next instruction is an ordinary fall through.
      f(next + SkipLength(next), RefKind::kSkip);
      return;
    }
    if (IsComputedJump(insn)) {
      // The cases follow: each BRA, GOTO or RETLW in a row.
      for (std::uint32_t p = next; Whole(p) && !blocked_[p / 2];) {
        const Instruction entry = DecodeAt(p);
        if (entry.opcode != Opcode::kBra && entry.opcode != Opcode::kGoto && entry.opcode != Opcode::kRetlw) break;
        f(p, RefKind::kTableEntry);
        p += 2u * entry.size;
      }
      return;
    }
    f(next, std::optional<RefKind>());
  }

  // ADDWF PCL,F or MOVWF PCL through the access bank. ADDWF with W as its destination leaves PCL
  // alone and is no jump.
  static bool IsComputedJump(const Instruction& insn) {
    if (insn.indexed || insn.a != 0 || insn.f != (kPcl & 0xFF)) return false;
    return (insn.opcode == Opcode::kAddwf && insn.d == 1) || insn.opcode == Opcode::kMovwf;
  }

  void Flow() {
    std::vector<std::uint32_t> work(seeds_.rbegin(), seeds_.rend());
    std::vector<WordRole>& roles = out_.roles_;
    fallsBy_.assign(Words(), 0);
    const auto fallThrough = [&](std::size_t i, std::uint32_t t) {
      fallsBy_[i] = static_cast<std::uint8_t>((t - 2 * i) / 2);
    };
    while (!work.empty()) {
      const std::uint32_t a = work.back();
      work.pop_back();
      if (a % 2 != 0 || !Whole(a) || blocked_[a / 2]) continue;
      const std::size_t i = a / 2;
      if (roles[i] == WordRole::kCode) continue;
      if (roles[i] == WordRole::kOperand) out_.overlaps_.push_back(a);
      const Instruction insn = DecodeAt(a);
      roles[i] = WordRole::kCode;
      if (insn.size == 2) {
        if (roles[i + 1] == WordRole::kCode)
          out_.overlaps_.push_back(a + 2);
        else
          roles[i + 1] = WordRole::kOperand;
      }
      if (insn.fault == DecodeFault::kUndefined) {
        out_.invalid_.push_back(a);
        // The flow stops here; a routine's spread and BSR's paths, which
        // take every reached word, go on to the next word.
        ForEachSuccessor(a, insn, false, [&](std::uint32_t t, std::optional<RefKind> kind) {
          if (!kind) fallThrough(i, t);
        });
        continue;
      }
      ForEachSuccessor(a, insn, true, [&](std::uint32_t t, std::optional<RefKind> kind) {
        if (kind)
          out_.references_.push_back({a, t, *kind});
        else
          fallThrough(i, t);
        if (t < out_.limit_) work.push_back(t);
      });
    }
  }

  // Whether the code at `a` goes nowhere but (as fallsBy_ tells) to the
  // next instruction, not counting the routine a call goes to: no branch,
  // jump, skip or computed jump, which its opcode tells.
  bool OnlyFallsThrough(std::uint32_t a) const {
    const Opcode op = OpcodeAt(a);
    return op != Opcode::kBra && op != Opcode::kGoto && !IsConditionalBranch(op) && !IsSkip(op) &&
           op != Opcode::kAddwf && op != Opcode::kMovwf;  // the last two: maybe a computed jump
  }

  // Whether the instruction before `a` goes on into it by falling through.
  bool FallsInto(std::uint32_t a) const {
    const auto p = Previous(a);
    return p && !EndsPath(OpcodeAt(*p));
  }

  bool IsCode(std::uint32_t a) const { return a / 2 < Words() && out_.roles_[a / 2] == WordRole::kCode; }

  // --- routines -----------------------------------------------------------
  void FindRoutines() {
    std::vector<std::uint32_t> entries;
    for (const std::uint32_t e : out_.entries_) {
      // An interrupt routine at 0x08 that runs on through 0x18 (one priority
      // level) is one routine: the low vector inside it starts none.
      const bool vector = std::find(vectors_.begin(), vectors_.end(), e) != vectors_.end();
      if (vector && FallsInto(e)) continue;
      if (IsCode(e)) entries.push_back(e);
    }
    for (const Reference& r : out_.references_)
      if (r.kind == RefKind::kCall && IsCode(r.to)) entries.push_back(r.to);
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    for (std::size_t k = 0; k < entries.size(); ++k) {
      Routine routine;
      routine.entry = entries[k];
      routine.vector =
          entries[k] == resetEntry_ || std::find(vectors_.begin(), vectors_.end(), entries[k]) != vectors_.end();
      out_.routines_.push_back(routine);
    }
    // Each instruction belongs to the routine whose entry reaches it first,
    // all of them spreading at once; no spread passes another's entry.
    std::vector<std::int32_t> owner(Words(), -1);
    std::vector<std::uint32_t> frontier, next;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      owner[entries[k] / 2] = static_cast<std::int32_t>(k);
      frontier.push_back(entries[k]);
    }
    while (!frontier.empty()) {
      next.clear();
      for (const std::uint32_t a : frontier) {
        const std::int32_t k = owner[a / 2];
        const auto spread = [&](std::uint32_t t, std::optional<RefKind>) {
          if (!IsCode(t) || owner[t / 2] >= 0) return;
          owner[t / 2] = k;
          next.push_back(t);
        };
        if (OnlyFallsThrough(a)) {
          if (fallsBy_[a / 2] != 0) spread(a + 2u * fallsBy_[a / 2], std::nullopt);
        } else {
          ForEachSuccessor(a, DecodeAt(a), false, spread);
        }
      }
      frontier.swap(next);
    }
    // Extents, calls and callers of every routine, laid out one routine after
    // the other: counted in a first pass over the words, placed in a second.
    const std::size_t count = out_.routines_.size();
    std::vector<std::uint32_t> extentAt(count + 1, 0), callAt(count + 1, 0), callerAt(count + 1, 0);
    const auto callee = [&](std::uint32_t a, const Instruction& insn) -> std::int32_t {
      if ((insn.opcode != Opcode::kCall && insn.opcode != Opcode::kRcall) ||
          insn.fault == DecodeFault::kSecondWordMissing)
        return -1;
      const auto t = BranchTarget(insn, a);
      if (!t || *t < 0 || *t >= out_.limit_) return -1;
      const auto it = std::lower_bound(entries.begin(), entries.end(), static_cast<std::uint32_t>(*t));
      return it != entries.end() && *it == *t ? static_cast<std::int32_t>(it - entries.begin()) : -1;
    };
    const auto walk = [&](auto&& onWord) {
      std::int32_t lastOwner = -1;
      std::uint32_t lastEnd = 0;
      for (std::size_t i = 0; i < Words(); ++i) {
        const std::int32_t k = owner[i];
        if (k < 0) continue;
        const auto a = static_cast<std::uint32_t>(2 * i);
        const std::uint32_t end = a + (i + 1 < Words() && out_.roles_[i + 1] == WordRole::kOperand ? 4 : 2);
        // A new range unless the word before is the same routine's.
        const bool newRange = lastEnd < a || lastOwner != k;
        const Opcode op = OpcodeAt(a);
        const bool call = op == Opcode::kCall || op == Opcode::kRcall;
        onWord(static_cast<std::size_t>(k), a, end, newRange, call ? callee(a, DecodeAt(a)) : -1);
        lastOwner = k;
        lastEnd = end;
      }
    };
    walk([&](std::size_t k, std::uint32_t, std::uint32_t, bool newRange, std::int32_t to) {
      extentAt[k + 1] += newRange;
      if (to >= 0) {
        ++callAt[k + 1];
        ++callerAt[static_cast<std::size_t>(to) + 1];
      }
    });
    for (std::size_t k = 0; k < count; ++k) {
      extentAt[k + 1] += extentAt[k];
      callAt[k + 1] += callAt[k];
      callerAt[k + 1] += callerAt[k];
    }
    out_.extents_.resize(extentAt[count]);
    out_.calls_.resize(callAt[count]);
    out_.callers_.resize(callerAt[count]);
    std::vector<std::uint32_t> extentFill(extentAt.begin(), extentAt.end() - 1),
        callFill(callAt.begin(), callAt.end() - 1), callerFill(callerAt.begin(), callerAt.end() - 1);
    walk([&](std::size_t k, std::uint32_t a, std::uint32_t end, bool newRange, std::int32_t to) {
      if (newRange)
        out_.extents_[extentFill[k]++] = {a, end};
      else
        out_.extents_[extentFill[k] - 1].end = std::max(out_.extents_[extentFill[k] - 1].end, end);
      if (to >= 0) {
        out_.calls_[callFill[k]++] = out_.routines_[static_cast<std::size_t>(to)].entry;
        out_.callers_[callerFill[static_cast<std::size_t>(to)]++] = a;
      }
    });
    // Calls in order and once each; callers came in order already.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const auto from = out_.calls_.begin() + callAt[k], to = out_.calls_.begin() + callAt[k + 1];
      std::sort(from, to);
      const auto last = std::unique(from, to);
      const std::size_t start = kept;
      for (auto it = from; it != last; ++it) out_.calls_[kept++] = *it;
      callAt[k] = static_cast<std::uint32_t>(start);
      callFill[k] = static_cast<std::uint32_t>(kept);
    }
    out_.calls_.resize(kept);
    for (std::size_t k = 0; k < count; ++k) {
      Routine& r = out_.routines_[k];
      r.extent = {out_.extents_.data() + extentAt[k], extentAt[k + 1] - extentAt[k]};
      r.calls = {out_.calls_.data() + callAt[k], callFill[k] - callAt[k]};
      r.callers = {out_.callers_.data() + callerAt[k], callerAt[k + 1] - callerAt[k]};
    }
  }

  // The register a file operand names, as far as it is known without BSR
  // (bsr < 0) or with it.
  std::optional<std::uint16_t> FileRegister(const Instruction& insn, std::int16_t bsr) const {
    if (insn.indexed) return std::nullopt;
    // With a split of 0x60, operand 0x5F is register 0x05F and operand 0x93 is register 0xF93.
    if (insn.a == 0) return static_cast<std::uint16_t>(insn.f >= out_.accessSplit_ ? 0xF00 | insn.f : insn.f);
    // Banks above 15 lie beyond the twelve-bit data memory of the parts gpasm knows.
    if (bsr < 0 || bsr > 0x0F) return std::nullopt;
    // Bank 2 and operand 0x10 give register 0x210.
    return static_cast<std::uint16_t>(bsr << 8 | (insn.f & 0xFF));
  }

  // The register an instruction writes, where it writes one.
  std::optional<std::uint16_t> WrittenRegister(const Instruction& insn, std::int16_t bsr) const {
    // The destination of these two is a full address in the instruction, so no bank is needed to
    // know it.
    if (insn.opcode == Opcode::kMovff || insn.opcode == Opcode::kMovsf) return insn.fd;
    if (!IsFileForm(insn.form)) return std::nullopt;
    const auto access = FileAccess(insn);
    if (!access || *access == Access::kRead) return std::nullopt;
    return FileRegister(insn, bsr);
  }

  // Whether some path from each instruction (through the routines it calls)
  // writes BSR; a routine changes BSR when its entry's path does.
  void FindBsrWrites() {
    const std::size_t n = Words();
    std::vector<std::uint8_t> writes(n, 0);
    // The edges backward, from every place an instruction goes on to (its
    // callees' entries included) to the instruction, are of two kinds: the
    // references the flow found (sorted by target, so that those into word j
    // are references[firstRef[j], firstRef[j + 1])), and falling through,
    // which fallsBy_ tells.
    const std::vector<std::uint8_t>& fallsBy = fallsBy_;
    std::vector<std::uint32_t> work;
    for (std::size_t i = 0; i < n; ++i) {
      if (out_.roles_[i] != WordRole::kCode) continue;
      const auto a = static_cast<std::uint32_t>(2 * i);
      // Only MOVLB, MOVFF, MOVSF and a file operand of BSR's low byte can
      // write BSR: the others need no decoding.
      const WordClass c = ClassOf(WordAt(a), options_.decode);
      if (c.opcode != Opcode::kMovlb && c.opcode != Opcode::kMovff && c.opcode != Opcode::kMovsf &&
          !(IsFileForm(c.form) && (WordAt(a) & 0xFF) == (kBsr & 0xFF)))
        continue;
      const Instruction insn = DecodeAt(a);
      const auto reg = WrittenRegister(insn, -1);
      if (insn.opcode == Opcode::kMovlb || (reg && *reg == kBsr)) {
        writes[i] = 1;
        work.push_back(static_cast<std::uint32_t>(i));
      }
    }
    const std::vector<Reference>& refs = out_.references_;
    std::vector<std::uint32_t> firstRef(n + 1);
    for (std::size_t j = 0, k = 0; j <= n; ++j) {
      while (k < refs.size() && refs[k].to / 2 < j) ++k;
      firstRef[j] = static_cast<std::uint32_t>(k);
    }
    const auto reach = [&](std::size_t from) {
      if (writes[from]) return;
      writes[from] = 1;
      work.push_back(static_cast<std::uint32_t>(from));
    };
    while (!work.empty()) {
      const std::uint32_t j = work.back();
      work.pop_back();
      for (std::uint32_t k = firstRef[j]; k < firstRef[j + 1]; ++k) reach(refs[k].from / 2);
      if (j >= 1 && fallsBy[j - 1] == 1) reach(j - 1);
      if (j >= 2 && fallsBy[j - 2] == 2) reach(j - 2);
    }
    for (Routine& r : out_.routines_) r.changesBsr = writes[r.entry / 2] != 0;
  }

  // --- BSR and W along the flow -------------------------------------------
  struct State {
    std::int16_t bsr = kUnvisited, w = kUnvisited;
  };

  // Joins the values of two paths and tells whether anything changed. An unvisited value that
  // meets 2 becomes 2, meeting 2 again changes nothing, and meeting 3 makes it unknown for good. A
  // value can thus change at most twice, which ends the loop in TrackBsr.
  static bool Meet(std::int16_t& into, std::int16_t value) {
    if (into == value || into == kUnknown) return false;
    into = into == kUnvisited ? value : kUnknown;
    return true;
  }

  State Transfer(const Instruction& insn, State in) const {
    State out = in;
    if (insn.opcode == Opcode::kMovlb) out.bsr = static_cast<std::int16_t>(insn.k);
    if (insn.opcode == Opcode::kMovlw) {
      out.w = static_cast<std::int16_t>(insn.k);
    } else if (!KeepsW(insn)) {
      out.w = kUnknown;
    }
    if (const auto reg = WrittenRegister(insn, in.bsr)) {
      if (*reg == kBsr) {
        if (insn.opcode == Opcode::kMovwf)
          out.bsr = in.w >= 0 ? in.w : kUnknown;
        else if (insn.opcode == Opcode::kClrf)
          out.bsr = 0;
        else if (insn.opcode == Opcode::kMovff && insn.f == kWreg)
          out.bsr = in.w >= 0 ? in.w : kUnknown;
        else
          out.bsr = kUnknown;
      }
      if (*reg == kWreg) out.w = insn.opcode == Opcode::kClrf ? 0 : kUnknown;
    }
    return out;
  }

  void TrackBsr() {
    const std::size_t n = Words();
    // BSR and W before each instruction; BSR goes straight into the result.
    std::vector<std::int16_t>& bsr = out_.bsr_;
    bsr.assign(n, kUnvisited);
    std::vector<std::int16_t> w(n, kUnvisited);
    // The reader's BSR values, if any.
    std::vector<std::int16_t> asserted;
    if (!options_.hints.bsr.empty()) {
      asserted.assign(n, kUnvisited);
      for (const AnalysisHints::Bsr& b : options_.hints.bsr)
        if (b.at / 2 < n) asserted[b.at / 2] = b.value;
    }
    std::vector<std::uint32_t> work;
    const auto merge = [&](std::uint32_t a, State s) {
      if (!IsCode(a)) return;
      const std::size_t i = a / 2;
      if (!asserted.empty() && asserted[i] != kUnvisited) s.bsr = asserted[i];
      const bool changed = Meet(bsr[i], s.bsr) | Meet(w[i], s.w);
      if (changed) work.push_back(a);
    };
    for (const std::uint32_t e : seeds_) {
      // A reset clears BSR; behind a boot loader, or anywhere else, it is unknown.
      State s{e == kResetVector ? std::int16_t{0} : kUnknown, kUnknown};
      merge(e, s);
    }
    while (!work.empty()) {
      const std::uint32_t a = work.back();
      work.pop_back();
      const Instruction insn = DecodeAt(a);
      const State s{bsr[a / 2], w[a / 2]};
      const State out = Transfer(insn, s);
      const bool call = insn.opcode == Opcode::kCall || insn.opcode == Opcode::kRcall;
      ForEachSuccessor(a, insn, true, [&](std::uint32_t t, std::optional<RefKind> kind) {
        if (call && kind == RefKind::kCall) {
          merge(t, out);  // the callee starts with the caller's BSR and W
          return;
        }
        if (call) {
          // Back from the call: BSR as it was unless the callee changes it.
          const auto callee = BranchTarget(insn, a);
          const bool known =
              callee && *callee >= 0 && *callee < out_.limit_ && IsCode(static_cast<std::uint32_t>(*callee));
          const Routine* r = known ? out_.RoutineAt(static_cast<std::uint32_t>(*callee)) : nullptr;
          const bool changed = !known || (r && r->changesBsr);
          merge(t, State{changed ? kUnknown : out.bsr, kUnknown});
          return;
        }
        merge(t, out);
      });
    }
  }

  // --- registers ------------------------------------------------------------
  void FindRegisterAccesses() {
    std::vector<RegisterAccess>& acc = out_.accesses_;
    for (std::size_t i = 0; i < Words(); ++i) {
      if (out_.roles_[i] != WordRole::kCode) continue;
      const auto a = static_cast<std::uint32_t>(2 * i);
      // Only the file forms, MOVFF and MOVSF name registers: the others need no decoding.
      const WordClass c = ClassOf(WordAt(a), options_.decode);
      if (!IsFileForm(c.form) && c.opcode != Opcode::kMovff && c.opcode != Opcode::kMovsf) continue;
      const Instruction insn = DecodeAt(a);
      if (insn.fault == DecodeFault::kUndefined) continue;
      if (insn.opcode == Opcode::kMovff) {
        if (insn.size == 2) {
          acc.push_back({insn.f, a, Access::kRead});
          acc.push_back({insn.fd, a, Access::kWrite});
        }
        continue;
      }
      if (insn.opcode == Opcode::kMovsf) {
        if (insn.size == 2) acc.push_back({insn.fd, a, Access::kWrite});
        continue;
      }
      if (!IsFileForm(insn.form)) continue;
      const auto access = FileAccess(insn);
      const auto reg = FileRegister(insn, out_.bsr_[i]);
      if (access && reg) acc.push_back({*reg, a, *access});
    }
    // By register, each register's in address order as found: counted out
    // into place by the low byte of the register, then (keeping that order)
    // by the high byte.
    std::vector<RegisterAccess> sorted(acc.size());
    for (const int shift : {0, 8}) {
      std::uint32_t at[257] = {};
      for (const RegisterAccess& r : acc) ++at[((r.reg >> shift) & 0xFF) + 1];
      for (std::size_t k = 0; k < 256; ++k) at[k + 1] += at[k];
      for (const RegisterAccess& r : acc) sorted[at[(r.reg >> shift) & 0xFF]++] = r;
      acc.swap(sorted);
    }
  }

  // --- tables -----------------------------------------------------------------
  // The instruction that goes on into the one at `a` by falling through, if any.
  std::optional<std::uint32_t> Previous(std::uint32_t a) const {
    // Goes by position and role only. Whether the instruction found really runs on is for the
    // caller to ask with EndsPath.
    if (a >= 2 && IsCode(a - 2)) return a - 2;
    if (a >= 4 && IsCode(a - 4) && out_.roles_[(a - 2) / 2] == WordRole::kOperand) return a - 4;
    return std::nullopt;
  }

  // The literal a MOVWF at `at` stores: the nearest MOVLW before it with
  // nothing between that changes W.
  std::optional<std::pair<std::uint32_t, std::uint8_t>> LiteralStored(std::uint32_t at) const {
    std::optional<std::uint32_t> p = Previous(at);
    // Looks at no more than eight instructions and only straight back. The address returned is
    // that of the MOVLW, so that a table load can be tied to it.
    for (int steps = 0; p && steps < 8; ++steps, p = Previous(*p)) {
      const Instruction insn = DecodeAt(*p);
      if (insn.opcode == Opcode::kMovlw) return std::pair{*p, static_cast<std::uint8_t>(insn.k)};
      if (EndsPath(insn.opcode) || !KeepsW(insn)) return std::nullopt;
    }
    return std::nullopt;
  }

  // TBLPTR as one path back from a table read has it so far.
  struct PointerLoad {
    std::optional<std::uint8_t> part[3];     // low, high, upper
    std::optional<std::uint32_t> loadAt[3];  // the MOVLW of each part, if any
    bool lost[3] = {false, false, false};    // written with a value not known
  };

  // Takes the instruction at `at` into a path's TBLPTR; false where the path
  // ends there (TBLPTR used or changed by another table instruction).
  bool TakeIntoLoad(std::uint32_t at, PointerLoad& load) const {
    const Instruction insn = DecodeAt(at);
    if (insn.opcode == Opcode::kTblrd || insn.opcode == Opcode::kTblwt) return false;
    // Uses the tracked BSR, so a banked write to TBLPTR counts too where its bank is known.
    const auto reg = WrittenRegister(insn, out_.bsr_[at / 2]);
    if (!reg || *reg < kTblptrl || *reg > kTblptru) return true;
    const int k = *reg - kTblptrl;
    if (load.part[k] || load.lost[k]) return true;  // the write nearer the read counts
    if (insn.opcode == Opcode::kClrf) {
      // The byte is known to be 0, but no MOVLW supplies it, so loadAt stays empty and no table
      // load is reported for it.
      load.part[k] = 0;
    } else if (insn.opcode == Opcode::kMovwf) {
      if (const auto lit = LiteralStored(at)) {
        load.part[k] = lit->second;
        load.loadAt[k] = lit->first;
      } else {
        load.lost[k] = true;
      }
    } else {
      // For example INCF TBLPTRL,F: the result depends on a value that was not followed.
      load.lost[k] = true;
    }
    return true;
  }

  // Whether a run of erased words long enough to be no data starts at `a`.
  bool ErasedRunAt(std::uint32_t a) const {
    for (std::uint32_t k = 0; k < kErasedRunWords; ++k) {
      const std::size_t i = a / 2 + k;
      // A missing byte ends the run as any other value would; the end of the image does as well.
      if (i >= Words() || present_[i] != 3 || words_[i] != 0xFFFF) return false;
    }
    return true;
  }

  void FindTables() {
    // Where each instruction is jumped to or called from: a path back from a
    // read goes on there as it goes on into the instruction falling through.
    // (The references are sorted by target, then by the referring address.)
    std::vector<std::pair<std::uint32_t, std::uint32_t>> comesFrom;  // to, from
    for (const Reference& r : out_.references_)
      if (r.kind == RefKind::kBranch || r.kind == RefKind::kGoto || r.kind == RefKind::kCall)
        comesFrom.push_back({r.to, r.from});

    std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;  // table, TBLRD
    struct Step {
      std::uint32_t at;
      int depth;
      PointerLoad load;
    };
    std::vector<Step> stack;
    for (std::size_t i = 0; i < Words(); ++i) {
      if (out_.roles_[i] != WordRole::kCode) continue;
      const auto t = static_cast<std::uint32_t>(2 * i);
      if (OpcodeAt(t) != Opcode::kTblrd) continue;
      // Every path back from the read, up to kTableLoadReach instructions
      // each and kTableLoadVisits in all, for the literals stored into
      // TBLPTR's three bytes: each path that loads them gives a table.
      stack.clear();
      const auto goOn = [&](std::uint32_t a, int depth, const PointerLoad& load) {
        if (depth >= kTableLoadReach) return;
        if (const auto p = Previous(a); p && !EndsPath(OpcodeAt(*p))) stack.push_back({*p, depth + 1, load});
        for (auto it = std::lower_bound(comesFrom.begin(), comesFrom.end(), std::pair{a, 0u});
             it != comesFrom.end() && it->first == a; ++it)
          stack.push_back({it->second, depth + 1, load});
      };
      const auto found = [&](const PointerLoad& load) {
        if (!load.part[0] || !load.part[1] || load.lost[2]) return;
        // TBLPTRU left as it is: 0 after a reset, and on every part under 64 KB.
        const std::uint32_t table = static_cast<std::uint32_t>(load.part[2].value_or(0)) << 16 |
                                    std::uint32_t{*load.part[1]} << 8 | std::uint32_t{*load.part[0]};
        out_.references_.push_back({t, table, RefKind::kTableRead});
        reads.push_back({table, t});
        static constexpr TableLoad::Part kParts[3] = {TableLoad::Part::kLow, TableLoad::Part::kHigh,
                                                      TableLoad::Part::kUpper};
        for (int k = 0; k < 3; ++k)
          if (load.loadAt[k]) out_.tableLoads_.push_back({*load.loadAt[k], table, kParts[k]});
      };
      goOn(t, 0, PointerLoad{});
      for (int visits = 0; !stack.empty() && visits < kTableLoadVisits; ++visits) {
        Step step = std::move(stack.back());
        stack.pop_back();
        const bool complete = step.load.part[0] && step.load.part[1] && (step.load.part[2] || step.load.lost[2]);
        if (complete || !TakeIntoLoad(step.at, step.load)) {
          found(step.load);
          continue;
        }
        const std::size_t before = stack.size();
        goOn(step.at, step.depth, step.load);
        if (stack.size() == before) found(step.load);  // the path ends here
      }
    }
    std::sort(out_.tableLoads_.begin(), out_.tableLoads_.end(),
              [](const TableLoad& x, const TableLoad& y) { return x.at != y.at ? x.at < y.at : x.table < y.table; });
    out_.tableLoads_.erase(std::unique(out_.tableLoads_.begin(), out_.tableLoads_.end(),
                                       [](const TableLoad& x, const TableLoad& y) {
                                         return x.at == y.at && x.table == y.table && x.part == y.part;
                                       }),
                           out_.tableLoads_.end());
    // One table per address the reads point at, that the flow left as data.
    std::sort(reads.begin(), reads.end());
    for (std::size_t k = 0; k < reads.size();) {
      Table table;
      table.start = reads[k].first;
      for (; k < reads.size() && reads[k].first == table.start; ++k) table.reads.push_back(reads[k].second);
      if (table.start >= out_.limit_ || table.start % 2 != 0 || IsCode(table.start) ||
          out_.roles_[table.start / 2] == WordRole::kAbsent)
        continue;
      out_.tables_.push_back(std::move(table));
    }
    // A table runs to the next code, the next label or the next table.
    std::vector<std::uint32_t> labels;  // in order: the table reads, out of order, are left out
    for (const Reference& r : out_.references_)
      if (r.kind != RefKind::kTableRead) labels.push_back(r.to);
    for (std::size_t k = 0; k < out_.tables_.size(); ++k) {
      Table& table = out_.tables_[k];
      const std::uint32_t stop = k + 1 < out_.tables_.size() ? out_.tables_[k + 1].start : out_.limit_;
      const auto label = std::upper_bound(labels.begin(), labels.end(), table.start);
      const std::uint32_t bound = std::min(stop, label == labels.end() ? out_.limit_ : *label);
      std::uint32_t end = table.start;
      while (end < bound && out_.roles_[end / 2] != WordRole::kAbsent && out_.roles_[end / 2] != WordRole::kCode &&
             out_.roles_[end / 2] != WordRole::kOperand && !ErasedRunAt(end))
        end += 2;
      table.end = std::max(end, table.start + 2);
    }
  }

  // --- data a reader marked ---------------------------------------------------
  // The words marked as bytes or as a table of addresses that the flow left as
  // data, a later mark over an earlier one (as in ClassifyData), as ranges.
  void MarkDataForms() {
    const auto formOf = [](AnalysisHints::Mark mark) {
      return mark == AnalysisHints::Mark::kBytes          ? DataForm::kBytes
             : mark == AnalysisHints::Mark::kAddressTable ? DataForm::kAddressTable
                                                          : DataForm::kWords;
    };
    const std::vector<AnalysisHints::Range>& ranges = options_.hints.ranges;
    if (std::none_of(ranges.begin(), ranges.end(),
                     [&](const AnalysisHints::Range& r) { return formOf(r.mark) != DataForm::kWords; }))
      return;
    std::vector<DataForm> form(Words(), DataForm::kWords);
    for (const AnalysisHints::Range& r : ranges)
      for (std::uint32_t a = r.start & ~1u; a < r.end && a < out_.limit_; a += 2) form[a / 2] = formOf(r.mark);
    for (std::size_t i = 0; i < Words();) {
      const bool marked = form[i] != DataForm::kWords && out_.roles_[i] == WordRole::kData;
      std::size_t j = i + 1;
      if (marked)
        while (j < Words() && form[j] == form[i] && out_.roles_[j] == WordRole::kData) ++j;
      if (marked)
        out_.dataMarks_.push_back({static_cast<std::uint32_t>(2 * i), static_cast<std::uint32_t>(2 * j), form[i]});
      i = j;
    }
  }

  // A reference from every word of a marked table of addresses to the
  // address it holds, where a label can stand there.
  void FindAddressTableEntries() {
    for (const DataMark& mark : out_.dataMarks_) {
      if (mark.form != DataForm::kAddressTable) continue;
      for (std::uint32_t a = mark.start; a < mark.end; a += 2) {
        if (!Whole(a)) continue;
        const std::uint32_t to = WordAt(a);
        if (to % 2 != 0 || to >= out_.limit_) continue;
        const WordRole role = out_.roles_[to / 2];
        if (role == WordRole::kAbsent || role == WordRole::kOperand) continue;
        out_.references_.push_back({a, to, RefKind::kTableEntry});
      }
    }
  }

  // --- data ---------------------------------------------------------------------
  void ClassifyData() {
    std::vector<WordRole>& roles = out_.roles_;
    const auto unreached = [&](std::size_t i) { return roles[i] == WordRole::kData; };
    // Long runs of erased words.
    for (std::size_t i = 0; i < Words();) {
      std::size_t j = i;
      while (j < Words() && unreached(j) && present_[j] == 3 && words_[j] == 0xFFFF) ++j;
      if (j - i >= kErasedRunWords)
        for (std::size_t k = i; k < j; ++k) roles[k] = WordRole::kErased;
      i = j > i ? j : i + 1;
    }
    // Printable characters, two a word, low byte first; a terminating NUL word goes with them.
    const auto printable = [&](std::size_t i) {
      return unreached(i) && present_[i] == 3 && IsPrintable(words_[i] & 0xFF) && IsPrintable(words_[i] >> 8);
    };
    for (std::size_t i = 0; i < Words();) {
      std::size_t j = i;
      while (j < Words() && printable(j)) ++j;
      if (j - i >= kTextRunWords) {
        if (j < Words() && unreached(j) && present_[j] == 3 && (words_[j] >> 8) == 0 &&
            ((words_[j] & 0xFF) == 0 || IsPrintable(words_[j] & 0xFF)))
          ++j;
        for (std::size_t k = i; k < j; ++k) roles[k] = WordRole::kText;
      }
      i = j > i ? j : i + 1;
    }
    // What the reader says of data wins over the look of the bytes.
    for (const AnalysisHints::Range& r : options_.hints.ranges) {
      WordRole role;
      switch (r.mark) {
        case AnalysisHints::Mark::kData:
        case AnalysisHints::Mark::kBytes:
        case AnalysisHints::Mark::kAddressTable: role = WordRole::kData; break;
        case AnalysisHints::Mark::kText: role = WordRole::kText; break;
        case AnalysisHints::Mark::kErased: role = WordRole::kErased; break;
        default: continue;
      }
      for (std::uint32_t a = r.start & ~1u; a < r.end && a < out_.limit_; a += 2)
        if (roles[a / 2] != WordRole::kAbsent && roles[a / 2] != WordRole::kCode && roles[a / 2] != WordRole::kOperand)
          roles[a / 2] = role;
    }
  }

  static RegionKind KindOfRole(WordRole role) {
    switch (role) {
      case WordRole::kCode:
      case WordRole::kOperand: return RegionKind::kCode;
      case WordRole::kText: return RegionKind::kText;
      case WordRole::kErased: return RegionKind::kErased;
      default: return RegionKind::kData;
    }
  }

  // The region kind of the word at a (in program memory).
  RegionKind KindOfWord(std::uint32_t a) const {
    if (!out_.dataMarks_.empty()) {
      if (const DataForm form = out_.DataFormAt(a); form == DataForm::kBytes)
        return RegionKind::kBytes;
      else if (form == DataForm::kAddressTable)
        return RegionKind::kAddressTable;
    }
    return KindOfRole(out_.roles_[a / 2]);
  }

  void MakeRegions() {
    std::vector<Region>& regions = out_.regions_;
    const auto add = [&](std::uint32_t start, std::uint32_t end, RegionKind kind) {
      if (!regions.empty() && regions.back().end == start && regions.back().kind == kind)
        regions.back().end = end;
      else
        regions.push_back({start, end, kind});
    };
    for (const MemoryRun& run : image_.Runs()) {
      for (std::uint64_t a = run.address; a < run.end();) {
        const auto at = static_cast<std::uint32_t>(a);
        if (at < out_.limit_) {
          // By the words' roles and the reader's marks: up to the end of the
          // words of one kind.
          const RegionKind kind = KindOfWord(at);
          const std::uint64_t stop = std::min<std::uint64_t>(run.end(), out_.limit_);
          std::uint64_t next = (at | 1u) + 1;  // the next word
          while (next < stop && KindOfWord(static_cast<std::uint32_t>(next)) == kind) next += 2;
          const std::uint64_t end = std::min<std::uint64_t>(run.end(), next);
          add(at, static_cast<std::uint32_t>(end), kind);
          a = end;
          continue;
        }
        RegionKind kind;
        std::uint64_t areaEnd;
        switch (AreaOf(at)) {
          case AddressArea::kId:
            kind = RegionKind::kId;
            areaEnd = kIdEnd;
            break;
          case AddressArea::kConfig:
            kind = RegionKind::kConfig;
            areaEnd = kConfigEnd;
            break;
          case AddressArea::kEeprom:
            kind = RegionKind::kEeprom;
            areaEnd = kEepromEnd;
            break;
          case AddressArea::kProgram:
            kind = RegionKind::kData;
            areaEnd = kProgramMemoryEnd;
            break;
          default:
            kind = RegionKind::kOther;
            areaEnd = at < kEepromAddress ? kEepromAddress : (std::uint64_t{1} << 32);
            break;
        }
        const std::uint64_t end = std::min<std::uint64_t>(run.end(), areaEnd);
        add(at, static_cast<std::uint32_t>(end), kind);
        a = end;
      }
    }
  }

  const MemoryImage& image_;
  const AnalysisOptions& options_;
  Analysis& out_;
  std::vector<std::uint16_t> words_;
  std::vector<std::uint8_t> present_;  // 1 low byte, 2 high byte, 3 both
  std::vector<bool> blocked_;          // marked as data by the reader: never decoded
  std::vector<std::uint8_t> fallsBy_;  // of code: how many words on the flow falls through to, 0 for none
  std::vector<std::uint32_t> vectors_;
  std::vector<std::uint32_t> seeds_;  // where the flow starts: the entries and the code a reader marked
  // Empty when the image holds no complete word of program memory.
  std::optional<std::uint32_t> resetEntry_;
};

Analysis::Analysis(const Analysis& other)
    : limit_(other.limit_),
      roles_(other.roles_),
      bsr_(other.bsr_),
      entries_(other.entries_),
      references_(other.references_),
      accesses_(other.accesses_),
      routines_(other.routines_),
      extents_(other.extents_),
      calls_(other.calls_),
      callers_(other.callers_),
      tables_(other.tables_),
      tableLoads_(other.tableLoads_),
      regions_(other.regions_),
      dataMarks_(other.dataMarks_),
      overlaps_(other.overlaps_),
      invalid_(other.invalid_),
      accessSplit_(other.accessSplit_) {
  for (Routine& r : routines_) {
    r.extent = {extents_.data() + (r.extent.data() - other.extents_.data()), r.extent.size()};
    r.calls = {calls_.data() + (r.calls.data() - other.calls_.data()), r.calls.size()};
    r.callers = {callers_.data() + (r.callers.data() - other.callers_.data()), r.callers.size()};
  }
}

// Starts from an empty result, which the passes in Analyzer::Run count on.
Analysis Analysis::Run(const MemoryImage& image, const AnalysisOptions& options) {
  Analysis analysis;
  Analyzer(image, options, analysis).Run();
  return analysis;
}

// Odd addresses answer for the word they belong to, and addresses past program memory count as
// absent.
WordRole Analysis::RoleAt(std::uint32_t address) const {
  return address / 2 < roles_.size() ? roles_[address / 2] : WordRole::kAbsent;
}

DataForm Analysis::DataFormAt(std::uint32_t address) const {
  const auto it = std::upper_bound(dataMarks_.begin(), dataMarks_.end(), address,
                                   [](std::uint32_t a, const DataMark& m) { return a < m.end; });
  return it != dataMarks_.end() && it->start <= address ? it->form : DataForm::kWords;
}

// The bank before the instruction at this address executes; nothing if it is unknown or the word
// is no instruction.
std::optional<std::uint8_t> Analysis::BsrAt(std::uint32_t address) const {
  if (address / 2 >= bsr_.size() || bsr_[address / 2] < 0) return std::nullopt;
  return static_cast<std::uint8_t>(bsr_[address / 2]);
}

// Compares targets only, so the source in the search key plays no part. The span points into
// references_ and is valid only as long as this object's storage.
std::span<const Reference> Analysis::ReferencesTo(std::uint32_t target) const {
  const auto [from, to] = std::equal_range(references_.begin(), references_.end(), Reference{0, target},
                                           [](const Reference& x, const Reference& y) { return x.to < y.to; });
  return {references_.data() + (from - references_.begin()), static_cast<std::size_t>(to - from)};
}

std::span<const RegisterAccess> Analysis::AccessesOf(std::uint16_t reg) const {
  const auto [from, to] =
      std::equal_range(accesses_.begin(), accesses_.end(), RegisterAccess{reg},
                       [](const RegisterAccess& x, const RegisterAccess& y) { return x.reg < y.reg; });
  return {accesses_.data() + (from - accesses_.begin()), static_cast<std::size_t>(to - from)};
}

// Follows the same rules as Analyzer::FileRegister and must be kept in step with it. The operand
// form is not checked, so pass only instructions with a file operand.
std::optional<std::uint16_t> Analysis::RegisterOf(std::uint32_t address, const Instruction& insn) const {
  if (insn.indexed) return std::nullopt;
  if (insn.a == 0) return static_cast<std::uint16_t>(insn.f >= accessSplit_ ? 0xF00 | insn.f : insn.f);
  const auto bsr = BsrAt(address);
  if (!bsr || *bsr > 0x0F) return std::nullopt;
  return static_cast<std::uint16_t>(*bsr << 8 | (insn.f & 0xFF));
}

// Matches an entry exactly; an address inside a routine gives null.
const Routine* Analysis::RoutineAt(std::uint32_t entry) const {
  const auto it = std::lower_bound(routines_.begin(), routines_.end(), entry,
                                   [](const Routine& r, std::uint32_t e) { return r.entry < e; });
  return it != routines_.end() && it->entry == entry ? &*it : nullptr;
}

const Table* Analysis::TableAt(std::uint32_t start) const {
  const auto it = std::lower_bound(tables_.begin(), tables_.end(), start,
                                   [](const Table& t, std::uint32_t s) { return t.start < s; });
  return it != tables_.end() && it->start == start ? &*it : nullptr;
}

// One MOVLW can serve several tables; the loads are sorted by table within an address, so the
// lowest table is the one returned.
const TableLoad* Analysis::TableLoadAt(std::uint32_t at) const {
  const auto it = std::lower_bound(tableLoads_.begin(), tableLoads_.end(), at,
                                   [](const TableLoad& t, std::uint32_t a) { return t.at < a; });
  return it != tableLoads_.end() && it->at == at ? &*it : nullptr;
}

}  // namespace tolvane
