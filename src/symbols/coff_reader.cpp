// Microchip's COFF, the object and executable format of MPASM, MPLINK, MPLAB
// C18 and XC8 v1 (.o, .cof), which gputils writes too. No library reads it,
// so it is read here from the layout Microchip published (and gputils'
// libgputils/gpcoff.h restates), all fields little-endian:
//
//   file header (20)   magic 0x1234 (first form) or 0x1240 (second form),
//                      sections (2), time (4), symbol table's offset (4),
//                      symbols (4), optional header's size (2), flags (2)
//   optional header    magic, version, processor type (a number of the
//                      tools' own for each part), ROM and RAM widths
//   section headers (40 each): name (8, or 0 and a string table offset),
//                      physical and virtual address, size, offset of the raw
//                      data, of relocations, of line numbers, relocations
//                      (2), line numbers (2), flags (4: 0x20 code, 0x40
//                      initialized data, 0x80 uninitialized data, 0x100
//                      data in program memory)
//   line numbers (16 each): the source file's symbol index (4), line (2),
//                      address (4), flags (2), the function's symbol index (4)
//   symbols (18 each in the first form, 20 in the second): name (8, as
//                      above), value (4), section number (2: 1-based;
//                      0 undefined, -1 absolute, -2 debugging), type (2 or
//                      4: the basic type in its low 4 or 5 bits, above them
//                      the derived type, 2 a function), storage class (1),
//                      auxiliary entries (1) that follow it, each as large
//                      as a symbol; a file's (class 103) gives its name as a
//                      string table offset
//   string table       its size (4, itself included), then NUL-ended strings
//
// Program memory addresses of the PIC18 are byte addresses in the file.
#include <map>

#include "symbols/readers.h"
#include "text/convert.h"

namespace tolvane::symbols {

namespace {

constexpr std::uint16_t kMagic1 = 0x1234, kMagic2 = 0x1240;
constexpr std::uint64_t kFileHeader = 20, kSectionHeader = 40, kLineEntry = 16;
constexpr std::uint32_t kCode = 0x20, kData = 0x40, kBss = 0x80, kRomData = 0x100;
constexpr int kClassExternal = 2, kClassStatic = 3, kClassLabel = 6, kClassFile = 103;
constexpr std::uint32_t kDerivedFunction = 2;

struct CoffSection {
  std::string name;
  std::uint32_t address = 0, size = 0, flags = 0;
  std::uint32_t dataAt = 0, linesAt = 0;
  std::uint16_t lineCount = 0;
  std::uint64_t header = 0;
};

class CoffReader {
 public:
  CoffReader(std::string_view bytes, SymbolFile& out) : in_(bytes, out.fileName), out_(out) {}

  void Read() {
    const std::uint16_t magic = in_.U16(0, "the file header");
    if (magic != kMagic1 && magic != kMagic2) in_.Fail(0, "not a Microchip COFF file (magic 0x1234 or 0x1240)");
    second_ = magic == kMagic2;
    out_.producer = second_ ? "COFF (0x1240)" : "COFF (0x1234)";
    symbolSize_ = second_ ? 20 : 18;
    const unsigned sections = in_.U16(2, "the file header");
    symbolsAt_ = in_.U32(8, "the file header");
    symbolCount_ = in_.U32(12, "the file header");
    const unsigned optional = in_.U16(16, "the file header");
    if (!in_.Has(symbolsAt_, std::uint64_t{symbolCount_} * symbolSize_))
      in_.Fail(8, "the symbol table (" + std::to_string(symbolCount_) + " symbols at byte " +
                      std::to_string(symbolsAt_) + ") runs past the end of the file");
    stringsAt_ = symbolsAt_ + std::uint64_t{symbolCount_} * symbolSize_;
    if (!in_.Has(kFileHeader + optional, std::uint64_t{sections} * kSectionHeader))
      in_.Fail(2, "the " + std::to_string(sections) + " section headers run past the end of the file");
    for (unsigned i = 0; i < sections; ++i) ReadSection(kFileHeader + optional + i * kSectionHeader);
    ReadSymbols();
    for (const CoffSection& s : sections_) ReadLines(s);
  }

 private:
  // A name of 8 bytes, or from the string table when its first four are 0.
  std::string Name(std::uint64_t at) const {
    if (in_.U32(at, "a name") != 0) return std::string(in_.Text(at, 8, "a name"));
    return String(in_.U32(at + 4, "a name"), at);
  }
  std::string String(std::uint32_t offset, std::uint64_t from) const {
    if (offset < 4 || !in_.Has(stringsAt_ + offset, 1))
      in_.Fail(from, "a string table offset (" + std::to_string(offset) + ") outside the string table");
    const std::string_view rest = in_.Bytes(stringsAt_ + offset, in_.size() - stringsAt_ - offset, "a string");
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) in_.Fail(stringsAt_ + offset, "a string of the string table has no end");
    return std::string(rest.substr(0, end));
  }

  void ReadSection(std::uint64_t at) {
    CoffSection s;
    s.header = at;
    s.name = Name(at);
    s.address = in_.U32(at + 8, "a section header");
    s.size = in_.U32(at + 16, "a section header");
    s.dataAt = in_.U32(at + 20, "a section header");
    s.linesAt = in_.U32(at + 28, "a section header");
    s.lineCount = in_.U16(at + 34, "a section header");
    s.flags = in_.U32(at + 36, "a section header");
    const bool program = (s.flags & (kCode | kRomData)) != 0;
    if (s.dataAt != 0 && (s.flags & kBss) == 0 && !in_.Has(s.dataAt, s.size))
      in_.Fail(at + 20, "the data of section " + s.name + " (" + std::to_string(s.size) + " bytes at byte " +
                            std::to_string(s.dataAt) + ") runs past the end of the file");
    if (program && s.dataAt != 0 && s.size > 0 && (s.flags & kBss) == 0) {
      const std::string_view data = in_.Bytes(s.dataAt, s.size, "a section's data");
      out_.recorded.push_back(RecordedBytes{s.address, std::vector<std::uint8_t>(data.begin(), data.end())});
    }
    sections_.push_back(std::move(s));
  }

  void ReadSymbols() {
    for (std::uint32_t i = 0; i < symbolCount_; ++i) {
      const std::uint64_t at = symbolsAt_ + std::uint64_t{i} * symbolSize_;
      const std::uint32_t value = in_.U32(at + 8, "a symbol");
      const auto section = static_cast<std::int16_t>(in_.U16(at + 12, "a symbol"));
      const std::uint32_t type = second_ ? in_.U32(at + 14, "a symbol") : in_.U16(at + 14, "a symbol");
      const int cls = in_.U8(at + symbolSize_ - 2, "a symbol");
      const unsigned aux = in_.U8(at + symbolSize_ - 1, "a symbol");
      if (cls == kClassFile && aux > 0 && i + 1 < symbolCount_)
        files_[i] = String(in_.U32(at + symbolSize_, "a file's name"), at + symbolSize_);
      if (section > 0) Add(at, value, static_cast<std::size_t>(section), type >> (second_ ? 5 : 4), cls);
      i += aux;
    }
  }

  void Add(std::uint64_t at, std::uint32_t value, std::size_t section, std::uint32_t derived, int cls) {
    if (cls != kClassExternal && cls != kClassStatic && cls != kClassLabel) return;  // sections, blocks, files
    if (section > sections_.size())
      in_.Fail(at + 12, "a symbol of section " + std::to_string(section) + " of " + std::to_string(sections_.size()));
    const CoffSection& sec = sections_[section - 1];
    Symbol s;
    s.name = Name(at);
    s.address = value;
    s.offset = at;
    s.global = cls == kClassExternal;
    if ((sec.flags & kCode) != 0) {
      s.space = SymbolSpace::kCode;
      s.kind = (derived & 7) == kDerivedFunction || cls == kClassExternal ? SymbolKind::kFunction : SymbolKind::kLabel;
    } else if ((sec.flags & kRomData) != 0) {
      s.space = SymbolSpace::kCode;
      s.kind = SymbolKind::kConstant;
    } else if ((sec.flags & (kData | kBss)) != 0) {
      s.space = SymbolSpace::kData;
      s.kind = SymbolKind::kVariable;
      s.bank = static_cast<std::uint8_t>(value >> 8 & 0xFF);
    } else {
      return;
    }
    if (s.name.empty() || s.name[0] == '.') return;  // .bf, .ef and the like
    out_.symbols.push_back(std::move(s));
  }

  void ReadLines(const CoffSection& s) {
    if (s.lineCount == 0 || s.linesAt == 0) return;
    if (!in_.Has(s.linesAt, std::uint64_t{s.lineCount} * kLineEntry))
      in_.Fail(s.header + 28, "the line numbers of section " + s.name + " run past the end of the file");
    for (std::uint64_t at = s.linesAt; at < s.linesAt + std::uint64_t{s.lineCount} * kLineEntry; at += kLineEntry) {
      const std::uint32_t file = in_.U32(at, "a line number");
      const auto it = files_.find(file);
      if (it == files_.end())
        in_.Fail(at, "a line number names symbol " + std::to_string(file) + ", which is no source file");
      out_.lines.push_back(
          SourceLine{in_.U32(at + 6, "a line number"), it->second, in_.U16(at + 4, "a line number"), {}});
    }
  }

  ByteReader in_;
  SymbolFile& out_;
  bool second_ = false;
  std::uint64_t symbolSize_ = 20;
  std::uint32_t symbolsAt_ = 0, symbolCount_ = 0;
  std::uint64_t stringsAt_ = 0;
  std::vector<CoffSection> sections_;
  std::map<std::uint32_t, std::string> files_;  // by symbol index
};

}  // namespace

void ReadCoff(std::string_view bytes, SymbolFile& out) { CoffReader(bytes, out).Read(); }

}  // namespace tolvane::symbols
