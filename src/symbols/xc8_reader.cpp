// The symbol and map files of MPLAB XC8 (v1, v2, v3; its assembler pic-as
// writes the same) and of the HI-TECH compilers it grew from.
//
// .sym: "NAME VALUE FLAGS CLASS SPACE" a line (hex value, decimal space:
// 0 program memory, 1 data memory); then "%segments" (psects: name, first
// and last address, class, load address, space) and "%locals": a source
// file's name on a line of its own, then "LINE ADDRESS 0 CODE 0" for each
// line of it that made code. A function NAME has a symbol __end_ofNAME where
// its code ends (C functions are _NAME, library ones ___NAME, the copies made
// for an interrupt i1NAME, i2NAME). Names starting "__" are otherwise the
// linker's (psect bounds __H, __L, __p, __S) and left out.
//
// .map: "Machine type is 18F4550"; a table of psects (Name Link Load Length
// Selector Space [Scale], rows under the object file they come from) up to
// "TOTAL"; the psects of each class, under "CLASS NAME", up to "SEGMENTS"
// (or the symbols);
// "Symbol Table": NAME PSECT VALUE, one or two to a row; "MODULE
// INFORMATION": under each module's file, a TAB-led row per function: NAME
// CLASS LINK LOAD SIZE (the size in bytes from v2 on).
#include <map>
#include <set>

#include "symbols/readers.h"
#include "text/convert.h"

namespace tolvane::symbols {

namespace {

constexpr std::uint32_t kEeprom = 0xF00000;

bool IsLinkerName(std::string_view name) {
  if (name.rfind("intlevel", 0) == 0) return true;  // interrupt levels, all at 0
  return name.rfind("__", 0) == 0 && name.rfind("___", 0) != 0;
}

// What a symbol of a class (and a space) is.
void Place(Symbol& s, std::string_view cls, std::uint32_t space) {
  if (cls == "CODE") {
    s.space = SymbolSpace::kCode;
    s.kind = SymbolKind::kLabel;
  } else if (cls == "EEDATA") {
    s.space = SymbolSpace::kEeprom;
    s.kind = SymbolKind::kConstant;
    if (s.address >= kEeprom) s.address -= kEeprom;
  } else if (cls == "ABS" || space != 1) {  // const data, configuration, ID, equates
    s.space = cls == "ABS" ? SymbolSpace::kData : SymbolSpace::kCode;
    s.kind = SymbolKind::kConstant;
  } else {
    s.space = SymbolSpace::kData;
    s.kind = SymbolKind::kVariable;
    s.bank = static_cast<std::uint8_t>(s.address >> 8 & 0xFF);
  }
}

// Makes code symbols that have an end functions, with their size.
void TakeEnds(std::vector<Symbol>& symbols, const std::map<std::string, std::uint32_t, std::less<>>& ends) {
  for (Symbol& s : symbols) {
    if (s.space != SymbolSpace::kCode || s.kind != SymbolKind::kLabel) continue;
    const auto it = ends.find("__end_of" + s.name);
    if (it == ends.end()) continue;
    s.kind = SymbolKind::kFunction;
    if (it->second > s.address) s.size = it->second - s.address;
  }
}

class SymReader {
 public:
  SymReader(const TextLines& lines, SymbolFile& out) : lines_(lines), out_(out) {}

  void Read() {
    std::map<std::string, std::uint32_t, std::less<>> ends;
    std::size_t i = 0;
    for (; i < lines_.size() && lines_[i].rfind("%segments", 0) != 0; ++i) {
      const auto f = Fields(lines_[i]);
      if (f.empty()) continue;
      const auto value = f.size() == 5 ? HexField(f[1]) : std::nullopt;
      const auto space = f.size() == 5 ? DecimalField(f[4]) : std::nullopt;
      if (!value || !space || !HexField(f[2]))
        FailAtLine(out_, i + 1, "a symbol line is: name, value, flags, class, space (e.g. _main E44 0 CODE 0)");
      if (f[0].rfind("__end_of", 0) == 0) ends.emplace(std::string(f[0]), *value);
      if (IsLinkerName(f[0]) && f[0].find('@') == std::string_view::npos) {
        if (f[0].rfind("__end_of", 0) != 0) internal_.emplace_back(f[0], *value);
        continue;
      }
      Symbol s;
      s.name = std::string(f[0]);
      s.address = *value;
      s.line = i + 1;
      Place(s, f[3], *space);
      out_.symbols.push_back(std::move(s));
    }
    // Names of the compiler's own functions (__initialization) come back with their end.
    for (const auto& [name, value] : internal_)
      if (ends.count("__end_of" + std::string(name))) {
        Symbol s;
        s.name = std::string(name);
        s.address = value;
        out_.symbols.push_back(std::move(s));
      }
    TakeEnds(out_.symbols, ends);
    ReadLocals(i);
  }

 private:
  void ReadLocals(std::size_t i) {
    for (; i < lines_.size() && lines_[i].rfind("%locals", 0) != 0; ++i) {
    }
    std::string file;
    for (++i; i < lines_.size(); ++i) {
      const std::string_view t = TrimView(lines_[i]);
      if (t.empty()) continue;
      const auto f = Fields(t);
      const auto line = f.size() == 5 ? DecimalField(f[0]) : std::nullopt;
      const auto address = f.size() == 5 ? HexField(f[1]) : std::nullopt;
      if (!line || !address) {
        file = std::string(t);  // the next source file (its name may hold blanks)
        continue;
      }
      if (file.empty()) FailAtLine(out_, i + 1, "a line record before any source file's name");
      if (f[3] == "CODE") out_.lines.push_back(SourceLine{*address, file, *line, {}});
    }
  }

  const TextLines& lines_;
  SymbolFile& out_;
  std::vector<std::pair<std::string_view, std::uint32_t>> internal_;
};

class MapReader {
 public:
  MapReader(const TextLines& lines, SymbolFile& out) : lines_(lines), out_(out) {}

  void Read() {
    out_.producer = std::string(TrimView(lines_.size() > 0 ? lines_[0] : std::string_view{}));
    if (const std::size_t v = out_.producer.rfind(" V"); v != std::string::npos && v + 2 < out_.producer.size())
      sizesInBytes_ = out_.producer[v + 2] >= '2' && out_.producer[v + 2] <= '9';
    std::size_t i = 0;
    for (; i < lines_.size(); ++i) {
      const std::string_view t = TrimView(lines_[i]);
      if (t.rfind("Machine type is ", 0) == 0) out_.processor = std::string(t.substr(16));
      if (t.rfind("Name", 0) == 0 && Contains(t, "Link") && Contains(t, "Load")) break;
    }
    i = ReadPsects(i + 1);
    for (; i < lines_.size() && TrimView(lines_[i]) != "Symbol Table"; ++i) {
    }
    if (i == lines_.size()) FailAtLine(out_, lines_.size(), "no \"Symbol Table\": not a complete XC8 map");
    i = ReadSymbols(i + 1);
    ReadModules(i);
  }

 private:
  // The psects' spaces, then (after "TOTAL") their classes, up to "SEGMENTS".
  std::size_t ReadPsects(std::size_t i) {
    for (; i < lines_.size(); ++i) {
      const std::string_view t = TrimView(lines_[i]);
      if (t.rfind("TOTAL", 0) == 0) break;
      const auto f = Fields(t);
      if (f.size() < 6 || f.size() > 7 || !HexField(f[1]) || !HexField(f[3])) continue;  // an object file's name
      const auto space = DecimalField(f[5]);
      if (!space) FailAtLine(out_, i + 1, "a psect's space is a number");
      psectSpace_[std::string(f[0])] = *space;
    }
    std::string cls;
    for (; i < lines_.size(); ++i) {
      const std::string_view t = TrimView(lines_[i]);
      if (t.rfind("SEGMENTS", 0) == 0 || t == "Symbol Table") break;
      const auto f = Fields(t);
      if (f.size() == 2 && f[0] == "CLASS")
        cls = std::string(f[1]);
      else if (f.size() == 5 && !cls.empty() && HexField(f[1]))
        psectClass_[std::string(f[0])] = cls;
    }
    return i;
  }

  // Rows from the first after the title to the next blank line.
  std::size_t ReadSymbols(std::size_t i) {
    bool rows = false;
    for (; i < lines_.size(); ++i) {
      const std::string_view t = TrimView(lines_[i]);
      if (t.empty() && rows) break;
      if (t.empty()) continue;
      rows = true;
      const auto f = Fields(t);
      if (f.size() != 3 && f.size() != 6) FailAtLine(out_, i + 1, "a symbol is: name, psect, value");
      for (std::size_t k = 0; k < f.size(); k += 3) Add(i + 1, f[k], f[k + 1], f[k + 2]);
    }
    for (; i < lines_.size() && TrimView(lines_[i]) != "MODULE INFORMATION"; ++i) {
    }
    return i;
  }

  void Add(std::size_t lineNo, std::string_view name, std::string_view psect, std::string_view valueText) {
    const auto value = HexField(valueText);
    if (!value) FailAtLine(out_, lineNo, "'" + std::string(valueText) + "' is no address");
    if (IsLinkerName(name) && name.find('@') == std::string_view::npos) return;
    Symbol s;
    s.name = std::string(name);
    s.address = *value;
    s.line = lineNo;
    const auto it = psectSpace_.find(std::string(psect));
    const auto cls = psectClass_.find(std::string(psect));
    if (psect == "(abs)" || it == psectSpace_.end())
      Place(s, "ABS", 0);
    else if (cls != psectClass_.end())
      Place(s, cls->second, it->second);
    else
      Place(s, it->second == 0 ? "CODE" : "RAM", it->second);
    // Configuration words and ID locations lie in space 0 with v1 too.
    if (s.space == SymbolSpace::kCode && s.address >= 0x200000) s.kind = SymbolKind::kConstant;
    out_.symbols.push_back(std::move(s));
  }

  void ReadModules(std::size_t i) {
    std::map<std::pair<std::string, std::uint32_t>, std::size_t> index;  // code symbols by name and address
    for (std::size_t k = 0; k < out_.symbols.size(); ++k)
      if (out_.symbols[k].space == SymbolSpace::kCode)
        index.emplace(std::pair(out_.symbols[k].name, out_.symbols[k].address), k);
    for (; i < lines_.size(); ++i) {
      const std::string_view line = lines_[i];
      if (line.empty() || line[0] != '\t') continue;
      const auto f = Fields(line);
      const auto link = f.size() == 5 ? HexField(f[2]) : std::nullopt;
      const auto size = f.size() == 5 ? DecimalField(f[4]) : std::nullopt;
      if (!link || !size || f[1] != "CODE") continue;
      const auto [it, added] = index.emplace(std::pair(std::string(f[0]), *link), out_.symbols.size());
      if (added) {
        Symbol s;
        s.name = std::string(f[0]);
        s.address = *link;
        s.line = i + 1;
        out_.symbols.push_back(std::move(s));
      }
      Symbol& s = out_.symbols[it->second];
      s.kind = SymbolKind::kFunction;
      if (sizesInBytes_ && *size > 0) s.size = *size;
    }
  }

  const TextLines& lines_;
  SymbolFile& out_;
  std::map<std::string, std::uint32_t> psectSpace_;
  std::map<std::string, std::string> psectClass_;
  bool sizesInBytes_ = false;
};

}  // namespace

void ReadXc8Sym(const TextLines& lines, SymbolFile& out) {
  out.producer = "XC8";
  SymReader(lines, out).Read();
}

void ReadXc8Map(const TextLines& lines, SymbolFile& out) { MapReader(lines, out).Read(); }

}  // namespace tolvane::symbols
