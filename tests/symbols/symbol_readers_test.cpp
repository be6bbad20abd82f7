// The symbol file readers on files of every format made for the repository:
// every function, label, variable and constant the build wrote comes in at
// its address and in its space, with the sizes and source lines the file
// holds; gputils' own gpvc and gpvo read the same symbols from the .cod and
// COFF files; and the files fit the images they were made with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <sstream>

#include "support/test_support.h"
#include "symbols/symbols.h"
#include "symbols/symbols_test_support.h"

namespace {

using tolvane::ReadSymbolFile;
using tolvane::SourceLine;
using tolvane::SymbolFile;
using tolvane::SymbolFormat;
using tolvane::SymbolSpace;
using tolvane::test::Built;
using tolvane::test::ImageOf;
using tolvane::test::Row;
using tolvane::test::Rows;
using tolvane::test::SymbolData;

// The program of tests/data/symbols/fw, as its source names it.
const std::set<Row> kFwAll = {
    {"label", "code", 0x04, "start"},        {"function", "code", 0x06, "main_loop"},
    {"function", "code", 0x10, "delay_ms"},  {"label", "code", 0x12, "inner?"},
    {"function", "code", 0x18, "uart_send"}, {"label", "code", 0x1E, "message"},
    {"variable", "data", 0x80, "counter"},   {"variable", "data", 0x81, "scratch"},
    {"variable", "data", 0x00, "flags"},
};

// make_fixtures.py's program in its C18 COFF files.
const std::set<Row> kCoffProgram = {
    {"function", "code", 0x000, "_entry"},         {"function", "code", 0x100, "main"},
    {"label", "code", 0x104, "___while_lbl00001"}, {"function", "code", 0x120, "a_rather_long_function_name"},
    {"constant", "code", 0x200, "message"},        {"variable", "data", 0x080, "counter"},
    {"variable", "data", 0x081, "buffer"},
};

struct Case {
  const char* file;
  std::filesystem::path (*where)(const std::string&);
  SymbolFormat format;
  std::set<Row> symbols;  // exactly these
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.file; }

class EveryFormat : public ::testing::TestWithParam<Case> {};

TEST_P(EveryFormat, EverySymbolComesInAsTheFileSaysIt) {
  const Case& c = GetParam();
  const SymbolFile f = ReadSymbolFile(c.where(c.file));
  EXPECT_EQ(f.format, c.format);
  EXPECT_EQ(Rows(f), c.symbols);
  EXPECT_TRUE(f.messages.empty()) << f.messages.front().Format();
}

INSTANTIATE_TEST_SUITE_P(
    Files, EveryFormat,
    ::testing::Values(Case{"fw.map", Built, SymbolFormat::kLinkerMap, kFwAll},
                      Case{"fw.cof", Built, SymbolFormat::kCoff, kFwAll},
                      // gplink writes only the global symbols into a .cod.
                      Case{"fw.cod",
                           Built,
                           SymbolFormat::kCod,
                           {{"function", "code", 0x06, "main_loop"},
                            {"function", "code", 0x10, "delay_ms"},
                            {"function", "code", 0x18, "uart_send"},
                            {"variable", "data", 0x80, "counter"}}},
                      Case{"prog.cof", Built, SymbolFormat::kCoff, kCoffProgram},
                      Case{"prog_v1.cof", Built, SymbolFormat::kCoff, kCoffProgram},
                      // The symbol table's names (XC8's _main), and what only DWARF knows (helper, ticks).
                      Case{"prog.elf",
                           Built,
                           SymbolFormat::kElf,
                           {{"function", "code", 0x008, "_isr"},
                            {"function", "code", 0x100, "_main"},
                            {"label", "code", 0x104, "l_loop"},
                            {"function", "code", 0x120, "_delay"},
                            {"function", "code", 0x128, "helper"},
                            {"constant", "code", 0x200, "_message"},
                            {"variable", "data", 0x060, "_counter"},
                            {"variable", "data", 0x061, "main@buffer"},
                            {"variable", "data", 0x065, "ticks"},
                            {"constant", "data", 0xF81, "_PORTB"}}},
                      // Functions by their __end_of; the linker's own names left out.
                      Case{"prog_xc8.sym",
                           SymbolData,
                           SymbolFormat::kXc8Sym,
                           {{"function", "code", 0x008, "_isr"},
                            {"function", "code", 0x100, "_main"},
                            {"function", "code", 0x120, "_delay"},
                            {"function", "code", 0x400, "i2_delay"},
                            {"function", "code", 0x12A, "__initialization"},
                            {"label", "code", 0x104, "l104"},
                            {"label", "code", 0x000, "start"},
                            {"constant", "code", 0x200, "_message"},
                            {"variable", "data", 0x060, "_counter"},
                            {"variable", "data", 0x061, "main@buffer"},
                            {"variable", "data", 0x065, "?_delay"},
                            {"variable", "data", 0x100, "_table"},
                            {"constant", "data", 0xF81, "_PORTB"},
                            {"constant", "data", 0x001, "isa$std"},
                            {"constant", "eeprom", 0x002, "_eeval"}}},
                      // Functions from the module table (one of them in no symbol row), spaces and classes by psect.
                      Case{"prog_xc8v2.map",
                           SymbolData,
                           SymbolFormat::kXc8Map,
                           {{"function", "code", 0x008, "_isr"},
                            {"function", "code", 0x100, "_main"},
                            {"function", "code", 0x120, "_delay"},
                            {"function", "code", 0x128, "_helper"},
                            {"label", "code", 0x104, "l104"},
                            {"constant", "code", 0x200, "_message"},
                            {"constant", "code", 0x300000, "_conf"},
                            {"variable", "data", 0x060, "_counter"},
                            {"variable", "data", 0x061, "main@buffer"},
                            {"variable", "data", 0x065, "?_delay"},
                            {"constant", "data", 0x000, "start"},
                            {"constant", "data", 0x001, "isa$std"}}},
                      Case{"prog_xc8v1.map",
                           SymbolData,
                           SymbolFormat::kXc8Map,
                           {{"function", "code", 0x008, "_isr"},
                            {"function", "code", 0x100, "_main"},
                            {"function", "code", 0x120, "_delay"},
                            {"label", "code", 0x000, "start"},
                            {"constant", "code", 0x200000, "_idloc0"},
                            {"variable", "data", 0x060, "_counter"},
                            {"variable", "data", 0x065, "?_delay"}}},
                      // C's statics are functions, assembler's statics labels, C18's local labels labels;
                      // the second list (by address) is not read again.
                      Case{"prog_mplink.map",
                           SymbolData,
                           SymbolFormat::kLinkerMap,
                           {{"function", "code", 0x000, "_entry"},
                            {"function", "code", 0x008, "_do_isr"},
                            {"function", "code", 0x100, "main"},
                            {"label", "code", 0x104, "___while_lbl00001"},
                            {"function", "code", 0x120, "delay"},
                            {"label", "code", 0x122, "loop"},
                            {"label", "code", 0x124, "_1Exit0"},
                            {"constant", "code", 0x200, "message"},
                            {"variable", "data", 0x080, "counter"},
                            {"variable", "data", 0x081, "buffer"}}},
                      // Bits of registers are no registers; @const tables are constants.
                      Case{"prog_ccs.sym",
                           SymbolData,
                           SymbolFormat::kCcsSym,
                           {{"variable", "data", 0x000, "@SCRATCH"},
                            {"variable", "data", 0x001, "@SCRATCH"},
                            {"variable", "data", 0x001, "_RETURN_"},
                            {"variable", "data", 0x004, "MAIN.count"},
                            {"variable", "data", 0x006, "delay.ticks"},
                            {"variable", "data", 0x00A, "delay.@SCRATCH1"},
                            {"variable", "data", 0xF81, "PORTB"},
                            {"function", "code", 0x008, "@isr"},
                            {"function", "code", 0x100, "MAIN"},
                            {"function", "code", 0x100, "@cinit"},
                            {"function", "code", 0x120, "delay"},
                            {"constant", "code", 0x200, "@const1"}}}),
    [](const ::testing::TestParamInfo<Case>& test) { return tolvane::test::TestNameOf(test.param.file); });

// The size of each symbol that has one, by name.
std::map<std::string, std::uint32_t> Sizes(const SymbolFile& f) {
  std::map<std::string, std::uint32_t> sizes;
  for (const auto& s : f.symbols)
    if (s.size) sizes[s.name] = *s.size;
  return sizes;
}

TEST(SymbolReaders, SizesWhereTheFileTellsThem) {
  EXPECT_EQ(Sizes(ReadSymbolFile(Built("prog.elf"))), (std::map<std::string, std::uint32_t>{{"_isr", 4},
                                                                                            {"_main", 14},
                                                                                            {"_delay", 8},
                                                                                            {"helper", 2},
                                                                                            {"_message", 6},
                                                                                            {"_counter", 1},
                                                                                            {"main@buffer", 4},
                                                                                            {"_PORTB", 1}}));
  EXPECT_EQ(Sizes(ReadSymbolFile(SymbolData("prog_xc8.sym"))),
            (std::map<std::string, std::uint32_t>{{"_isr", 4}, {"_main", 14}, {"_delay", 8}, {"i2_delay", 8}}));
  // Bytes from XC8 v2 on; v1's module sizes are no byte counts and are not taken.
  EXPECT_EQ(Sizes(ReadSymbolFile(SymbolData("prog_xc8v2.map"))),
            (std::map<std::string, std::uint32_t>{{"_isr", 4}, {"_main", 14}, {"_delay", 8}, {"_helper", 2}}));
  EXPECT_TRUE(Sizes(ReadSymbolFile(SymbolData("prog_xc8v1.map"))).empty());
  EXPECT_EQ(Sizes(ReadSymbolFile(SymbolData("prog_ccs.sym")))["delay.ticks"], 4u);
}

TEST(SymbolReaders, BanksOfRegistersAndWhatTheFilesSayOfThemselves) {
  const SymbolFile sym = ReadSymbolFile(SymbolData("prog_xc8.sym"));
  const auto table =
      std::find_if(sym.symbols.begin(), sym.symbols.end(), [](const auto& s) { return s.name == "_table"; });
  ASSERT_NE(table, sym.symbols.end());
  EXPECT_EQ(table->bank, 1);
  const SymbolFile cod = ReadSymbolFile(Built("fw.cod"));
  EXPECT_EQ(cod.producer, "gplink 1.4.0");
  EXPECT_EQ(cod.processor, "18f452");
  EXPECT_EQ(ReadSymbolFile(SymbolData("prog_xc8v2.map")).processor, "18F452");
  const SymbolFile map = ReadSymbolFile(Built("fw.map"));
  EXPECT_EQ(map.producer.rfind("gplink-1.4", 0), 0u) << map.producer;
  std::map<std::string, bool> global;
  for (const auto& s : map.symbols) global[s.name] = s.global.value_or(false);
  EXPECT_TRUE(global["main_loop"] && global["counter"] && global["uart_send"]);
  EXPECT_FALSE(global["start"] || global["inner?"] || global["scratch"]);
}

// The line each address came from, as the line's text in the source: the
// numbers the file gives must lead to these lines.
TEST(SymbolReaders, SourceLinesLeadToTheLinesThatMadeTheCode) {
  const auto text = [](const SourceLine& l) {
    const tolvane::TextLines lines = tolvane::ReadTextLines(l.file);
    return l.line >= 1 && l.line <= lines.size() ? std::string(lines[l.line - 1]) : std::string("(none)");
  };
  const std::map<std::uint32_t, std::string> fw = {
      {0x00, "goto    start"}, {0x04, "clrf    counter"}, {0x06, "call    delay_ms"}, {0x0E, "bra     main_loop"},
      {0x12, "decfsz  WREG"},  {0x18, "movff   counter"}, {0x1C, "return"},           {0x1E, "db      \"Hi\""}};
  for (const char* file : {"fw.cod", "fw.cof"}) {
    const SymbolFile f = ReadSymbolFile(Built(file));
    std::map<std::uint32_t, const SourceLine*> at;
    for (const auto& l : f.lines) at[l.address] = &l;
    for (const auto& [address, piece] : fw) {
      SCOPED_TRACE(std::string(file) + " at " + std::to_string(address));
      ASSERT_TRUE(at.count(address));
      EXPECT_NE(text(*at[address]).find(piece), std::string::npos) << text(*at[address]);
    }
  }
  const SymbolFile abs = ReadSymbolFile(Built("abs.cod"));
  ASSERT_FALSE(abs.lines.empty());
  EXPECT_EQ(abs.lines.front().address, 0u);
  EXPECT_NE(text(abs.lines.front()).find("goto    start"), std::string::npos);

  // The generated files: the lines make_fixtures.py wrote, one an address.
  using L = std::pair<std::uint32_t, std::uint32_t>;
  const auto numbers = [](const SymbolFile& f) {
    std::vector<L> v;
    for (const auto& l : f.lines) v.emplace_back(l.address, l.line);
    return v;
  };
  EXPECT_EQ(numbers(ReadSymbolFile(Built("prog.elf"))), (std::vector<L>{{0x008, 5},
                                                                        {0x00A, 6},
                                                                        {0x100, 10},
                                                                        {0x104, 11},
                                                                        {0x108, 12},
                                                                        {0x120, 20},
                                                                        {0x122, 21},
                                                                        {0x126, 23},
                                                                        {0x128, 30}}));
  EXPECT_EQ(numbers(ReadSymbolFile(Built("prog.cof"))),
            (std::vector<L>{{0x000, 3}, {0x100, 10}, {0x104, 11}, {0x108, 12}, {0x120, 20}, {0x122, 21}}));
  EXPECT_EQ(ReadSymbolFile(Built("prog.cof")).lines[1].file, "C:\\project\\main.c");
  EXPECT_EQ(ReadSymbolFile(Built("prog.elf")).lines[0].file, "/build/main.c");
  const SymbolFile sym = ReadSymbolFile(SymbolData("prog_xc8.sym"));
  ASSERT_EQ(sym.lines.size(), 5u);
  EXPECT_EQ(sym.lines[0], (SourceLine{0x008, "isr.c", 5, {}}));
  EXPECT_EQ(sym.lines[2], (SourceLine{0x104, "main.c", 11, {}}));
}

// gpasm's absolute .cod: every label, the cblock's registers, and equates
// (its own and the include file's) as values with no place.
TEST(SymbolReaders, AbsoluteCodHoldsLabelsRegistersAndEquates) {
  const SymbolFile f = ReadSymbolFile(Built("abs.cod"));
  EXPECT_EQ(Rows(f, SymbolSpace::kCode), (std::set<Row>{{"label", "code", 0x40, "start"},
                                                        {"label", "code", 0x44, "loop"},
                                                        {"label", "code", 0x4E, "sub"},
                                                        {"label", "code", 0x100, "table"}}));
  const std::set<Row> data = Rows(f, SymbolSpace::kData);
  for (const Row& r : {Row{"variable", "data", 0x30, "tmp1"}, Row{"variable", "data", 0x31, "tmp2"},
                       Row{"constant", "data", 0x20, "count"}, Row{"constant", "data", 10, "LIMIT"},
                       Row{"constant", "data", 0xF81, "PORTB"}})
    EXPECT_TRUE(data.count(r)) << std::get<3>(r);
}

// gpvc (gputils' .cod viewer) and gpvo (its COFF viewer) list the symbols
// the readers give, at the same addresses.
TEST(SymbolReaders, GputilsViewersListTheSameSymbols) {
  const auto gpvc = tolvane::test::RunProgram("gpvc", {"-s", Built("fw.cod").string()});
  ASSERT_EQ(gpvc.status, 0) << tolvane::test::kNoGputils << gpvc.err;
  std::set<std::pair<std::string, std::uint32_t>> listed, read;
  const std::regex cod(R"(^(\S+) = ([0-9a-f]+), type = )");
  std::istringstream out(gpvc.out);
  for (std::string line; std::getline(out, line);)
    if (std::smatch m; std::regex_search(line, m, cod)) listed.emplace(m[1], std::stoul(m[2], nullptr, 16));
  for (const auto& s : ReadSymbolFile(Built("fw.cod")).symbols) read.emplace(s.name, s.address);
  EXPECT_EQ(read, listed);

  for (const char* file : {"fw.cof", "prog.cof", "prog_v1.cof"}) {
    SCOPED_TRACE(file);
    const auto gpvo = tolvane::test::RunProgram("gpvo", {"-t", Built(file).string()});
    ASSERT_EQ(gpvo.status, 0) << gpvo.err;
    // "0021 main_loop  prog  0x6  T_NULL  DT_NON  C_EXT  0": symbols of sections, not files or blocks.
    const std::regex row(R"(^\d{4} (\S+)\s+(\S+)\s+(0x[0-9a-f]+|0)\s+\S+\s+\S+\s+C_(EXT|STAT|LABEL)\s)");
    listed.clear();
    read.clear();
    std::istringstream rows(gpvo.out);
    for (std::string line; std::getline(rows, line);)
      if (std::smatch m;
          std::regex_search(line, m, row) && m[2] != "ABSOLUTE" && m[2] != "DEBUG" && m[1].str()[0] != '.')
        listed.emplace(m[1], std::stoul(m[3], nullptr, 16));
    for (const auto& s : ReadSymbolFile(Built(file)).symbols) read.emplace(s.name, s.address);
    EXPECT_EQ(read, listed) << gpvo.out;
  }
}

// Each file against the image it was made with: nothing to warn of, and
// the bytes the binary formats hold are the image's.
TEST(SymbolReaders, FilesFitTheImagesTheyWereMadeWith) {
  const struct {
    const char* file;
    const char* hex;
  } pairs[] = {{"fw.cod", "fw.hex"},     {"fw.map", "fw.hex"},     {"fw.cof", "fw.hex"},       {"abs.cod", "abs.hex"},
               {"prog.elf", "prog.hex"}, {"prog.cof", "prog.hex"}, {"prog_v1.cof", "prog.hex"}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.file);
    SymbolFile f = ReadSymbolFile(Built(p.file));
    tolvane::CheckAgainstImage(f, ImageOf(Built(p.hex)), "18F452");
    for (const auto& m : f.messages) ADD_FAILURE() << m.Format();
    for (const auto& s : f.symbols) EXPECT_FALSE(s.outside) << s.name;
    if (f.format != SymbolFormat::kLinkerMap) {
      EXPECT_FALSE(f.recorded.empty());
    }
  }
}

TEST(SymbolReaders, FormatsAreKnownByContentsAndACodByName) {
  for (const char* file : {"fw.cod", "fw.map", "fw.cof", "prog.elf"}) {
    const std::string bytes = tolvane::test::ReadFile(Built(file));
    EXPECT_EQ(tolvane::ParseSymbolFile(bytes, file).format, ReadSymbolFile(Built(file)).format) << file;
  }
  // A .cod named otherwise: whole blocks.
  EXPECT_EQ(tolvane::DetectSymbolFormat(tolvane::test::ReadFile(Built("fw.cod")), "debug.bin"), SymbolFormat::kCod);
  for (const char* file : {"prog_xc8.sym", "prog_xc8v2.map", "prog_mplink.map", "prog_ccs.sym"})
    EXPECT_EQ(tolvane::DetectSymbolFormat(tolvane::test::ReadFile(SymbolData(file)), "x"),
              ReadSymbolFile(SymbolData(file)).format)
        << file;
  EXPECT_EQ(tolvane::DetectSymbolFormat("just some text\n", "notes.txt"), std::nullopt);
  for (const SymbolFormat f : {SymbolFormat::kCod, SymbolFormat::kLinkerMap, SymbolFormat::kXc8Sym,
                               SymbolFormat::kXc8Map, SymbolFormat::kCcsSym, SymbolFormat::kElf, SymbolFormat::kCoff})
    EXPECT_EQ(tolvane::SymbolFormatNamed(tolvane::SymbolFormatName(f)), f);
}

TEST(SymbolReaders, FilesBesideAnImageByItsBaseName) {
  tolvane::test::TempDir tmp;
  for (const char* name : {"fw.hex", "fw.cod", "fw.sym", "fw.cof", "other.map"}) tmp.Write(name, "x");
  std::filesystem::create_directory(tmp.path() / "fw.map");  // a folder is no file
  EXPECT_EQ(tolvane::SymbolFilesBeside(tmp.path() / "fw.hex"),
            (std::vector<std::filesystem::path>{tmp.path() / "fw.cod", tmp.path() / "fw.sym", tmp.path() / "fw.cof"}));
}

}  // namespace
