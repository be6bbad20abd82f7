// The .cod debug file of gputils (gpasm, gplink) and of MPLINK's MP2COD, as
// gputils documents it (libgputils/gpcod.h): 512-byte blocks; block 0 a
// directory that names the compiler and processor and gives, as first and
// last block numbers, where the other tables are; further directories, one
// per 64 KB of program memory, chained through their "next" field.
//
//   directory   0..255 code index: 128 block numbers, block k holding the 256
//               words at base + 512 k (base: the directory's high address word
//               << 16); 256+ texts led by their length byte: source (64),
//               date, time, version (20), compiler (12), notice; table ranges:
//               short symbols 426, file names 430, line table 434, memory map
//               443, long symbols 462 (each a first and a last block, LE);
//               high address word 439, next directory 441, processor 454 (8)
//   file names  8 entries of 64 bytes a block: a length byte and the name
//   line table  84 entries of 6 bytes a block: file index, flags, line (LE16),
//               address (LE16, within the directory's 64 KB)
//   memory map  128 entries of 4 bytes: first and last byte used (LE16)
//   long symbols  entries until a zero length byte: length, name, type (LE16),
//               value (BE32)
//   short symbols 32 entries of 16 bytes: length, name (12), type, value (LE16)
//
// Symbol types: 46 an address in program memory, 47 a constant (gpasm's
// equates; MPLINK writes C variables so), 2 a register (gpasm's res and
// cblock, gplink's variables). gplink writes only global symbols; gpasm and
// MP2COD write every one, and none of them tells a function from a label.
#include <set>

#include "symbols/readers.h"
#include "text/convert.h"

namespace tolvane::symbols {

namespace {

constexpr std::uint64_t kBlock = 512;
constexpr unsigned kCodeIndexEntries = 128;
constexpr unsigned kDirSource = 257, kDirVersion = 331, kDirCompiler = 351, kDirShortSymbols = 426, kDirFileNames = 430,
                   kDirLineTable = 434, kDirHighAddress = 439, kDirNext = 441, kDirMemoryMap = 443, kDirProcessor = 454,
                   kDirLongSymbols = 462;
constexpr unsigned kLinesPerBlock = 84, kLineEntry = 6;
constexpr unsigned kFileEntry = 64;
constexpr std::uint8_t kLineNoCode = 0x10, kLineListOnly = 0x04;  // the D and L flags
constexpr unsigned kTypeAddress = 46, kTypeRegister = 2;          // 47: a constant

class CodReader {
 public:
  CodReader(std::string_view bytes, SymbolFile& out) : in_(bytes, out.fileName), out_(out) {}

  void Read() {
    if (in_.size() < kBlock) in_.Fail(0, "shorter than the 512-byte directory block a .cod file starts with");
    if (in_.size() % kBlock != 0)
      in_.Fail(in_.size() - in_.size() % kBlock, "a .cod file is whole 512-byte blocks; this one ends inside one");
    ReadHeading();
    ReadFileNames();
    ReadLongSymbols();
    if (!longSymbols_) ReadShortSymbols();
    std::set<std::uint64_t> seen;
    for (std::uint64_t dir = 0;;) {
      ReadDirectory(dir * kBlock);
      const std::uint64_t field = dir * kBlock + kDirNext;
      dir = in_.U16(field, "the next directory's number");
      if (dir == 0) break;
      CheckBlock(dir, field);
      if (!seen.insert(dir).second) in_.Fail(field, "the directory blocks' chain runs in a circle");
    }
  }

 private:
  std::string_view Counted(std::uint64_t at, unsigned room, const char* what) const {
    const unsigned length = in_.U8(at - 1, what);
    return in_.Text(at, std::min(length, room), what);
  }
  void CheckBlock(std::uint64_t block, std::uint64_t from) const {
    if (!in_.Has(block * kBlock, kBlock))
      in_.Fail(from, "block " + std::to_string(block) + " is named, but the file has " +
                         std::to_string(in_.size() / kBlock) + " blocks");
  }
  // The blocks a directory's table takes: its first and last block, checked.
  std::pair<std::uint64_t, std::uint64_t> Range(std::uint64_t field, const char* what) const {
    const std::uint64_t first = in_.U16(field, what), last = in_.U16(field + 2, what);
    if (first == 0) return {0, 0};
    if (last < first) in_.Fail(field, std::string(what) + ": its last block comes before its first");
    CheckBlock(first, field);
    CheckBlock(last, field + 2);
    return {first, last + 1};
  }

  void ReadHeading() {
    const std::string compiler(TrimView(Counted(kDirCompiler, 11, "the compiler's name")));
    const std::string version(TrimView(Counted(kDirVersion, 19, "the compiler's version")));
    out_.producer = compiler.empty() ? version : version.empty() ? compiler : compiler + " " + version;
    out_.processor = std::string(TrimView(Counted(kDirProcessor, 8, "the processor's name")));
    // gplink copies only the global symbols of its objects into the file.
    globalsOnly_ = compiler == "gplink";
    (void)Counted(kDirSource, 63, "the source file's name");
  }

  void ReadFileNames() {
    const auto [first, end] = Range(kDirFileNames, "the file name table");
    for (std::uint64_t b = first; b < end; ++b)
      for (std::uint64_t at = b * kBlock; at < (b + 1) * kBlock; at += kFileEntry) {
        const unsigned length = in_.U8(at, "a file name");
        if (length != 0)
          files_.emplace_back(in_.Text(at + 1, std::min<unsigned>(length, kFileEntry - 1), "a file name"));
      }
  }

  void AddSymbol(std::string_view name, unsigned type, std::uint32_t value, std::uint64_t at) {
    Symbol s;
    s.name = std::string(name);
    s.address = value;
    s.offset = at;
    if (type == kTypeAddress) {
      s.space = SymbolSpace::kCode;
      s.kind = globalsOnly_ ? SymbolKind::kFunction : SymbolKind::kLabel;
      if (globalsOnly_) s.global = true;
    } else if (type == kTypeRegister) {
      s.space = SymbolSpace::kData;
      s.kind = SymbolKind::kVariable;
      s.bank = static_cast<std::uint8_t>(value >> 8 & 0xFF);
    } else {  // 47 a constant, and the C types of other compilers: a value, no place
      s.space = SymbolSpace::kData;
      s.kind = SymbolKind::kConstant;
    }
    out_.symbols.push_back(std::move(s));
  }

  void ReadLongSymbols() {
    const auto [first, end] = Range(kDirLongSymbols, "the long symbol table");
    longSymbols_ = first != 0;
    for (std::uint64_t b = first; b < end; ++b) {
      const std::uint64_t blockEnd = (b + 1) * kBlock;
      for (std::uint64_t at = b * kBlock; at < blockEnd;) {
        const unsigned length = in_.U8(at, "a symbol's length");
        if (length == 0) break;
        if (at + 1 + length + 6 > blockEnd) in_.Fail(at, "a symbol runs past the end of its block");
        const std::string_view name = in_.Bytes(at + 1, length, "a symbol's name");
        AddSymbol(name, in_.U16(at + 1 + length, "a symbol's type"), in_.U32be(at + 3 + length, "a symbol's value"),
                  at);
        at += length + 7u;
      }
    }
  }

  void ReadShortSymbols() {
    const auto [first, end] = Range(kDirShortSymbols, "the short symbol table");
    for (std::uint64_t b = first; b < end; ++b)
      for (std::uint64_t at = b * kBlock; at < (b + 1) * kBlock; at += 16) {
        if (in_.U8(at + 1, "a symbol's name") == 0) continue;
        const unsigned length = std::min<unsigned>(in_.U8(at, "a symbol's length"), 12);
        AddSymbol(in_.Text(at + 1, length, "a symbol's name"), in_.U8(at + 13, "a symbol's type"),
                  in_.U16(at + 14, "a symbol's value"), at);
      }
  }

  void ReadDirectory(std::uint64_t dir) {
    const std::uint32_t base = static_cast<std::uint32_t>(in_.U16(dir + kDirHighAddress, "the high address")) << 16;
    ReadLines(dir, base);
    std::vector<UsedRange> used;
    const auto [first, end] = Range(dir + kDirMemoryMap, "the memory map");
    for (std::uint64_t b = first; b < end; ++b)
      for (std::uint64_t at = b * kBlock; at < (b + 1) * kBlock; at += 4) {
        const std::uint32_t start = in_.U16(at, "a memory range"), last = in_.U16(at + 2, "a memory range");
        if (start == 0 && last == 0) continue;
        if (last < start) in_.Fail(at, "a memory range ends before it starts");
        used.push_back({base + start, base + last + 1});
      }
    for (const UsedRange& r : used) {
      out_.used.push_back(r);
      Record(dir, base, r);
    }
  }

  // The bytes of a used range from the code blocks that hold them.
  void Record(std::uint64_t dir, std::uint32_t base, const UsedRange& r) {
    RecordedBytes run;
    for (std::uint32_t a = r.start; a < r.end; ++a) {
      const std::uint32_t within = a - base;
      const std::uint64_t index = dir + (within >> 9) * 2;
      const std::uint64_t block = within >> 9 < kCodeIndexEntries ? in_.U16(index, "the code index") : 0;
      if (block == 0) {  // not in the file: a gap in what it records
        if (!run.bytes.empty()) out_.recorded.push_back(std::move(run));
        run = {};
        continue;
      }
      CheckBlock(block, index);
      if (run.bytes.empty()) run.address = a;
      run.bytes.push_back(in_.U8(block * kBlock + (within & 511), "a code block"));
    }
    if (!run.bytes.empty()) out_.recorded.push_back(std::move(run));
  }

  void ReadLines(std::uint64_t dir, std::uint32_t base) {
    const auto [first, end] = Range(dir + kDirLineTable, "the line table");
    for (std::uint64_t b = first; b < end; ++b)
      for (unsigned i = 0; i < kLinesPerBlock; ++i) {
        const std::uint64_t at = b * kBlock + i * kLineEntry;
        const unsigned file = in_.U8(at, "a line entry"), flags = in_.U8(at + 1, "a line entry");
        const unsigned line = in_.U16(at + 2, "a line entry"), address = in_.U16(at + 4, "a line entry");
        if ((file | flags | line | address) == 0) continue;
        if (file >= files_.size())
          in_.Fail(at,
                   "a line entry names source file " + std::to_string(file) + " of " + std::to_string(files_.size()));
        if ((flags & (kLineNoCode | kLineListOnly)) != 0) continue;
        out_.lines.push_back(SourceLine{base + address, files_[file], line, {}});
      }
  }

  ByteReader in_;
  SymbolFile& out_;
  std::vector<std::string> files_;
  bool globalsOnly_ = false;
  bool longSymbols_ = false;
};

}  // namespace

void ReadCod(std::string_view bytes, SymbolFile& out) { CodReader(bytes, out).Read(); }

}  // namespace tolvane::symbols
