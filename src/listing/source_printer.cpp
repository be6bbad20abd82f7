// The source printer: decodes program memory into units (an instruction, a
// dw word, a db pair), places one label on each target that starts an
// instruction, and writes the sections in address order.
#include "listing/source_printer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "convert/convert.h"
#include "device/gpasm_eeprom.h"
#include "listing/config_bits.h"
#include "listing/mnemonics.h"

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

std::string Hex(std::uint64_t v, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
  return buf;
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

bool IsIdentifier(std::string_view s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

std::string UpperMnemonic(Opcode op) { return UpperCase(Mnemonic(op)); }

// gpasm refuses these as the destination of MOVFF and MOVSF.
bool IsForbiddenDestination(std::uint16_t fd) {
  return fd == 0xFF9 || fd == 0xFFD || fd == 0xFFE || fd == 0xFFF;
}

// Names of registers and bits, and the EQU lines a source without a device
// needs for the names it used.
class Names {
 public:
  explicit Names(const SourceDevice& device) : device_(!device.name.empty() && device.sfr) {
    SfrTable builtIn;
    // Built-in names by access-bank address, the last of a key preferred
    // (PRODL over PROD, PCL over PC); "TRISA/DDRA" offers both halves.
    std::unordered_map<std::uint16_t, std::vector<std::string>> generic;
    for (const std::string& item : builtIn.Items()) {
      const std::size_t blank = item.find(' ');
      if (blank != 2) continue;
      const auto low = static_cast<std::uint16_t>(HexToInt(item.substr(0, 2)));
      std::vector<std::string>& list = generic[static_cast<std::uint16_t>(0xF00 | low)];
      const std::string name = Trim(item.substr(blank));
      const std::size_t slash = name.find('/');
      if (slash == std::string::npos) {
        list.insert(list.begin(), name);
      } else {
        // "TBLPTR/L" stands for TBLPTRL (and TBLPTR); in "E/CCP1AS" and
        // "H/LVDCON" the one-letter half is no name of its own.
        const std::string first = name.substr(0, slash), second = name.substr(slash + 1);
        std::vector<std::string> parts;
        if (second.size() == 1) parts = {first + second, first};
        else parts = {first, second};
        for (auto p = parts.rbegin(); p != parts.rend(); ++p)
          if (p->size() >= 3) list.insert(list.begin(), *p);
      }
    }
    if (!device_) {
      for (auto& [addr, list] : generic)
        for (const std::string& n : list)
          if (addr >= 0xF80 && IsIdentifier(n)) {
            byAddress_.emplace(addr, n);
            break;
          }
      return;
    }
    // The device's entries ("F80 PORTA"), in table order per address.
    std::unordered_map<std::uint16_t, std::vector<std::string>> defined;
    for (const std::string& item : device.sfr->Items()) {
      const std::size_t blank = item.find(' ');
      if (blank != 3) continue;
      const std::string_view key(item.data(), 3);
      if (!std::all_of(key.begin(), key.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        continue;
      const std::string name = Trim(item.substr(blank));
      if (!IsIdentifier(name)) continue;
      defined[static_cast<std::uint16_t>(HexToInt(key))].push_back(name);
      sfrNames_.insert(name);
    }
    for (auto& [addr, list] : defined) {
      std::string chosen = list.front();
      if (const auto g = generic.find(addr); g != generic.end())
        for (const std::string& n : g->second)
          if (std::find(list.begin(), list.end(), n) != list.end()) {
            chosen = n;
            break;
          }
      byAddress_.emplace(addr, chosen);
    }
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

  bool HasDevice() const { return device_; }

  // The name of the register at a 12-bit address, or empty.
  std::string Register(std::uint16_t address) {
    const auto it = byAddress_.find(address);
    if (it == byAddress_.end()) return {};
    if (!device_) used_.emplace(it->second, address);
    return it->second;
  }

  // The operand of an access-bank file register f (a = 0, not indexed).
  std::string Access(std::uint16_t f) {
    // Below 0x60 the access bank is always general purpose RAM.
    if (f >= 0x60) {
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
  std::string Bit(const std::string& reg, std::uint8_t b) {
    const std::string digit(1, static_cast<char>('0' + b));
    if (!bitIndex_ || reg.empty() || reg[0] == '0') return digit;
    const std::string name(bitIndex_->Lookup(reg, digit));
    if (name == digit || !IsIdentifier(name) || sfrNames_.count(name)) return digit;
    const auto it = bitValue_.find(name);
    if (it == bitValue_.end() || it->second != b) return digit;
    static const std::map<std::string, int> kFamily = {{"W", 0}, {"A", 0}, {"ACCESS", 0}, {"BANKED", 1},
                                                       {"FAST", 1}, {"FSR0", 0}, {"FSR1", 1}, {"FSR2", 2}};
    if (const auto f = kFamily.find(name); f != kFamily.end() && f->second != b) return digit;
    return name;
  }

  // Names used without a device, with their addresses.
  const std::map<std::string, std::uint16_t>& Used() const { return used_; }

 private:
  bool device_;
  std::unordered_map<std::uint16_t, std::string> byAddress_;
  std::set<std::string> sfrNames_;
  std::optional<BitNameIndex> bitIndex_;
  std::unordered_map<std::string, int> bitValue_;
  std::map<std::string, std::uint16_t> used_;
};

// One line's worth of program memory.
struct Unit {
  enum Kind : std::uint8_t { kInstruction, kWord, kBytePair, kBlank };
  std::uint32_t address = 0;  // even
  Kind kind = kWord;
  std::uint32_t size = 2;     // bytes
  Instruction insn;           // kInstruction, and kWord for its comment
  std::uint8_t pair[2] = {0xFF, 0xFF};  // kBytePair: low byte first
  bool pairReal[2] = {false, false};    // which of the pair the image holds
};

// Whether gpasm turns the text of a valid instruction back into its words.
bool Writable(const Instruction& insn) {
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

// What a word written as dw would decode as.
std::string DescribeData(const Instruction& insn, std::optional<std::uint16_t> next,
                         const DecodeOptions& options) {
  const std::string mn = UpperMnemonic(insn.opcode);
  if (insn.opcode == Opcode::kNopSecondWord) return "NOP: a second word on its own";
  switch (insn.fault) {
    case DecodeFault::kSecondWordMissing:
      return mn + " whose second word is not in the image";
    case DecodeFault::kSecondWordNotNop:
      return mn + " whose next word is no second word (1111 xxxx xxxx xxxx)";
    case DecodeFault::kUnusedBitsSet:
      return mn + " with unused bits set";
    case DecodeFault::kUndefined:
      if (!options.extended) {
        const Instruction ext = Decode(insn.word, next, DecodeOptions{true});
        if (ext.opcode != Opcode::kInvalid)
          return UpperMnemonic(ext.opcode) + " of the extended instruction set";
      }
      return "no instruction";
    case DecodeFault::kNone:
      break;
  }
  if (insn.opcode == Opcode::kMovlb) return "MOVLB " + Hex(insn.k, 2) + ": more than four bank bits";
  if (IsForbiddenDestination(insn.fd))
    return mn + " to " + Hex(insn.fd, 3) + ": PCL and TOS cannot be its destination";
  return mn;
}

struct Reference {
  std::uint32_t from;
  Opcode opcode;
};

class SourceWriter {
 public:
  SourceWriter(const MemoryImage& image, const SourceOptions& options, const SourceDevice& device)
      : image_(image), options_(options), device_(Usable(device)), names_(device_) {
    if (device_.name != device.name) unusableName_ = device.name;
    if (names_.HasDevice()) eepromBytes_ = GpasmEepromBytes(device_.name);
    eepromEnd_ = kEepromStart + eepromBytes_.value_or(0);
    // gpasm's memory from its last written block's start on, word by word
    // (each word with a byte of the image is written whole).
    writtenEnd_ = kLastWrittenBlock;
    while (writtenEnd_ < kLastWrittenBlock + kLastBlockBytes &&
           (image_.At(static_cast<std::uint32_t>(writtenEnd_)) ||
            image_.At(static_cast<std::uint32_t>(writtenEnd_ + 1))))
      writtenEnd_ += 2;
  }

  std::vector<std::string> Build(SourceSummary* summary) {
    CollectUnits();
    CollectLabels();
    std::vector<std::string> body;
    for (std::size_t p = 0; p < pieces_.size(); ++p) WritePiece(p, body);
    std::vector<std::string> out;
    WriteHeader(out);
    out.insert(out.end(), std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
    out.emplace_back();
    out.emplace_back("\tend");
    if (summary) *summary = leftOut_;
    return out;
  }

 private:
  // kEepromWords: 0xF00000 and above, beyond the EEPROM gpasm knows the device
  // to have (all of it without a device). kLeftOut: where gpasm writes nothing.
  enum class Region { kCode, kId, kConfig, kEeprom, kEepromWords, kOther, kLeftOut };

  // The device, or none when its name cannot stand in a processor directive.
  static SourceDevice Usable(const SourceDevice& device) {
    if (device.name.empty() || IsPartName(device.name)) return device;
    return {};
  }

  // Part of a run that lies in one region.
  struct Piece {
    Region region;
    std::uint32_t address;
    const std::uint8_t* bytes;
    std::uint32_t size;
    std::size_t firstUnit = 0, unitCount = 0;  // code only
  };

  Region RegionOf(std::uint64_t a, std::uint64_t& end) const {
    if (a < kIdStart) return end = kIdStart, Region::kCode;
    if (a < kIdEnd) return end = kIdEnd, Region::kId;
    if (a < kConfigStart) return end = kConfigStart, Region::kOther;
    if (a < kConfigEnd) return end = kConfigEnd, Region::kConfig;
    if (a < kEepromStart) return end = kEepromStart, Region::kOther;
    if (a < eepromEnd_) return end = eepromEnd_, Region::kEeprom;
    if (a < kEepromAreaEnd) return end = kEepromAreaEnd, Region::kEepromWords;
    if (a < writtenEnd_) return end = writtenEnd_, Region::kOther;
    return end = kAddressSpaceEnd, Region::kLeftOut;
  }

  void CollectUnits() {
    for (const MemoryRun& run : image_.Runs()) {
      std::uint64_t a = run.address;
      while (a < run.end()) {
        std::uint64_t regionEnd;
        const Region region = RegionOf(a, regionEnd);
        const std::uint64_t end = std::min(run.end(), regionEnd);
        if (region == Region::kLeftOut) {
          if (leftOut_.bytesLeftOut == 0) leftOut_.firstLeftOut = static_cast<std::uint32_t>(a);
          leftOut_.bytesLeftOut += end - a;
          a = end;
          continue;
        }
        Piece piece{region, static_cast<std::uint32_t>(a), run.bytes.data() + (a - run.address),
                    static_cast<std::uint32_t>(end - a)};
        if (region == Region::kCode) DecodePiece(piece);
        if (region == Region::kEepromWords) eepromAsWords_ = true;
        pieces_.push_back(piece);
        a = end;
      }
    }
  }

  void DecodePiece(Piece& piece) {
    piece.firstUnit = units_.size();
    const std::uint32_t n = piece.size;
    const std::uint8_t* b = piece.bytes;
    std::uint32_t i = 0;
    if (piece.address % 2 != 0) {  // the byte below is not in the image
      Unit u;
      u.address = piece.address - 1;
      u.kind = Unit::kBytePair;
      u.pair[1] = b[0];
      u.pairReal[1] = true;
      units_.push_back(u);
      i = 1;
    }
    while (i < n) {
      Unit u;
      u.address = piece.address + i;
      if (i + 1 >= n) {  // a lone last byte
        u.kind = Unit::kBytePair;
        u.pair[0] = b[i];
        u.pairReal[0] = true;
        units_.push_back(u);
        break;
      }
      // Runs of erased words, as full-memory exports hold them, in one line.
      std::uint32_t blank = i;
      // (A run stops at a 64 KB boundary, where the source sets a new org.)
      while (blank + 1 < n && b[blank] == 0xFF && b[blank + 1] == 0xFF &&
             (blank == i || (piece.address + blank) % 0x10000 != 0))
        blank += 2;
      if (blank - i >= 2 * kMinBlankRun) {
        u.kind = Unit::kBlank;
        u.size = blank - i;
        units_.push_back(u);
        i = blank;
        continue;
      }
      const auto word = static_cast<std::uint16_t>(b[i] | b[i + 1] << 8);
      std::optional<std::uint16_t> next;
      if (i + 3 < n) next = static_cast<std::uint16_t>(b[i + 2] | b[i + 3] << 8);
      u.insn = Decode(word, next, options_.decode);
      if (Writable(u.insn)) {
        u.kind = Unit::kInstruction;
        u.size = 2u * u.insn.size;
      } else {
        u.kind = Unit::kWord;
        if (next) nextWords_.emplace(u.address, *next);
      }
      units_.push_back(u);
      i += u.size;
    }
    piece.unitCount = units_.size() - piece.firstUnit;
  }

  const Unit* UnitAt(std::uint32_t address) const {
    const auto it = std::lower_bound(units_.begin(), units_.end(), address,
                                     [](const Unit& u, std::uint32_t a) { return u.address < a; });
    return it != units_.end() && it->address == address ? &*it : nullptr;
  }

  void CollectLabels() {
    for (const Unit& u : units_) {
      if (u.kind != Unit::kInstruction) continue;
      const auto target = BranchTarget(u.insn, u.address);
      if (!target || *target < 0 || *target >= kIdStart) continue;
      const auto t = static_cast<std::uint32_t>(*target);
      const Unit* at = UnitAt(t);
      if (at && at->kind == Unit::kInstruction) refs_[t].push_back({u.address, u.insn.opcode});
    }
    for (const auto& [t, list] : refs_) labels_.emplace(t, LabelName(t));
    for (std::uint32_t v : {0x00u, 0x08u, 0x18u})
      if (const Unit* at = UnitAt(v); at && at->kind == Unit::kInstruction) labels_[v] = LabelName(v);
  }

  static std::string LabelName(std::uint32_t a) {
    switch (a) {
      case 0x00: return "RESET_VECTOR";
      case 0x08: return "HIGH_INT";
      case 0x18: return "LOW_INT";
      default: {
        char buf[16];
        std::snprintf(buf, sizeof buf, "L_%06X", a);
        return buf;
      }
    }
  }

  // The operand of a branch, call or jump.
  std::string TargetOperand(const Unit& u) {
    const std::int64_t target = *BranchTarget(u.insn, u.address);
    if (target >= 0 && target < kIdStart) {
      if (const auto it = labels_.find(static_cast<std::uint32_t>(target)); it != labels_.end())
        return it->second;
      return Hex(static_cast<std::uint64_t>(target), 6);
    }
    // Past either end of program memory: relative to this instruction.
    const std::int64_t offset = target - u.address;
    return offset < 0 ? "$ - " + Hex(static_cast<std::uint64_t>(-offset), 2)
                      : "$ + " + Hex(static_cast<std::uint64_t>(offset), 2);
  }

  std::string FileOperand(const Instruction& insn, std::string* registerName = nullptr) {
    if (insn.indexed) return "[" + Hex(insn.f, 2) + "]";
    if (insn.a == 0) {
      std::string op = names_.Access(insn.f);
      if (registerName && op[0] != '0') *registerName = op;
      return op;
    }
    return Hex(insn.f, 2);
  }

  static const char* Bank(const Instruction& insn) { return insn.a ? "BANKED" : "ACCESS"; }

  // The instruction's text and a comment, if any.
  std::string InstructionText(const Unit& u, std::string& comment) {
    const Instruction& in = u.insn;
    std::string s(Mnemonic(in.opcode));
    auto operands = [&](const std::string& text) {
      s += '\t';
      s += text;
    };
    switch (in.form) {
      case OperandForm::kNone:
        break;
      case OperandForm::kFileDestAccess: {
        std::string op = FileOperand(in) + (in.d ? ", F" : ", W");
        if (!in.indexed) op += std::string(", ") + Bank(in);
        operands(op);
        break;
      }
      case OperandForm::kFileAccess:
        operands(FileOperand(in) + ", " + Bank(in));
        break;
      case OperandForm::kFileBitAccess: {
        std::string reg;
        std::string op = FileOperand(in, &reg);
        op += ", " + names_.Bit(reg, in.b);
        if (!in.indexed) op += std::string(", ") + Bank(in);
        operands(op);
        break;
      }
      case OperandForm::kTwoFiles:
        operands(names_.Full(in.f) + ", " + names_.Full(in.fd));
        break;
      case OperandForm::kRelative8:
      case OperandForm::kRelative11:
      case OperandForm::kGoto:
        operands(TargetOperand(u));
        break;
      case OperandForm::kCall:
        operands(TargetOperand(u) + (in.s ? ", FAST" : ""));
        break;
      case OperandForm::kLiteral8:
        operands(Hex(in.k, 2));
        if ((in.opcode == Opcode::kMovlw || in.opcode == Opcode::kRetlw) && in.k >= 0x20 && in.k < 0x7F)
          comment = std::string("'") + static_cast<char>(in.k) + "'";
        break;
      case OperandForm::kBank:
        operands(Hex(in.k, 2));
        break;
      case OperandForm::kLoadFsr:
        operands(std::to_string(in.f) + ", " + Hex(in.k, 3));
        break;
      case OperandForm::kFast:
        if (in.s) operands("FAST");
        break;
      case OperandForm::kTable: {
        static constexpr const char* kModes[] = {"*", "*+", "*-", "+*"};
        s += kModes[static_cast<int>(in.table)];
        break;
      }
      case OperandForm::kFsrLiteral6:
        operands(std::to_string(in.f) + ", " + Hex(in.k, 2));
        break;
      case OperandForm::kLiteral6:
        operands(Hex(in.k, 2));
        break;
      case OperandForm::kOffsetToFile:
        operands("[" + Hex(in.z, 2) + "], " + names_.Full(in.fd));
        break;
      case OperandForm::kOffsetToOffset:
        operands("[" + Hex(in.z, 2) + "], [" + Hex(in.zd, 2) + "]");
        break;
    }
    return s;
  }

  static std::string Line(std::string text, const std::string& comment) {
    std::string line = "\t" + std::move(text);
    if (!comment.empty()) line += "\t; " + comment;
    return line;
  }

  void WriteLabel(std::uint32_t address, const std::string& name, std::vector<std::string>& out) {
    std::string line = name + ":";
    if (const auto r = refs_.find(address); r != refs_.end()) {
      line += "\t; from ";
      const auto& list = r->second;
      for (std::size_t k = 0; k < list.size() && k < kMaxRefsShown; ++k) {
        if (k) line += ", ";
        line += Hex(list[k].from, 4) + " " + UpperMnemonic(list[k].opcode);
      }
      if (list.size() > kMaxRefsShown)
        line += " and " + std::to_string(list.size() - kMaxRefsShown) + " more";
    }
    out.emplace_back();
    out.push_back(std::move(line));
  }

  void WriteCode(const Piece& piece, std::vector<std::string>& out) {
    const std::uint32_t start = piece.address & ~1u;
    if (start > codeEnd_ + kMaxSilentGap) {
      out.emplace_back();
      out.push_back("; The load address jumps from " + Hex(codeEnd_, 6) + " to " + Hex(start, 6) +
                    " (" + std::to_string(start - codeEnd_) + " bytes not in the image);");
      out.emplace_back("; what follows may be data in program memory.");
    }
    out.emplace_back();
    out.push_back("\torg\t" + Hex(start, 6));
    for (std::size_t k = piece.firstUnit; k < piece.firstUnit + piece.unitCount; ++k) {
      const Unit& u = units_[k];
      if (u.address >= next64K_) {
        while (next64K_ <= u.address) next64K_ += 0x10000;
        if (u.address != start) {
          out.emplace_back();
          out.push_back("\torg\t" + Hex(u.address, 6) + "\t; above " +
                        std::to_string((next64K_ - 0x10000) / 1024) + " KB");
        }
      }
      if (const auto l = labels_.find(u.address); l != labels_.end()) WriteLabel(u.address, l->second, out);
      std::string comment;
      switch (u.kind) {
        case Unit::kInstruction: {
          std::string text = InstructionText(u, comment);
          out.push_back(Line(std::move(text), comment));
          break;
        }
        case Unit::kWord: {
          const auto it = nextWords_.find(u.address);
          const std::optional<std::uint16_t> next =
              it == nextWords_.end() ? std::nullopt : std::optional<std::uint16_t>(it->second);
          out.push_back(Line("dw\t" + Hex(u.insn.word, 4), DescribeData(u.insn, next, options_.decode)));
          break;
        }
        case Unit::kBlank:
          out.push_back(Line("fill\t0xFFFF, " + Hex(u.size, 2),
                             std::to_string(u.size / 2) + " blank words (erased memory)"));
          break;
        case Unit::kBytePair:
          out.push_back(Line("db\t" + Hex(u.pair[0], 2) + ", " + Hex(u.pair[1], 2),
                             u.pairReal[0] ? "the byte at " + Hex(u.address + 1, 6) + " is not in the image (0xFF: blank)"
                                           : "the byte at " + Hex(u.address, 6) + " is not in the image (0xFF: blank)"));
          break;
      }
    }
    codeEnd_ = piece.address + piece.size;
  }

  // Writes the heading of a section unless the section goes on; true when written.
  bool Heading(Region region, const std::string& text, std::vector<std::string>& out) {
    if (lastHeading_ == region) return false;
    lastHeading_ = region;
    out.emplace_back();
    out.push_back(text);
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

  void WriteConfig(const Piece& piece, std::vector<std::string>& out) {
    if (Heading(Region::kConfig, "; Configuration bits", out))
      out.emplace_back("; (both bytes of each word are given, so gpasm adds no default of its own)");
    const std::uint32_t first = piece.address & ~1u, end = piece.address + piece.size;  // below 0x300010
    for (std::uint32_t w = first; w < end; w += 2) {
      for (std::uint32_t a = w; a < w + 2; ++a) {
        const bool real = a >= piece.address && a < end;
        const std::uint8_t value = real ? piece.bytes[a - piece.address] : 0xFF;
        if (!real) {
          out.push_back("\t__config\t" + ConfigRegister(a) + ", 0xFF\t; not in the image (0xFF: blank)");
          continue;
        }
        if (device_.data) {
          TextLines explained;
          DecodeConfigByte(a, value, *device_.data, explained);
          for (std::size_t k = 0; k < explained.size(); ++k) {
            std::string text = Trim(explained[k]);
            if (k == 0)
              if (const std::size_t at = text.find(": $"); at != std::string::npos) text.replace(at, 3, " = 0x");
            out.push_back((k == 0 ? "; " : ";   ") + CommentText(text));
          }
        }
        out.push_back("\t__config\t" + ConfigRegister(a) + ", " + Hex(value, 2));
      }
    }
  }

  void WriteEeprom(const Piece& piece, std::vector<std::string>& out) {
    Heading(Region::kEeprom, "; Data EEPROM", out);
    out.push_back("\torg\t" + Hex(piece.address, 6));
    for (std::uint32_t i = 0; i < piece.size; i += 8) {
      std::string line = "\tde\t";
      std::string text;
      for (std::uint32_t k = i; k < piece.size && k < i + 8; ++k) {
        if (k > i) line += ", ";
        const std::uint8_t v = piece.bytes[k];
        line += Hex(v, 2);
        text += v >= 0x20 && v < 0x7F ? static_cast<char>(v) : '.';
      }
      out.push_back(line + "\t; " + text);
    }
  }

  // ID locations and anything outside the known areas, as whole words of db.
  // (__idlocs is not known for every device; db is.)
  void WriteBytes(const Piece& piece, std::vector<std::string>& out) {
    if (piece.region == Region::kId)
      Heading(Region::kId, "; ID locations", out);
    else if (piece.region == Region::kEepromWords)
      Heading(Region::kEepromWords,
              eepromBytes_.value_or(0) > 0
                  ? "; Beyond the data EEPROM (" + Hex(eepromEnd_, 6) + " and up): program memory to gpasm"
                  : std::string("; Data EEPROM area (0xF00000 and up), as whole words"),
              out);
    else
      Heading(Region::kOther, "; Data outside program memory, ID, configuration and EEPROM", out);
    out.emplace_back("\terrorlevel\t-220\t; beyond program memory: written as it stands");
    // The last piece may end at 2^32.
    const std::uint64_t start = piece.address & ~1u, end = std::uint64_t{piece.address} + piece.size;
    out.push_back("\torg\t" + Hex(start, 6));
    for (std::uint64_t a = start; a < end; a += 8) {
      std::string line = "\tdb\t";
      for (std::uint64_t k = a; k < a + 8 && (k < end || k % 2 == 1); ++k) {
        if (k > a) line += ", ";
        const bool real = k >= piece.address && k < end;
        line += Hex(real ? piece.bytes[k - piece.address] : 0xFF, 2);
      }
      out.push_back(line);
    }
    out.emplace_back("\terrorlevel\t+220");
  }

  void WritePiece(std::size_t p, std::vector<std::string>& out) {
    const Piece& piece = pieces_[p];
    switch (piece.region) {
      case Region::kCode: WriteCode(piece, out); break;
      case Region::kId: WriteBytes(piece, out); break;
      case Region::kConfig: WriteConfig(piece, out); break;
      case Region::kEeprom: WriteEeprom(piece, out); break;
      case Region::kEepromWords:
      case Region::kOther: WriteBytes(piece, out); break;
      case Region::kLeftOut: break;  // never a piece
    }
  }

  void WriteHeader(std::vector<std::string>& out) {
    const bool ext = options_.decode.extended;
    const std::string y = ext ? " -y" : "";
    std::string title = "; ";
    title += options_.fileName.empty() ? "Image" : CommentText(options_.fileName);
    title += " as gpasm source: assembling it gives back the image, byte for byte";
    title += leftOut_.bytesLeftOut > 0 ? ", but for the bytes left out (below)." : ".";
    out.push_back(title);
    const std::string part = "PIC" + UpperCase(device_.name);
    if (names_.HasDevice()) {
      out.push_back("; Device: " + part + ". Assemble with: gpasm" + y + " FILE.asm");
    } else {
      if (!unusableName_.empty())
        out.push_back("; The device name \"" + CommentText(unusableName_) +
                      "\" is no processor name (letters and digits only), so none is named.");
      out.push_back("; No device: assemble for your PIC18 with: gpasm" + y + " -p p18fXXXX FILE.asm");
    }
    if (eepromAsWords_) {
      const std::string asWords = " is written as whole words of db";
      if (!names_.HasDevice())
        out.push_back("; Without a device, the data at 0xF00000 and up" + asWords +
                      ", which gpasm gives back for any PIC18, with data EEPROM or without.");
      else if (!eepromBytes_)
        out.push_back("; gpasm 1.4 does not know the data EEPROM of the " + part + ": the data at 0xF00000 and up" +
                      asWords + ", which it gives back for any PIC18.");
      else if (*eepromBytes_ == 0)
        out.push_back("; The " + part + " has no data EEPROM: gpasm takes 0xF00000 and up for program memory, so the data there" +
                      asWords + ".");
      else
        out.push_back("; The " + part + " has " + std::to_string(*eepromBytes_) + " bytes of data EEPROM (0xF00000-" +
                      Hex(eepromEnd_ - 1, 6) + "); gpasm takes the addresses above for program memory, so the data there" +
                      asWords + ".");
    }
    if (leftOut_.bytesLeftOut > 0)
      out.push_back("; Left out: " + std::to_string(leftOut_.bytesLeftOut) + " bytes from " +
                    Hex(leftOut_.firstLeftOut, 8) +
                    " up, which gpasm 1.4 writes to no HEX file (from 0x7FFF0000 up it writes only the first "
                    "unbroken 16 bytes).");
    const std::string why = options_.setReason.empty() ? "" : " (" + CommentText(options_.setReason) + ")";
    if (ext)
      out.push_back("; Extended instruction set" + why + ": [k] is the byte at FSR2 + k.");
    else
      out.push_back("; Standard instruction set" + why + ".");
    if (image_.OverwrittenBytes() > 0)
      out.push_back("; " + std::to_string(image_.OverwrittenBytes()) +
                    " bytes were written again by later records; the last value is used.");
    if (image_.RecordsAfterEof() > 0)
      out.push_back("; " + std::to_string(image_.RecordsAfterEof()) +
                    " data records after the end-of-file record are left out.");
    out.emplace_back();
    if (names_.HasDevice()) {
      const std::string lower = [&] {
        std::string s = device_.name;
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
      }();
      out.push_back("\tprocessor\tp" + lower);
      out.push_back("\t#include\t<p" + lower + ".inc>");
    }
    out.emplace_back("\terrorlevel\t-302\t; register names carry their full address; the access bank uses its low byte");
    out.emplace_back("\terrorlevel\t-212\t; __config writes exactly the byte given; CONFIG would add defaults");
    if (!names_.HasDevice()) {
      out.emplace_back();
      out.emplace_back("ACCESS\tEQU\t0");
      out.emplace_back("BANKED\tEQU\t1");
      out.emplace_back("FAST\tEQU\t1");
      for (const auto& [name, address] : names_.Used())
        out.push_back(name + "\tEQU\t" + Hex(address, 3));
    }
  }

  const MemoryImage& image_;
  const SourceOptions& options_;
  const SourceDevice device_;
  Names names_;
  std::string unusableName_;  // a device name given that cannot be used
  std::optional<std::uint32_t> eepromBytes_;  // as gpasm knows the device; nothing: unknown
  std::uint64_t eepromEnd_ = kEepromStart;    // the end of what is written as EEPROM
  std::uint64_t writtenEnd_ = kLastWrittenBlock;  // nothing from here up comes back
  bool eepromAsWords_ = false;                // data at 0xF00000 and up written as words
  SourceSummary leftOut_;
  std::vector<Piece> pieces_;
  std::vector<Unit> units_;
  std::unordered_map<std::uint32_t, std::uint16_t> nextWords_;  // the word after a dw, if any
  std::map<std::uint32_t, std::vector<Reference>> refs_;
  std::map<std::uint32_t, std::string> labels_;
  std::uint32_t codeEnd_ = 0;
  std::uint64_t next64K_ = 0x10000;
  std::optional<Region> lastHeading_;
};

}  // namespace

std::vector<std::string> BuildSource(const MemoryImage& image, const SourceOptions& options,
                                     const SourceDevice& device, SourceSummary* summary) {
  return SourceWriter(image, options, device).Build(summary);
}

std::vector<std::string> BuildSourceFromHex(const TextLines& hexLines,
                                            const SourceOptions& options,
                                            const SourceDevice& device) {
  return BuildSource(MemoryImage::FromHexLines(hexLines), options, device);
}

}  // namespace tolvane
