#pragma once
// What the symbol files' tests share: the fixtures built from tests/data/symbols
// and by symbols/make_fixtures.py, and a symbol as one comparable row.
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "hex/memory_image.h"
#include "symbols/symbols.h"
#include "text/textfile.h"

namespace tolvane::test {

inline std::filesystem::path Built(const std::string& name) {
  return std::filesystem::path(TOLVANE_SYMBOLS_BUILT) / name;
}
inline std::filesystem::path SymbolData(const std::string& name) {
  return std::filesystem::path(TOLVANE_TEST_DATA) / "symbols" / name;
}
inline MemoryImage ImageOf(const std::filesystem::path& hex) { return MemoryImage::FromHexLines(ReadTextLines(hex)); }

// A symbol as kind, space, address and name, e.g. {"function", "code", 0x100, "main"}.
using Row = std::tuple<std::string, std::string, std::uint32_t, std::string>;
inline std::set<Row> Rows(const SymbolFile& f) {
  std::set<Row> rows;
  for (const Symbol& s : f.symbols) rows.emplace(SymbolKindName(s.kind), SymbolSpaceName(s.space), s.address, s.name);
  return rows;
}
// Only the symbols of one space.
inline std::set<Row> Rows(const SymbolFile& f, SymbolSpace space) {
  std::set<Row> rows;
  for (const Row& r : Rows(f))
    if (std::get<1>(r) == SymbolSpaceName(space)) rows.insert(r);
  return rows;
}

}  // namespace tolvane::test
