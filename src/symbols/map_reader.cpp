// The map files of gplink and MPLINK: a heading line naming the linker, then
// tables each under a title line and a row of dashes, rows until a blank line:
//
//   Section Info          Section  Type  Address  Location  Size(Bytes)
//   Program Memory Usage  Start  End                   (the end included)
//   Symbols [- Sorted by Name]  Name  Address  Location  Storage  File
//
// MPLINK lists the symbols a second time, sorted by address; that copy is
// passed over. A symbol's location is "program" or "data", its storage
// "extern" or "static"; the file (which may hold blanks) is the rest of its row.
#include <regex>

#include "symbols/readers.h"
#include "text/convert.h"

namespace tolvane::symbols {

namespace {

struct Section {
  std::string type;  // code, romdata, udata, idata, code_pack, ...
  std::uint32_t start = 0, end = 0;
  bool program = false;
};

enum class Table : std::uint8_t { kNone, kSections, kUsage, kSymbols, kSkipped };

bool IsDashes(std::string_view line) {
  const std::string_view t = TrimView(line);
  return !t.empty() && t.find_first_not_of("- ") == std::string_view::npos;
}

// Names the compilers give places inside a function: C18's ___if_lbl00003,
// ___case_-1_lbl00044 and __tmplbl_1; SDCC's _00105_DS_ and _$_000008; any
// name of digits after at most one '_'.
bool IsCompilerLocal(std::string_view name) {
  static const std::regex local(R"(^(___[\w-]*lbl\d+|__tmplbl_\d+|_\d+_DS_|_lab_\d+_|_?\d.*|.*\$.*)$)");
  return std::regex_match(name.begin(), name.end(), local);
}

bool IsAssemblerFile(std::string_view file) {
  const std::string upper = UpperCase(file);
  for (const char* ext : {".ASM", ".S", ".INC"})
    if (upper.size() >= std::string_view(ext).size() && upper.ends_with(ext)) return true;
  return false;
}

class MapReader {
 public:
  MapReader(const TextLines& lines, SymbolFile& out) : lines_(lines), out_(out) {}

  void Read() {
    out_.producer = std::string(TrimView(lines_.size() > 0 ? lines_[0] : std::string_view{}));
    if (const std::size_t comma = out_.producer.find(','); comma != std::string::npos) out_.producer.resize(comma);
    bool sawSymbols = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const std::string_view line = lines_[i];
      const std::string_view t = TrimView(line);
      if (t.empty()) {
        if (rowsStarted_) table_ = Table::kNone;
        continue;
      }
      if (const Table title = TitleOf(t); title != Table::kNone) {
        sawSymbols |= title == Table::kSymbols;
        table_ = title;
        rowsStarted_ = false;
        continue;
      }
      if (table_ == Table::kNone || table_ == Table::kSkipped) continue;
      if (IsDashes(line)) {
        rowsStarted_ = true;
        continue;
      }
      if (!rowsStarted_) continue;  // the table's column names
      Row(i + 1, line);
    }
    if (!sawSymbols) FailAtLine(out_, lines_.size(), "no \"Symbols\" table: not a complete gplink or MPLINK map");
    Classify();
  }

 private:
  static Table TitleOf(std::string_view t) {
    if (t == "Section Info") return Table::kSections;
    if (t == "Program Memory Usage") return Table::kUsage;
    if (t == "Symbols" || t == "Symbols - Sorted by Name") return Table::kSymbols;
    if (t == "Symbols - Sorted by Address") return Table::kSkipped;
    return Table::kNone;
  }

  void Row(std::size_t lineNo, std::string_view line) {
    const auto f = Fields(line);
    if (table_ == Table::kSections) return SectionRow(lineNo, f);
    if (table_ == Table::kUsage) {
      if (f.size() != 2) return;  // "NNN program addresses used"
      const auto start = HexField(f[0]), last = HexField(f[1]);
      if (!start || !last || *last < *start)
        FailAtLine(out_, lineNo, "a used range is two addresses, e.g. 0x000000 0x000003");
      out_.used.push_back({*start, *last + 1});
      return;
    }
    SymbolRow(lineNo, line, f);
  }

  void SectionRow(std::size_t lineNo, const std::vector<std::string_view>& f) {
    if (f.size() < 5) FailAtLine(out_, lineNo, "a section row is: name, type, address, location, size");
    const std::size_t n = f.size();
    const auto address = HexField(f[n - 3]), size = HexField(f[n - 1]);
    if (!address || !size || (f[n - 2] != "program" && f[n - 2] != "data"))
      FailAtLine(out_, lineNo, "a section row is: name, type, address, location (program or data), size");
    sections_.push_back({std::string(f[n - 4]), *address, *address + *size, f[n - 2] == "program"});
  }

  void SymbolRow(std::size_t lineNo, std::string_view line, const std::vector<std::string_view>& f) {
    if (f.size() < 4) FailAtLine(out_, lineNo, "a symbol row is: name, address, location, storage, file");
    const auto address = HexField(f[1]);
    if (!address) FailAtLine(out_, lineNo, "'" + std::string(f[1]) + "' is no address");
    if (f[2] != "program" && f[2] != "data")
      FailAtLine(out_, lineNo, "a symbol's location is program or data, not '" + std::string(f[2]) + "'");
    if (f[3] != "extern" && f[3] != "static")
      FailAtLine(out_, lineNo, "a symbol's storage is extern or static, not '" + std::string(f[3]) + "'");
    Symbol s;
    s.name = std::string(f[0]);
    s.address = *address;
    s.space = f[2] == "program" ? SymbolSpace::kCode : SymbolSpace::kData;
    s.global = f[3] == "extern";
    s.line = lineNo;
    const std::size_t fileAt = static_cast<std::size_t>(f[3].data() + f[3].size() - line.data());
    files_.emplace_back(TrimView(line.substr(fileAt)));
    out_.symbols.push_back(std::move(s));
  }

  const Section* SectionAt(std::uint32_t address, bool program) const {
    for (const Section& s : sections_)
      if (s.program == program && address >= s.start && address < s.end) return &s;
    return nullptr;
  }

  void Classify() {
    for (std::size_t i = 0; i < out_.symbols.size(); ++i) {
      Symbol& s = out_.symbols[i];
      if (s.space == SymbolSpace::kData) {
        s.kind = SymbolKind::kVariable;
        s.bank = static_cast<std::uint8_t>(s.address >> 8 & 0xFF);
        continue;
      }
      const Section* section = SectionAt(s.address, true);
      if (section && section->type == "romdata") {
        s.kind = SymbolKind::kConstant;
        continue;
      }
      // Labels of hand-written assembler are static; C's static functions are not labels.
      const bool asmLabel = !*s.global && IsAssemblerFile(files_[i]) && s.name.rfind('_', 0) != 0;
      s.kind = IsCompilerLocal(s.name) || asmLabel ? SymbolKind::kLabel : SymbolKind::kFunction;
    }
  }

  const TextLines& lines_;
  SymbolFile& out_;
  Table table_ = Table::kNone;
  bool rowsStarted_ = false;
  std::vector<Section> sections_;
  std::vector<std::string> files_;  // by symbol
};

}  // namespace

void ReadLinkerMap(const TextLines& lines, SymbolFile& out) { MapReader(lines, out).Read(); }

}  // namespace tolvane::symbols
