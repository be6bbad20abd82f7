// The symbol file of the CCS C compilers (PCH for the PIC18): first the
// registers, "ADDR NAME" a line, ADDR three hex digits, "ADDR-LAST" for a
// block and "ADDR.BIT" for a bit; then "ROM Allocation:" and "ADDRESS NAME"
// for each function (and each constant table, named @const...) up to a
// blank line; then the project's settings, which are passed over.
#include "symbols/readers.h"
#include "text/convert.h"

namespace tolvane::symbols {

namespace {

// "006", "006-009" or "FB4.6": the first address, the last, and whether it is a bit.
struct RamPlace {
  std::uint32_t first = 0, last = 0;
  bool bit = false;
};

std::optional<RamPlace> RamAddress(std::string_view field) {
  RamPlace p;
  if (const std::size_t dot = field.find('.'); dot != std::string_view::npos) {
    if (dot + 2 != field.size() || field[dot + 1] < '0' || field[dot + 1] > '7') return std::nullopt;
    p.bit = true;
    field = field.substr(0, dot);
  }
  const std::size_t dash = field.find('-');
  const auto first = HexDigitsValue(field.substr(0, dash));
  const auto last = dash == std::string_view::npos ? first : HexDigitsValue(field.substr(dash + 1));
  if (!first || !last || *last < *first || field.substr(0, dash).size() > 4) return std::nullopt;
  p.first = *first;
  p.last = *last;
  return p;
}

}  // namespace

void ReadCcsSym(const TextLines& lines, SymbolFile& out) {
  out.producer = "CCS";
  std::size_t i = 0;
  for (; i < lines.size() && TrimView(lines[i]) != "ROM Allocation:"; ++i) {
    const auto f = Fields(lines[i]);
    if (f.empty()) continue;
    const auto place = f.size() == 2 ? RamAddress(f[0]) : std::nullopt;
    if (!place) FailAtLine(out, i + 1, "a register line is ADDRESS NAME (e.g. 006-009 MAIN.count)");
    if (place->bit) continue;  // a bit of a register: no register of its own
    Symbol s;
    s.name = std::string(f[1]);
    s.address = place->first;
    s.space = SymbolSpace::kData;
    s.kind = SymbolKind::kVariable;
    s.size = place->last - place->first + 1;
    s.bank = static_cast<std::uint8_t>(place->first >> 8 & 0xFF);
    s.line = i + 1;
    out.symbols.push_back(std::move(s));
  }
  if (i == lines.size()) FailAtLine(out, lines.size(), "no \"ROM Allocation:\" line: not a CCS symbol file");
  for (++i; i < lines.size(); ++i) {
    const auto f = Fields(lines[i]);
    if (f.empty()) break;
    const auto address = f.size() == 2 ? HexField(f[0]) : std::nullopt;
    if (!address) FailAtLine(out, i + 1, "a line of the ROM allocation is ADDRESS NAME (e.g. 000050 main)");
    Symbol s;
    s.name = std::string(f[1]);
    s.address = *address;
    s.space = SymbolSpace::kCode;
    s.kind = s.name.rfind("@const", 0) == 0 ? SymbolKind::kConstant : SymbolKind::kFunction;
    s.line = i + 1;
    out.symbols.push_back(std::move(s));
  }
}

}  // namespace tolvane::symbols
