// The source printer: writes program memory as the analysis sees it (code as
// instructions, data as words, text as strings, erased memory as fill), puts
// a label on every vector, routine, table and target, and writes the other
// areas in address order.
#include "output/source/source_printer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "decoder/mnemonics.h"
#include "device/gpasm_eeprom.h"
#include "names/labels.h"
#include "names/register_names.h"
#include "output/listing/config_bits.h"
#include "text/convert.h"

namespace tolvane {

namespace {

constexpr std::uint32_t kIdStart = 0x200000, kIdEnd = 0x200008;
constexpr std::uint32_t kConfigStart = 0x300000, kConfigEnd = 0x300010;
constexpr std::uint64_t kEepromStart = 0xF00000, kEepromAreaEnd = 0x1000000;
constexpr std::uint64_t kAddressSpaceEnd = std::uint64_t{1} << 32;
// gpasm 1.4 writes nothing of its 64 KB blocks from here up but, in this
// first one, the bytes from its start on up to the first gap, at most
// kLastBlockBytes of them; nothing else there comes back.
constexpr std::uint64_t kLastWrittenBlock = 0x7FFF0000;
constexpr std::uint32_t kLastBlockBytes = 16;
// A jump in the load address of more than this many bytes is pointed out.
constexpr std::uint32_t kMaxSilentGap = 16;
// At least this many 0xFFFF words in a row become one fill line.
constexpr std::uint32_t kMinBlankRun = 4;
// A label comment names at most this many of the places that refer to it.
constexpr std::size_t kMaxRefsShown = 8;

// v as 0x and upper-case hex digits, at least `digits` of them.
std::string Hex(std::uint64_t v, int digits) {
  char buf[24] = {'0', 'x'};
  if (v <= UINT32_MAX) return {buf, PutHex(buf + 2, static_cast<std::uint32_t>(v), digits)};
  return {buf, buf + std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v))};
}

// The words of a line of a table of addresses, appended to `line` (after its
// "dw\t"): each the label that stands at its value where there is one
// (gpasm gives a label's byte address back), else the number. `word` is told
// of each: its offset from the first byte, its characters in `line` [begin,
// end), and the address of the label it names (-1 for a number).
// The bytes of the image a line gives back, 0xFF where one is not there.
std::vector<std::uint8_t> BytesAt(const MemoryImage& image, std::uint32_t a, std::uint32_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::uint32_t k = 0; k < size; ++k) bytes[k] = image.At(a + k).value_or(0xFF);
  return bytes;
}

template <class F>
void AppendAddressWords(std::string& line, const std::uint8_t* bytes, std::uint32_t size, const Labels& labels,
                        F&& word) {
  for (std::uint32_t k = 0; k + 1 < size; k += 2) {
    if (k > 0) line += ", ";
    const auto value = static_cast<std::uint16_t>(bytes[k] | bytes[k + 1] << 8);
    const std::size_t begin = line.size();
    const Label* label = labels.At(value);
    line += label ? labels.Name(*label) : Hex(value, 4);
    word(k, begin, line.size(), label ? std::int64_t{value} : std::int64_t{-1});
  }
}

// Text from outside (a file name, an include file's comment) as it may stand
// in a comment: control characters, which would end or garble the line, are
// shown as \n, \r or \xNN.
std::string CommentText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\t' || (u >= 0x20 && u != 0x7F)) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    }
  }
  return out;
}

// A name gpasm's processor directive can take: letters and digits.
bool IsPartName(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

std::string UpperMnemonic(Opcode op) { return UpperCase(Mnemonic(op)); }

// Names of registers and bits, and the EQU lines a source without a device
// needs for the names it used.
class Names {
 public:
  Names(const SourceDevice& device, const Project* project)
      : registers_(!device.name.empty() && device.sfr ? device.sfr : nullptr) {
    if (project)
      for (const auto& [address, name] : project->Names(NameKind::kRegister))
        if (NameRefusal(name).empty()) readerNames_.emplace(static_cast<std::uint16_t>(address), name);
    if (device.data) {
      const std::vector<std::string>& bits = device.data->bitNames;
      bitIndex_.emplace(bits);
      for (const std::string& item : bits) {
        if (item.size() < 3 || item[1] != ' ' || item[0] < '0' || item[0] > '7') continue;
        const std::string name = item.substr(2);
        const int value = item[0] - '0';
        auto [it, added] = bitValue_.emplace(name, value);
        if (!added && it->second != value) it->second = -1;  // two values: never used
      }
    }
  }

  bool HasDevice() const { return registers_.HasDevice(); }

  // The name of the register at a 12-bit address (a reader's first), or empty.
  std::string Register(std::uint16_t address) {
    if (const auto r = readerNames_.find(address); r != readerNames_.end()) {
      readerUsed_.try_emplace(r->second, address);
      return r->second;
    }
    return DeviceRegister(address);
  }

  // The device's (or without one, the built-in) name of the register, or empty.
  std::string DeviceRegister(std::uint16_t address) {
    const std::string* name = registers_.Find(address);
    if (!name) return {};
    if (!HasDevice()) used_.try_emplace(*name, address);
    return *name;
  }

  // The operand of an access-bank file register f (a = 0, not indexed); the
  // SFR half of the access bank starts at `split`.
  std::string Access(std::uint16_t f, unsigned split) {
    if (f < split) {
      if (const auto r = readerNames_.find(f); r != readerNames_.end()) return Register(f);
    } else {
      std::string name = Register(static_cast<std::uint16_t>(0xF00 | f));
      if (!name.empty()) return name;
    }
    return Hex(f, 2);
  }

  // A 12-bit register address (MOVFF, MOVSF).
  std::string Full(std::uint16_t address) {
    std::string name = Register(address);
    return name.empty() ? Hex(address, 3) : name;
  }

  // Bit b of the register called reg: its name where the include file gives
  // it one whose value is b and nothing else, else the digit.
  std::string Bit(std::string reg, std::uint8_t b) {
    const std::string digit(1, static_cast<char>('0' + b));
    // A reader's name: the include file knows the register by its own.
    if (const auto r = readerUsed_.find(reg); r != readerUsed_.end()) reg = DeviceRegister(r->second);
    if (!bitIndex_ || reg.empty() || reg[0] == '0') return digit;
    const std::string name(bitIndex_->Lookup(reg, digit));
    if (name == digit || !IsIdentifier(name) || registers_.IsDeviceRegister(name)) return digit;
    const auto it = bitValue_.find(name);
    if (it == bitValue_.end() || it->second != b) return digit;
    static const std::map<std::string, int> kFamily = {{"W", 0},    {"A", 0},    {"ACCESS", 0}, {"BANKED", 1},
                                                       {"FAST", 1}, {"FSR0", 0}, {"FSR1", 1},   {"FSR2", 2}};
    if (const auto f = kFamily.find(name); f != kFamily.end() && f->second != b) return digit;
    return name;
  }

  // Names used without a device, with their addresses.
  const std::map<std::string, std::uint16_t>& Used() const { return used_; }
  // A reader's register names used, with their addresses.
  const std::map<std::string, std::uint16_t>& ReaderUsed() const { return readerUsed_; }

 private:
  RegisterNames registers_;
  std::optional<BitNameIndex> bitIndex_;
  std::unordered_map<std::string, int> bitValue_;
  std::map<std::string, std::uint16_t> used_;
  std::unordered_map<std::uint16_t, std::string> readerNames_;
  std::map<std::string, std::uint16_t> readerUsed_;
};

// What a word written as dw would decode as.
std::string DescribeData(const Instruction& insn, std::optional<std::uint16_t> next, const DecodeOptions& options) {
  const std::string mn = UpperMnemonic(insn.opcode);
  if (insn.opcode == Opcode::kNopSecondWord) return "NOP: a second word on its own";
  switch (insn.fault) {
    case DecodeFault::kSecondWordMissing: return mn + " whose second word is not in the image";
    case DecodeFault::kSecondWordNotNop: return mn + " whose next word is no second word (1111 xxxx xxxx xxxx)";
    case DecodeFault::kUnusedBitsSet: return mn + " with unused bits set";
    case DecodeFault::kUndefined:
      if (!options.extended) {
        const Instruction ext = Decode(insn.word, next, DecodeOptions{true});
        if (ext.opcode != Opcode::kInvalid) return UpperMnemonic(ext.opcode) + " of the extended instruction set";
      }
      return "no instruction";
    case DecodeFault::kNone: break;
  }
  if (insn.opcode == Opcode::kMovlb) return "MOVLB " + Hex(insn.k, 2) + ": more than four bank bits";
  if (IsForbiddenDestination(insn.fd)) return mn + " to " + Hex(insn.fd, 3) + ": PCL and TOS cannot be its destination";
  return mn;
}

// A gpasm string of printable bytes: no quote or backslash inside, which it
// would read as the string's end or an escape.
bool InString(std::uint8_t b) { return b >= 0x20 && b < 0x7F && b != '"' && b != '\\'; }

// The bytes as one db operand list, strings where the bytes are printable.
std::string DbOperands(const std::uint8_t* bytes, std::size_t n) {
  std::string out;
  bool open = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (InString(bytes[i])) {
      if (!open) {
        if (!out.empty()) out += ", ";
        out += '"';
        open = true;
      }
      out += static_cast<char>(bytes[i]);
      continue;
    }
    if (open) {
      out += '"';
      open = false;
    }
    if (!out.empty()) out += ", ";
    out += Hex(bytes[i], 2);
  }
  if (open) out += '"';
  return out;
}

class SourceWriter {
 public:
  SourceWriter(const MemoryImage& image, const Analysis& analysis, const SourceOptions& options,
               const SourceDevice& device)
      : image_(image),
        analysis_(analysis),
        options_(options),
        device_(Usable(device)),
        names_(device_, options.project) {
    if (device_.name != device.name) unusableName_ = device.name;
    if (names_.HasDevice()) eepromBytes_ = GpasmEepromBytes(device_.name);
    eepromEnd_ = kEepromStart + eepromBytes_.value_or(0);
    // gpasm's memory from its last written block's start on, word by word
    // (each word with a byte of the image is written whole).
    writtenEnd_ = kLastWrittenBlock;
    while (
        writtenEnd_ < kLastWrittenBlock + kLastBlockBytes &&
        (image_.At(static_cast<std::uint32_t>(writtenEnd_)) || image_.At(static_cast<std::uint32_t>(writtenEnd_ + 1))))
      writtenEnd_ += 2;
  }

  // The whole source; with `emit`, handed over a block at a time (and
  // nothing returned).
  TextLines Build(SourceSummary* summary, const LineBlockSink* emit = nullptr,
                  std::vector<SourceLineRef>* refs = nullptr) {
    emit_ = emit;
    refs_ = refs;
    if (refs_) refs_->clear();
    CountAreas();
    labels_ = Labels::Collect(image_, analysis_, options_.decode, options_.project);
    leftOut_.unplacedNames = labels_.Unplaced();
    if (summary) *summary = leftOut_;
    WriteHeader();
    ForEachPiece([&](const Piece& piece) { WritePiece(piece); });
    WriteNameDefinitions();
    out_.emplace_back();
    out_.emplace_back("\tend");
    PadRefs(out_.size());
    if (!emit_) return std::move(out_);
    (*emit_)(out_);
    return {};
  }

  // See RenamedLabelLines.
  std::vector<SourceLineEdit> Renamed(const Labels& labels, const std::vector<SourceLineRef>& refs,
                                      std::uint32_t address) {
    labels_ = labels;
    std::vector<SourceLineEdit> edits;
    const Label* renamed = labels_.At(address);
    if (!renamed) return edits;
    // The routines whose header names it among their calls, by the address
    // of their label.
    std::unordered_map<std::uint32_t, const Routine*> callers;
    for (const Routine& r : analysis_.Routines()) {
      const std::size_t shown = std::min(r.calls.size(), kMaxRefsShown);
      if (std::find(r.calls.begin(), r.calls.begin() + static_cast<std::ptrdiff_t>(shown), address) !=
          r.calls.begin() + static_cast<std::ptrdiff_t>(shown))
        callers.emplace(r.entry, &r);
    }
    for (std::size_t row = 0; row < refs.size(); ++row) {
      const SourceLineRef& ref = refs[row];
      if (ref.kind == SourceLineKind::kInstruction && ref.target == address) {
        const auto at = static_cast<std::uint32_t>(ref.address);
        edits.push_back({row, InstructionLineAt(at)});
      } else if (ref.kind == SourceLineKind::kLabel && ref.address >= 0) {
        const auto at = static_cast<std::uint32_t>(ref.address);
        const auto caller = callers.find(at);
        const Label* label = caller != callers.end() ? labels_.At(at) : nullptr;
        // The header above the label line: "calls", "changes BSR", the
        // reader's header (see WriteLabel).
        if (label && (label->kind == LabelKind::kVector || label->kind == LabelKind::kRoutine)) {
          const std::size_t below =
              1 + (caller->second->changesBsr ? 1u : 0u) + (ReaderText(&Project::Headers, at) ? 1u : 0u);
          if (row >= below) edits.push_back({row - below, CallsLine(*caller->second)});
        }
        if (at == address) edits.push_back({row, LabelLine(*renamed)});
      } else if (ref.kind == SourceLineKind::kData && ref.address >= 0 &&
                 analysis_.DataFormAt(static_cast<std::uint32_t>(ref.address)) == DataForm::kAddressTable) {
        // A line of a table of addresses whose words name the label.
        if (auto line = AddressTableLineNaming(static_cast<std::uint32_t>(ref.address), ref.size, address))
          edits.push_back({row, std::move(*line)});
      }
    }
    std::sort(edits.begin(), edits.end(),
              [](const SourceLineEdit& x, const SourceLineEdit& y) { return x.row < y.row; });
    return edits;
  }

 private:
  // kEepromWords: 0xF00000 and above, beyond the EEPROM gpasm knows the device
  // to have (all of it without a device). kLeftOut: where gpasm writes nothing.
  enum class Area { kCode, kId, kConfig, kEeprom, kEepromWords, kOther, kLeftOut };

  // The device, or none when its name cannot stand in a processor directive.
  static SourceDevice Usable(const SourceDevice& device) {
    if (device.name.empty() || IsPartName(device.name)) return device;
    return {};
  }

  // Part of a run that lies in one area.
  struct Piece {
    Area area;
    std::uint32_t address;
    const std::uint8_t* bytes;
    std::uint32_t size;
  };

  Area AreaOfAddress(std::uint64_t a, std::uint64_t& end) const {
    if (a < kIdStart) return end = kIdStart, Area::kCode;
    if (a < kIdEnd) return end = kIdEnd, Area::kId;
    if (a < kConfigStart) return end = kConfigStart, Area::kOther;
    if (a < kConfigEnd) return end = kConfigEnd, Area::kConfig;
    if (a < kEepromStart) return end = kEepromStart, Area::kOther;
    if (a < eepromEnd_) return end = eepromEnd_, Area::kEeprom;
    if (a < kEepromAreaEnd) return end = kEepromAreaEnd, Area::kEepromWords;
    if (a < writtenEnd_) return end = writtenEnd_, Area::kOther;
    return end = kAddressSpaceEnd, Area::kLeftOut;
  }

  template <class F>
  void ForEachPiece(F&& f) const {
    for (const MemoryRun& run : image_.Runs()) {
      for (std::uint64_t a = run.address; a < run.end();) {
        std::uint64_t areaEnd;
        const Area area = AreaOfAddress(a, areaEnd);
        const std::uint64_t end = std::min(run.end(), areaEnd);
        f(Piece{area, static_cast<std::uint32_t>(a), run.bytes.data() + (a - run.address),
                static_cast<std::uint32_t>(end - a)});
        a = end;
      }
    }
  }

  void CountAreas() {
    ForEachPiece([&](const Piece& piece) {
      if (piece.area == Area::kLeftOut) {
        if (leftOut_.bytesLeftOut == 0) leftOut_.firstLeftOut = piece.address;
        leftOut_.bytesLeftOut += piece.size;
      }
      if (piece.area == Area::kEepromWords) eepromAsWords_ = true;
    });
  }

  // --- what each line gives back ------------------------------------------------
  // Lines not tagged (blank lines, comments, directives) give back nothing.
  void PadRefs(std::size_t lines) {
    if (refs_ && refs_->size() < emitted_ + lines) refs_->resize(emitted_ + lines);
  }
  // Tags the line written last.
  void Tag(SourceLineKind kind, std::uint64_t address, std::uint64_t size, std::int64_t target = -1) {
    if (!refs_) return;
    PadRefs(out_.size() - 1);
    refs_->push_back({static_cast<std::int64_t>(address), static_cast<std::uint32_t>(size), target, kind});
  }

  // --- labels ---------------------------------------------------------------
  void WriteLabel(const Label& label) {
    const std::uint32_t a = label.address;
    out_.emplace_back();
    if (label.kind == LabelKind::kVector || label.kind == LabelKind::kRoutine) WriteRoutineHeader(a);
    if (label.kind == LabelKind::kTable) WriteTableHeader(a);
    if (const std::string* header = ReaderText(&Project::Headers, a)) out_.push_back("; " + CommentText(*header));
    out_.push_back(LabelLine(label));
    Tag(SourceLineKind::kLabel, a, 0);
  }

  // A label's line: its name and where it is referred to from.
  std::string LabelLine(const Label& label) const {
    const std::uint32_t a = label.address;
    std::string line = labels_.Name(label) + ":";
    const auto refs = analysis_.ReferencesTo(a);
    if (!refs.empty()) {
      line += "\t; from ";
      for (std::size_t k = 0; k < refs.size() && k < kMaxRefsShown; ++k) {
        if (k) line += ", ";
        line += Hex(refs[k].from, 4);
        line += ' ';
        line += RefKindName(refs[k].kind);
      }
      if (refs.size() > kMaxRefsShown) line += " and " + std::to_string(refs.size() - kMaxRefsShown) + " more";
    }
    return line;
  }

  void WriteRoutineHeader(std::uint32_t a) {
    const Routine* r = analysis_.RoutineAt(a);
    if (!r) return;
    std::string line = "; ";
    line += r->vector ? "Vector at " : "Routine at ";
    line += Hex(a, 6);
    if (!r->callers.empty())
      line += ", called from " + std::to_string(r->callers.size()) + (r->callers.size() == 1 ? " place" : " places");
    out_.push_back(line);
    if (!r->calls.empty()) out_.push_back(CallsLine(*r));
    if (r->changesBsr) out_.emplace_back(";   changes BSR");
  }

  // The line of a routine's header that names the routines it calls.
  std::string CallsLine(const Routine& r) const {
    std::string calls = ";   calls ";
    for (std::size_t k = 0; k < r.calls.size(); ++k) {
      if (k) calls += ", ";
      if (k == kMaxRefsShown) {
        calls += "and " + std::to_string(r.calls.size() - k) + " more";
        break;
      }
      const Label* l = labels_.At(r.calls[k]);
      calls += l ? labels_.Name(*l) : Hex(r.calls[k], 6);
    }
    return calls;
  }

  void WriteTableHeader(std::uint32_t a) {
    const Table* t = analysis_.TableAt(a);
    if (!t) return;
    out_.push_back("; Table of " + std::to_string(t->end - t->start) + " bytes, read by " +
                   std::to_string(t->reads.size()) + (t->reads.size() == 1 ? " table read" : " table reads"));
  }

  // A reader's comment or header at address, if any.
  const std::string* ReaderText(const std::map<std::uint32_t, std::string>& (Project::*table)() const,
                                std::uint32_t address) const {
    if (!options_.project) return nullptr;
    const auto& texts = (options_.project->*table)();
    const auto it = texts.find(address);
    return it == texts.end() ? nullptr : &it->second;
  }

  // The address of the first reader's comment after `address`, or `end`.
  std::uint32_t NextCommentAfter(std::uint32_t address, std::uint32_t end) const {
    if (!options_.project) return end;
    const auto& texts = options_.project->Comments();
    const auto it = texts.upper_bound(address);
    return it == texts.end() ? end : std::min(end, it->first);
  }

  // --- data a reader marked ---------------------------------------------------------
  // The first address after `address` where data a reader marked as bytes or
  // as a table starts or ends, or `end`.
  std::uint32_t NextMarkEdgeAfter(std::uint32_t address, std::uint32_t end) const {
    const std::vector<DataMark>& marks = analysis_.DataMarks();
    const auto it = std::upper_bound(marks.begin(), marks.end(), address,
                                     [](std::uint32_t v, const DataMark& m) { return v < m.end; });
    if (it == marks.end()) return end;
    return std::min(end, it->start > address ? it->start : it->end);
  }

  // One line of marked data from `a` on, up to `stop` (both even, every word
  // whole in the piece); gives the address after it. Bytes are db, eight a
  // line: always an even count, which gpasm writes as given (it pads an odd
  // count with 0x00). A table of addresses is dw, eight words a line (see
  // AppendAddressWords); the line's target is what its first word that names
  // a label names.
  std::uint32_t WriteMarkedData(const Piece& piece, std::uint32_t a, std::uint32_t stop, DataForm form) {
    const std::uint8_t* bytes = piece.bytes + (a - piece.address);
    const std::uint32_t end = std::min(stop, a + (form == DataForm::kBytes ? 8u : 16u));
    std::int64_t target = -1;
    std::string line;
    if (form == DataForm::kBytes) {
      line = "db\t";
      for (std::uint32_t k = 0; k < end - a; ++k) {
        if (k > 0) line += ", ";
        line += Hex(bytes[k], 2);
      }
    } else {
      line = "dw\t";
      AppendAddressWords(line, bytes, end - a, labels_, [&](std::uint32_t, std::size_t, std::size_t, std::int64_t to) {
        if (target < 0) target = to;
      });
    }
    Line(line);
    Tag(SourceLineKind::kData, a, end - a, target);
    return end;
  }

  // The line of a table of addresses at `a` (of `size` bytes, as
  // WriteMarkedData wrote it), when one of its words holds `address`.
  std::optional<std::string> AddressTableLineNaming(std::uint32_t a, std::uint32_t size, std::uint32_t address) {
    std::vector<std::uint8_t> bytes = BytesAt(image_, a, size);
    bool names = false;
    for (std::uint32_t k = 0; k + 1 < size; k += 2)
      names |= static_cast<std::uint32_t>(bytes[k] | bytes[k + 1] << 8) == address;
    if (!names) return std::nullopt;
    lineAddress_ = a;
    WriteMarkedData(Piece{Area::kCode, a, bytes.data(), size}, a, a + size, DataForm::kAddressTable);
    return TakeLine();
  }

  // --- instructions ----------------------------------------------------------------
  // The operand of a branch, call or jump.
  std::string TargetOperand(std::uint32_t at, const Instruction& insn) {
    const std::int64_t target = *BranchTarget(insn, at);
    if (target >= 0 && target < kIdStart) {
      operandTarget_ = target;
      if (const Label* l = labels_.At(static_cast<std::uint32_t>(target))) return labels_.Name(*l);
      return Hex(static_cast<std::uint64_t>(target), 6);
    }
    // Past either end of program memory: relative to this instruction.
    const std::int64_t offset = target - at;
    return offset < 0 ? "$ - " + Hex(static_cast<std::uint64_t>(-offset), 2)
                      : "$ + " + Hex(static_cast<std::uint64_t>(offset), 2);
  }

  static const char* Bank(const Instruction& insn) { return insn.a ? "BANKED" : "ACCESS"; }

  // A file operand: a name where one is known, the access bank's byte, or
  // with a known BSR the banked register's full address.
  std::string FileOperand(std::uint32_t at, const Instruction& insn, std::string* registerName = nullptr) {
    if (insn.indexed) return "[" + Hex(insn.f, 2) + "]";
    if (insn.a == 0) {
      std::string op = names_.Access(insn.f, analysis_.AccessSplit());
      if (registerName && op[0] != '0') *registerName = op;
      return op;
    }
    if (const auto reg = analysis_.RegisterOf(at, insn)) {
      std::string name = names_.Register(*reg);
      if (!name.empty()) {
        if (registerName) *registerName = name;
        return name;
      }
      return Hex(*reg, 3);
    }
    return Hex(insn.f, 2);
  }

  // The instruction's text and a comment, if any; operandTarget_ says what
  // its operand names, -1 for nothing.
  // (The text is kept in a member whose room the next instruction reuses.)
  const std::string& InstructionText(std::uint32_t at, const Instruction& in, std::string& comment) {
    operandTarget_ = -1;
    std::string& s = instruction_;
    s.assign(Mnemonic(in.opcode));
    auto operands = [&](std::string_view text) {
      s += '\t';
      s += text;
    };
    switch (in.form) {
      case OperandForm::kNone: break;
      case OperandForm::kFileDestAccess:
        operands(FileOperand(at, in));
        s += in.d ? ", F" : ", W";
        if (!in.indexed) s.append(", ").append(Bank(in));
        break;
      case OperandForm::kFileAccess:
        operands(FileOperand(at, in));
        s.append(", ").append(Bank(in));
        break;
      case OperandForm::kFileBitAccess: {
        std::string reg;
        operands(FileOperand(at, in, &reg));
        s.append(", ").append(names_.Bit(reg, in.b));
        if (!in.indexed) s.append(", ").append(Bank(in));
        break;
      }
      case OperandForm::kTwoFiles: operands(names_.Full(in.f) + ", " + names_.Full(in.fd)); break;
      case OperandForm::kRelative8:
      case OperandForm::kRelative11:
      case OperandForm::kGoto: operands(TargetOperand(at, in)); break;
      case OperandForm::kCall:
        operands(TargetOperand(at, in));
        if (in.s) s += ", FAST";
        break;
      case OperandForm::kLiteral8: {
        // A byte of a table's address, where the table has its label.
        const TableLoad* load = in.opcode == Opcode::kMovlw ? analysis_.TableLoadAt(at) : nullptr;
        const Label* table = load ? labels_.At(load->table) : nullptr;
        if (table) {
          operandTarget_ = load->table;
          static constexpr const char* kPart[] = {"UPPER", "HIGH", "LOW"};
          operands(std::string(kPart[static_cast<int>(load->part)]) + "(" + labels_.Name(*table) + ")");
          break;
        }
        operands(Hex(in.k, 2));
        if ((in.opcode == Opcode::kMovlw || in.opcode == Opcode::kRetlw) && in.k >= 0x20 && in.k < 0x7F)
          comment = std::string("'") + static_cast<char>(in.k) + "'";
        break;
      }
      case OperandForm::kBank: operands(Hex(in.k, 2)); break;
      case OperandForm::kLoadFsr: operands(std::to_string(in.f) + ", " + Hex(in.k, 3)); break;
      case OperandForm::kFast:
        if (in.s) operands("FAST");
        break;
      case OperandForm::kTable: {
        static constexpr const char* kModes[] = {"*", "*+", "*-", "+*"};
        s += kModes[static_cast<int>(in.table)];
        break;
      }
      case OperandForm::kFsrLiteral6: operands(std::to_string(in.f) + ", " + Hex(in.k, 2)); break;
      case OperandForm::kLiteral6: operands(Hex(in.k, 2)); break;
      case OperandForm::kOffsetToFile: operands("[" + Hex(in.z, 2) + "], " + names_.Full(in.fd)); break;
      case OperandForm::kOffsetToOffset: operands("[" + Hex(in.z, 2) + "], [" + Hex(in.zd, 2) + "]"); break;
    }
    if (comment.empty() && in.a == 1 && IsFileOperand(in) && !in.indexed) {
      if (const auto bsr = analysis_.BsrAt(at)) comment = "BSR = " + std::to_string(*bsr);
    }
    return s;
  }

  static bool IsFileOperand(const Instruction& in) {
    return in.form == OperandForm::kFileDestAccess || in.form == OperandForm::kFileAccess ||
           in.form == OperandForm::kFileBitAccess;
  }

  // Hands the lines written so far to emit_ once they make a block.
  void Flush() {
    constexpr std::size_t kBlockBytes = 1u << 20;
    if (!emit_ || out_.empty() || out_.LineEnd(out_.size() - 1) < kBlockBytes) return;
    PadRefs(out_.size());
    (*emit_)(out_);
    emitted_ += out_.size();
    out_.clear();
  }

  void Line(std::string_view text, std::string_view comment = {}) {
    char* at = out_.Room(1 + text.size());
    *at = '\t';
    if (!text.empty()) std::memcpy(at + 1, text.data(), text.size());
    out_.EndLine(at + 1 + text.size());
    if (!comment.empty()) {
      out_.append_to_last("\t; ");
      out_.append_to_last(comment);
    }
    if (const std::string* reader = ReaderText(&Project::Comments, lineAddress_)) {
      out_.append_to_last(comment.empty() ? "\t; " : " -- ");
      out_.append_to_last(CommentText(*reader));
    }
    lineAddress_ = kNoAddress;
  }

  // The one line written since the lines were empty, taken out of them (for
  // a line written again on its own, see Renamed).
  std::string TakeLine() {
    std::string line(out_.back());
    out_.clear();
    return line;
  }

  // --- program memory ----------------------------------------------------------------
  // The label at `a`, and the address of the first after it (or `end`), as
  // Labels::At and NextAfter give them, for the walk up through program
  // memory: from where the last look-up left off, not by a search.
  const Label* LabelAt(std::uint32_t a) {
    const std::vector<Label>& all = labels_.All();
    if (labelCursor_ > 0 && all[labelCursor_ - 1].address >= a)  // behind the walk: searched
      labelCursor_ = static_cast<std::size_t>(
          std::lower_bound(all.begin(), all.end(), a, [](const Label& l, std::uint32_t v) { return l.address < v; }) -
          all.begin());
    while (labelCursor_ < all.size() && all[labelCursor_].address < a) ++labelCursor_;
    return labelCursor_ < all.size() && all[labelCursor_].address == a ? &all[labelCursor_] : nullptr;
  }
  std::uint32_t LabelAfter(std::uint32_t a, std::uint32_t end) {
    const std::vector<Label>& all = labels_.All();
    const std::size_t next = labelCursor_ + (LabelAt(a) ? 1 : 0);
    return next < all.size() ? std::min(end, all[next].address) : end;
  }

  void WriteCode(const Piece& piece) {
    const std::uint32_t start = piece.address & ~1u, end = piece.address + piece.size;
    if (start > codeEnd_ + kMaxSilentGap) {
      out_.emplace_back();
      out_.push_back("; The load address jumps from " + Hex(codeEnd_, 6) + " to " + Hex(start, 6) + " (" +
                     std::to_string(start - codeEnd_) + " bytes not in the image);");
      out_.emplace_back("; what follows may be data in program memory.");
    }
    out_.emplace_back();
    out_.push_back("\torg\t" + Hex(start, 6));
    const auto byteAt = [&](std::uint32_t a) { return piece.bytes[a - piece.address]; };
    std::uint32_t a = start;
    if (piece.address % 2 != 0) {  // the byte below is not in the image
      if (const Label* l = LabelAt(a)) WriteLabel(*l);
      Line("db\t0xFF, " + Hex(byteAt(piece.address), 2),
           "the byte at " + Hex(a, 6) + " is not in the image (0xFF: blank)");
      Tag(SourceLineKind::kData, piece.address, 1);
      a += 2;
    }
    while (a < end) {
      Flush();
      if (a >= next64K_) {
        while (next64K_ <= a) next64K_ += 0x10000;
        if (a != start) {
          out_.emplace_back();
          out_.push_back("\torg\t" + Hex(a, 6) + "\t; above " + std::to_string((next64K_ - 0x10000) / 1024) + " KB");
        }
      }
      if (const Label* l = LabelAt(a)) WriteLabel(*l);
      lineAddress_ = a;
      if (a + 1 >= end) {  // a lone last byte
        Line("db\t" + Hex(byteAt(a), 2) + ", 0xFF",
             "the byte at " + Hex(a + 1, 6) + " is not in the image (0xFF: blank)");
        Tag(SourceLineKind::kData, a, 1);
        break;
      }
      // Lines of data end at the next label, the next 64 KB and the piece's end.
      // (and at a reader's comment, which stands on the line of its address).
      const auto stop =
          static_cast<std::uint32_t>(std::min<std::uint64_t>({LabelAfter(a, kIdStart), NextCommentAfter(a, kIdStart),
                                                              next64K_, end & ~1u, NextMarkEdgeAfter(a, kIdStart)}));
      if (const DataForm form = analysis_.DataFormAt(a); form != DataForm::kWords) {
        a = WriteMarkedData(piece, a, stop, form);
        continue;
      }
      const auto word = [&](std::uint32_t w) { return static_cast<std::uint16_t>(byteAt(w) | byteAt(w + 1) << 8); };
      const auto runOf = [&](WordRole role, std::uint32_t limit) {
        std::uint32_t r = a;
        while (r < limit && analysis_.RoleAt(r) == role) r += 2;
        return r;
      };
      // Erased memory, whatever the flow says of it (0xFFFF runs as NOPs): one fill line.
      if (word(a) == 0xFFFF) {
        std::uint32_t r = a;
        while (r < stop && word(r) == 0xFFFF && analysis_.RoleAt(r) != WordRole::kOperand) r += 2;
        if (r - a >= 2 * kMinBlankRun) {
          Line("fill\t0xFFFF, " + Hex(r - a, 2), std::to_string((r - a) / 2) + " blank words (erased memory)");
          Tag(SourceLineKind::kData, a, r - a);
          a = r;
          continue;
        }
      }
      switch (analysis_.RoleAt(a)) {
        case WordRole::kCode: {
          std::optional<std::uint16_t> next;
          if (a + 3 < end) next = word(a + 2);
          const Instruction insn = Decode(word(a), next, options_.decode);
          if (GpasmWritable(insn) && (insn.size == 1 || analysis_.RoleAt(a + 2) == WordRole::kOperand ||
                                      analysis_.RoleAt(a + 2) == WordRole::kCode)) {
            std::string comment;
            const std::string& text = InstructionText(a, insn, comment);
            Line(text, comment);
            Tag(SourceLineKind::kInstruction, a, 2u * insn.size, operandTarget_);
            a += 2u * insn.size;
          } else {
            Line("dw\t" + Hex(insn.word, 4), DescribeData(insn, next, options_.decode));
            Tag(SourceLineKind::kData, a, 2);
            a += 2;
          }
          break;
        }
        case WordRole::kErased:
        case WordRole::kData:
        case WordRole::kOperand:
        case WordRole::kAbsent: {
          // Up to eight words a line, put together in place.
          char line[3 + 8 * 8];
          char* p = std::copy_n("dw\t", 3, line);
          std::uint32_t w = a;
          for (int k = 0; k < 8 && w < stop; ++k, w += 2) {
            const WordRole role = analysis_.RoleAt(w);
            if (k > 0 && role != WordRole::kData && role != WordRole::kAbsent) break;
            if (k > 0) p = std::copy_n(", ", 2, p);
            p = PutHex(std::copy_n("0x", 2, p), word(w), 4);
          }
          Line(std::string_view(line, static_cast<std::size_t>(p - line)));
          Tag(SourceLineKind::kData, a, w - a);
          a = w;
          break;
        }
        case WordRole::kText: {
          // Sixteen characters a line, in whole words.
          const std::uint32_t r = std::min(runOf(WordRole::kText, stop), a + 16);
          std::string text;
          Line("db\t" + DbOperands(piece.bytes + (a - piece.address), r - a));
          Tag(SourceLineKind::kData, a, r - a);
          a = r;
          break;
        }
      }
    }
    codeEnd_ = end;
  }

  // The line of the instruction at `at`, as WriteCode writes it.
  std::string InstructionLineAt(std::uint32_t at) {
    const auto byte = [&](std::uint32_t a) { return image_.At(a); };
    std::optional<std::uint16_t> next;
    if (const auto lo = byte(at + 2), hi = byte(at + 3); lo && hi) next = static_cast<std::uint16_t>(*lo | *hi << 8);
    const Instruction insn =
        Decode(static_cast<std::uint16_t>(byte(at).value_or(0) | byte(at + 1).value_or(0) << 8), next, options_.decode);
    std::string comment;
    lineAddress_ = at;
    Line(InstructionText(at, insn, comment), comment);
    return TakeLine();
  }

  // --- the other areas -------------------------------------------------------------------
  // Writes the heading of an area unless the area goes on; true when written.
  bool Heading(Area area, const std::string& text) {
    if (lastHeading_ == area) return false;
    lastHeading_ = area;
    out_.emplace_back();
    out_.push_back(text);
    return true;
  }

  // The include file's symbol for the configuration register at address, or
  // the address itself.
  std::string ConfigRegister(std::uint32_t address) const {
    if (device_.data) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%06X", address);
      for (const std::string& line : device_.data->configRegisters) {
        if (line.find(digits) == std::string::npos) continue;
        const std::string symbol = line.substr(0, line.find(' '));
        const std::size_t q = line.find("H'");
        if (IsIdentifier(symbol) && q != std::string::npos &&
            ParseHexLiteral("$" + line.substr(q + 2, line.find('\'', q + 2) - q - 2)) ==
                static_cast<std::int32_t>(address))
          return symbol;
        break;
      }
    }
    return Hex(address, 6);
  }

  void WriteConfig(const Piece& piece) {
    if (Heading(Area::kConfig, "; Configuration bits"))
      out_.emplace_back("; (both bytes of each word are given, so gpasm adds no default of its own)");
    const std::uint32_t first = piece.address & ~1u, end = piece.address + piece.size;  // below 0x300010
    for (std::uint32_t w = first; w < end; w += 2) {
      for (std::uint32_t a = w; a < w + 2; ++a) {
        const bool real = a >= piece.address && a < end;
        const std::uint8_t value = real ? piece.bytes[a - piece.address] : 0xFF;
        if (!real) {
          out_.push_back("\t__config\t" + ConfigRegister(a) + ", 0xFF\t; not in the image (0xFF: blank)");
          continue;
        }
        if (device_.data) {
          TextLines explained;
          DecodeConfigByte(a, value, *device_.data, explained);
          for (std::size_t k = 0; k < explained.size(); ++k) {
            std::string text = Trim(explained[k]);
            if (k == 0)
              if (const std::size_t at = text.find(": $"); at != std::string::npos) text.replace(at, 3, " = 0x");
            out_.push_back((k == 0 ? "; " : ";   ") + CommentText(text));
          }
        }
        out_.push_back("\t__config\t" + ConfigRegister(a) + ", " + Hex(value, 2));
        Tag(SourceLineKind::kConfig, a, 1);
      }
    }
  }

  void WriteEeprom(const Piece& piece) {
    Heading(Area::kEeprom, "; Data EEPROM");
    out_.push_back("\torg\t" + Hex(piece.address, 6));
    for (std::uint32_t i = 0; i < piece.size; i += 8) {
      std::string line = "\tde\t";
      std::string text;
      for (std::uint32_t k = i; k < piece.size && k < i + 8; ++k) {
        if (k > i) line += ", ";
        const std::uint8_t v = piece.bytes[k];
        line += Hex(v, 2);
        text += v >= 0x20 && v < 0x7F ? static_cast<char>(v) : '.';
      }
      out_.push_back(line + "\t; " + text);
      Tag(SourceLineKind::kData, piece.address + i, std::min<std::uint32_t>(8, piece.size - i));
    }
  }

  // ID locations and anything outside the known areas, as whole words of db.
  // (__idlocs is not known for every device; db is.)
  void WriteBytes(const Piece& piece) {
    if (piece.area == Area::kId)
      Heading(Area::kId, "; ID locations");
    else if (piece.area == Area::kEepromWords)
      Heading(Area::kEepromWords,
              eepromBytes_.value_or(0) > 0
                  ? "; Beyond the data EEPROM (" + Hex(eepromEnd_, 6) + " and up): program memory to gpasm"
                  : std::string("; Data EEPROM area (0xF00000 and up), as whole words"));
    else
      Heading(Area::kOther, "; Data outside program memory, ID, configuration and EEPROM");
    // The last piece may end at 2^32.
    const std::uint64_t start = piece.address & ~1u, end = std::uint64_t{piece.address} + piece.size;
    out_.push_back("\torg\t" + Hex(start, 6));
    for (std::uint64_t a = start; a < end; a += 8) {
      Flush();
      std::string line = "\tdb\t";
      for (std::uint64_t k = a; k < a + 8 && (k < end || k % 2 == 1); ++k) {
        if (k > a) line += ", ";
        const bool real = k >= piece.address && k < end;
        line += Hex(real ? piece.bytes[k - piece.address] : 0xFF, 2);
      }
      out_.push_back(line);
      const std::uint64_t first = std::max<std::uint64_t>(a, piece.address);
      Tag(SourceLineKind::kData, first, std::min(a + 8, end) - first);
    }
  }

  void WritePiece(const Piece& piece) {
    Flush();
    switch (piece.area) {
      case Area::kCode: WriteCode(piece); break;
      case Area::kConfig: WriteConfig(piece); break;
      case Area::kEeprom: WriteEeprom(piece); break;
      case Area::kId:
      case Area::kEepromWords:
      case Area::kOther: WriteBytes(piece); break;
      case Area::kLeftOut: break;
    }
  }

  void WriteHeader() {
    const bool ext = options_.decode.extended;
    const std::string y = ext ? " -y" : "";
    std::string title = "; ";
    title += options_.fileName.empty() ? "Image" : CommentText(options_.fileName);
    title += " as gpasm source: assembling it gives back the image, byte for byte";
    title += leftOut_.bytesLeftOut > 0 ? ", but for the bytes left out (below)." : ".";
    out_.push_back(title);
    const std::string part = "PIC" + UpperCase(device_.name);
    if (names_.HasDevice()) {
      out_.push_back("; Device: " + part + ". Assemble with: gpasm" + y + " FILE.asm");
    } else {
      if (!unusableName_.empty())
        out_.push_back("; The device name \"" + CommentText(unusableName_) +
                       "\" is no processor name (letters and digits only), so none is named.");
      out_.push_back("; No device: assemble for your PIC18 with: gpasm" + y + " -p p18fXXXX FILE.asm");
    }
    if (eepromAsWords_) {
      const std::string asWords = " is written as whole words of db";
      if (!names_.HasDevice())
        out_.push_back("; Without a device, the data at 0xF00000 and up" + asWords +
                       ", which gpasm gives back for any PIC18, with data EEPROM or without.");
      else if (!eepromBytes_)
        out_.push_back("; gpasm 1.4 does not know the data EEPROM of the " + part + ": the data at 0xF00000 and up" +
                       asWords + ", which it gives back for any PIC18.");
      else if (*eepromBytes_ == 0)
        out_.push_back("; The " + part +
                       " has no data EEPROM: gpasm takes 0xF00000 and up for program memory, so the data there" +
                       asWords + ".");
      else
        out_.push_back("; The " + part + " has " + std::to_string(*eepromBytes_) + " bytes of data EEPROM (0xF00000-" +
                       Hex(eepromEnd_ - 1, 6) +
                       "); gpasm takes the addresses above for program memory, so the data there" + asWords + ".");
    }
    if (leftOut_.bytesLeftOut > 0)
      out_.push_back("; Left out: " + std::to_string(leftOut_.bytesLeftOut) + " bytes from " +
                     Hex(leftOut_.firstLeftOut, 8) +
                     " up, which gpasm 1.4 writes to no HEX file (from 0x7FFF0000 up it writes only the first "
                     "unbroken 16 bytes).");
    const std::string why = options_.setReason.empty() ? "" : " (" + CommentText(options_.setReason) + ")";
    if (ext)
      out_.push_back("; Extended instruction set" + why + ": [k] is the byte at FSR2 + k.");
    else
      out_.push_back("; Standard instruction set" + why + ".");
    out_.emplace_back("; Code is what the flow from the vectors reaches; the rest is data (dw), text (db) or");
    out_.emplace_back("; erased memory (fill). Labels: R_ routines, L_ branch targets, T_ tables.");
    if (!analysis_.DataMarks().empty())
      out_.emplace_back(
          "; Data the reader marked: bytes as db, tables of addresses as dw of the labels they point at.");
    if (image_.OverwrittenBytes() > 0)
      out_.push_back("; " + std::to_string(image_.OverwrittenBytes()) +
                     " bytes were written again by later records; the last value is used.");
    if (const auto after = image_.RecordsAfterEof(); after > 0)
      out_.push_back("; " + std::to_string(after) + (after == 1 ? " record" : " records") +
                     " after the end-of-file record " + (after == 1 ? "is" : "are") + " left out.");
    out_.emplace_back();
    if (names_.HasDevice()) {
      const std::string lower = [&] {
        std::string s = device_.name;
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
      }();
      out_.push_back("\tprocessor\tp" + lower);
      out_.push_back("\t#include\t<p" + lower + ".inc>");
    }
    out_.emplace_back(
        "\terrorlevel\t-302\t; register names carry their full address; the access bank uses its low byte");
    out_.emplace_back("\terrorlevel\t-212\t; __config writes exactly the byte given; CONFIG would add defaults");
    out_.emplace_back("\terrorlevel\t-220\t; beyond the device's memory: written as it stands");
  }

  // Without a device the source defines the names it used (gpasm takes them
  // from here, after their use).
  void WriteNameDefinitions() {
    if (!names_.ReaderUsed().empty()) {
      out_.emplace_back();
      out_.emplace_back("; The reader's register names used above");
      for (const auto& [name, address] : names_.ReaderUsed()) out_.push_back(name + "\tEQU\t" + Hex(address, 3));
    }
    if (names_.HasDevice()) return;
    out_.emplace_back();
    out_.emplace_back("; The names used above (no device's include file defines them)");
    out_.emplace_back("ACCESS\tEQU\t0");
    out_.emplace_back("BANKED\tEQU\t1");
    out_.emplace_back("FAST\tEQU\t1");
    for (const auto& [name, address] : names_.Used()) out_.push_back(name + "\tEQU\t" + Hex(address, 3));
  }

  const MemoryImage& image_;
  const Analysis& analysis_;
  const SourceOptions& options_;
  const SourceDevice device_;
  Names names_;
  TextLines out_;
  std::string instruction_;                       // InstructionText's
  const LineBlockSink* emit_ = nullptr;           // takes the lines a block at a time; null: all kept
  std::size_t emitted_ = 0;                       // lines handed to emit_ so far
  std::vector<SourceLineRef>* refs_ = nullptr;    // what each line gives back; null: not asked for
  std::int64_t operandTarget_ = -1;               // what the last instruction's operand names
  std::string unusableName_;                      // a device name given that cannot be used
  std::optional<std::uint32_t> eepromBytes_;      // as gpasm knows the device; nothing: unknown
  std::uint64_t eepromEnd_ = kEepromStart;        // the end of what is written as EEPROM
  std::uint64_t writtenEnd_ = kLastWrittenBlock;  // nothing from here up comes back
  bool eepromAsWords_ = false;                    // data at 0xF00000 and up written as words
  SourceSummary leftOut_;
  Labels labels_;
  std::size_t labelCursor_ = 0;  // LabelAt's place in labels_.All()
  std::uint32_t codeEnd_ = 0;
  std::uint64_t next64K_ = 0x10000;
  // The address of the program-memory line being written, for a reader's comment.
  static constexpr std::uint32_t kNoAddress = 0xFFFFFFFF;
  std::uint32_t lineAddress_ = kNoAddress;
  std::optional<Area> lastHeading_;
};

}  // namespace

TextLines BuildSource(const MemoryImage& image, const Analysis& analysis, const SourceOptions& options,
                      const SourceDevice& device, SourceSummary* summary, std::vector<SourceLineRef>* refs) {
  return SourceWriter(image, analysis, options, device).Build(summary, nullptr, refs);
}

std::vector<SourceLineEdit> RenamedLabelLines(const MemoryImage& image, const Analysis& analysis,
                                              const SourceOptions& options, const SourceDevice& device,
                                              const Labels& labels, const std::vector<SourceLineRef>& refs,
                                              std::uint32_t address) {
  return SourceWriter(image, analysis, options, device).Renamed(labels, refs, address);
}

std::vector<SourceWordRef> AddressTableWords(const MemoryImage& image, const Analysis& analysis, const Labels& labels,
                                             const SourceLineRef& ref) {
  std::vector<SourceWordRef> words;
  if (ref.kind != SourceLineKind::kData || ref.address < 0 ||
      analysis.DataFormAt(static_cast<std::uint32_t>(ref.address)) != DataForm::kAddressTable)
    return words;
  const auto a = static_cast<std::uint32_t>(ref.address);
  const std::vector<std::uint8_t> bytes = BytesAt(image, a, ref.size);
  std::string line = "\tdw\t";  // as SourceWriter::Line writes it
  AppendAddressWords(line, bytes.data(), ref.size, labels,
                     [&](std::uint32_t k, std::size_t begin, std::size_t end, std::int64_t target) {
                       words.push_back({a + k, begin, end, target});
                     });
  return words;
}

void WriteSource(const MemoryImage& image, const Analysis& analysis, const SourceOptions& options,
                 const SourceDevice& device, const LineBlockSink& emit, SourceSummary* summary,
                 std::vector<SourceLineRef>* refs) {
  SourceWriter(image, analysis, options, device).Build(summary, &emit, refs);
}

TextLines BuildSourceFromHex(const TextLines& hexLines, const SourceOptions& options, const SourceDevice& device) {
  const MemoryImage image = MemoryImage::FromHexLines(hexLines);
  AnalysisOptions analysisOptions;
  analysisOptions.decode = options.decode;
  analysisOptions.sfr = device.sfr;
  analysisOptions.deviceSelected = !device.name.empty() && device.sfr;
  const Analysis analysis = Analysis::Run(image, analysisOptions);
  return BuildSource(image, analysis, options, device);
}

}  // namespace tolvane
