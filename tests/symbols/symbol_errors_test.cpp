// Damaged symbol files: each refused whole with its file name and the line
// (text formats) or byte offset (binary formats) of the fault; and no cut
// or spoilt byte of any binary fixture makes a reader crash, hang or name a
// place outside the file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>

#include "support/test_support.h"
#include "symbols/symbols.h"
#include "symbols/symbols_test_support.h"

namespace {

using tolvane::SymbolFileError;
using tolvane::SymbolFormat;
using tolvane::test::Built;
using tolvane::test::ReadFile;
using tolvane::test::SymbolData;

void Put16(std::string& b, std::size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
}
std::uint32_t Get32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

struct Damage {
  const char* what;
  std::string (*bytes)();
  std::optional<SymbolFormat> format;   // nothing: found by contents and name
  const char* name;                     // the file name it is read as
  const char* says;                     // a piece of the message
  std::size_t line;                     // text formats
  std::optional<std::uint64_t> offset;  // binary formats
};
void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }

std::string Cod() { return ReadFile(Built("fw.cod")); }
std::string Coff() { return ReadFile(Built("prog.cof")); }
std::string Elf() { return ReadFile(Built("prog.elf")); }
std::string Text(const char* file) { return ReadFile(SymbolData(file)); }
// Replaces the first `from` in text with `to`.
std::string Edit(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("no '" + from + "' in the fixture");
  return text.replace(at, from.size(), to);
}
// The ELF's section header of the section named `name`.
std::size_t ElfSection(const std::string& elf, const char* name) {
  const std::uint32_t shoff = Get32(elf, 32);
  const unsigned count = static_cast<unsigned char>(elf[48]), strings = static_cast<unsigned char>(elf[50]);
  const std::uint32_t names = Get32(elf, shoff + strings * 40 + 16);
  for (unsigned i = 0; i < count; ++i)
    if (std::strcmp(elf.c_str() + names + Get32(elf, shoff + i * 40), name) == 0) return shoff + i * 40;
  throw std::logic_error("no section " + std::string(name));
}

class DamagedFile : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedFile, IsRefusedWithItsPlace) {
  const Damage& d = GetParam();
  try {
    tolvane::ParseSymbolFile(d.bytes(), d.name, d.format);
    FAIL() << "read";
  } catch (const SymbolFileError& e) {
    EXPECT_EQ(e.file(), d.name);
    EXPECT_NE(std::string(e.what()).find(d.says), std::string::npos) << e.what();
    EXPECT_EQ(e.line(), d.line) << e.what();
    EXPECT_EQ(e.offset(), d.offset) << e.what();
    if (d.offset) {
      EXPECT_EQ(std::string(e.what()).rfind("byte " + std::to_string(*d.offset) + ": ", 0), 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFile,
    ::testing::Values(
        // .cod: 512-byte blocks, tables named by block numbers.
        Damage{"cod cut inside its directory", [] { return Cod().substr(0, 100); }, std::nullopt, "fw.cod",
               "shorter than the 512-byte directory block", 0, 0},
        Damage{"cod cut inside a block", [] { return Cod().substr(0, 1000); }, std::nullopt, "fw.cod",
               "ends inside one", 0, 512},
        Damage{"cod cut before a table's block", [] { return Cod().substr(0, 1024); }, std::nullopt, "fw.cod",
               "block 2 is named, but the file has 2 blocks", 0, 430},
        Damage{"cod long symbols in block 65535",
               [] {
                 std::string b = Cod();
                 Put16(b, 464, 0xFFFF);
                 return b;
               },
               std::nullopt, "fw.cod", "block 65535 is named", 0, 464},
        Damage{"cod symbol longer than its block",
               [] {  // entries of 200 and 255 characters; the third cannot end inside the block
                 std::string b = Cod();
                 b[5 * 512] = static_cast<char>(200);
                 b[5 * 512 + 207] = static_cast<char>(255);
                 b[5 * 512 + 207 + 262] = static_cast<char>(255);
                 return b;
               },
               std::nullopt, "fw.cod", "runs past the end of its block", 0, 5 * 512 + 207 + 262},
        Damage{"cod directories in a circle",
               [] {
                 std::string b = Cod();
                 Put16(b, 441, 1);
                 Put16(b, 512 + 441, 1);
                 return b;
               },
               std::nullopt, "fw.cod", "runs in a circle", 0, 512 + 441},
        Damage{"cod line of source file 9",
               [] {
                 std::string b = Cod();
                 b[3 * 512] = 9;
                 return b;
               },
               std::nullopt, "fw.cod", "names source file 9 of 3", 0, 1536},
        // COFF: offsets and counts in its headers.
        Damage{"coff cut inside its header", [] { return Coff().substr(0, 10); }, std::nullopt, "prog.cof",
               "the file header runs past the end of the file (10 bytes)", 0, 8},
        Damage{"coff of another magic",
               [] {
                 std::string b = Coff();
                 Put16(b, 0, 0x9999);
                 return b;
               },
               SymbolFormat::kCoff, "prog.cof", "not a Microchip COFF file", 0, 0},
        Damage{"coff symbol table far past the end",
               [] {
                 std::string b = Coff();
                 Put32(b, 8, 0xFFFFFF00u);
                 return b;
               },
               std::nullopt, "prog.cof", "the symbol table", 0, 8},
        Damage{"coff with 4294967295 symbols",
               [] {
                 std::string b = Coff();
                 Put32(b, 12, 0xFFFFFFFFu);
                 return b;
               },
               std::nullopt, "prog.cof", "4294967295 symbols", 0, 8},
        Damage{"coff with 65535 sections",
               [] {
                 std::string b = Coff();
                 Put16(b, 2, 0xFFFF);
                 return b;
               },
               std::nullopt, "prog.cof", "the 65535 section headers run past the end", 0, 2},
        Damage{"coff section data past the end",
               [] {
                 std::string b = Coff();
                 Put32(b, 20 + 18 + 40 + 20, 0x7FFFFFF0u);  // the second section's data
                 return b;
               },
               std::nullopt, "prog.cof", "the data of section .code_main.o", 0, 20 + 18 + 40 + 20},
        Damage{"coff line numbers past the end",
               [] {
                 std::string b = Coff();
                 Put32(b, 20 + 18 + 40 + 28, 0x7FFFFFF0u);
                 return b;
               },
               std::nullopt, "prog.cof", "line numbers of section .code_main.o", 0, 20 + 18 + 40 + 28},
        Damage{"coff name far outside the string table",
               [] {
                 std::string b = Coff();
                 Put32(b, 20 + 18 + 40 + 4, 0x00FFFFFFu);  // the long name of .code_main.o
                 return b;
               },
               std::nullopt, "prog.cof", "outside the string table", 0, 20 + 18 + 40},
        // ELF: libelf reads the headers; what they point at is checked first.
        Damage{"elf cut inside its header", [] { return Elf().substr(0, 30); }, std::nullopt, "prog.elf",
               "not an ELF file", 0, 0},
        Damage{"elf section past the end",
               [] {
                 std::string b = Elf();
                 Put32(b, ElfSection(b, ".text") + 16, 0x7FFFFF00u);
                 return b;
               },
               std::nullopt, "prog.elf", "the contents of a section", 0, ElfSection(Elf(), ".text")},
        Damage{"elf symbol table past the end",
               [] {
                 std::string b = Elf();
                 Put32(b, ElfSection(b, ".symtab") + 20, 0x7FFFFF00u);
                 return b;
               },
               std::nullopt, "prog.elf", "the symbol table", 0, ElfSection(Elf(), ".symtab")},
        // Text formats: the line of the fault.
        Damage{"map with a symbol at no address",
               [] { return Edit(Text("prog_mplink.map"), "main   0x000100", "main   0x00G100"); }, std::nullopt,
               "fw.map", "'0x00G100' is no address", 31, std::nullopt},
        Damage{
            "map of another location",
            [] { return Edit(Text("prog_mplink.map"), "delay   0x000120    program", "delay   0x000120      flash"); },
            std::nullopt, "fw.map", "location is program or data, not 'flash'", 33, std::nullopt},
        Damage{"map without its symbols",
               [] {
                 const std::string map = Text("prog_mplink.map");
                 return map.substr(0, map.find("                              Symbols - Sorted by Name"));
               },
               std::nullopt, "fw.map", "no \"Symbols\" table", 25, std::nullopt},
        Damage{"xc8 sym line of four fields",
               [] { return Edit(Text("prog_xc8.sym"), "_delay 120 0 CODE 0", "_delay 120 CODE 0"); }, std::nullopt,
               "fw.sym", "a symbol line is", 3, std::nullopt},
        Damage{"xc8 sym line record before a file",
               [] { return Edit(Text("prog_xc8.sym"), "dist/default/production\\prog.o\n", "10 100 0 CODE 0\n"); },
               SymbolFormat::kXc8Sym, "fw.sym", "before any source file", 31, std::nullopt},
        Damage{"xc8 map row of four fields",
               [] {
                 return Edit(Text("prog_xc8v2.map"), "_counter                        cstackCOMRAM 000060",
                             "_counter x cstackCOMRAM 000060");
               },
               std::nullopt, "fw.map", "a symbol is: name, psect, value", 48, std::nullopt},
        Damage{"ccs register at no address", [] { return Edit(Text("prog_ccs.sym"), "004     MAIN", "0G4     MAIN"); },
               std::nullopt, "fw.sym", "a register line is", 4, std::nullopt},
        Damage{"ccs function at no address",
               [] { return Edit(Text("prog_ccs.sym"), "000120  delay", "00012X  delay"); }, std::nullopt, "fw.sym",
               "a line of the ROM allocation", 14, std::nullopt},
        Damage{"text of no format", [] { return std::string("hello\nworld\n"); }, std::nullopt, "notes.txt",
               "not a symbol file this program reads", 0, std::nullopt}),
    [](const ::testing::TestParamInfo<Damage>& test) { return tolvane::test::TestNameOf(test.param.what); });

// A fault of the DWARF is a warning; the symbol table is still read.
TEST(DamagedFile, BrokenDwarfKeepsTheSymbolTable) {
  std::string b = Elf();
  const std::size_t info = Get32(b, ElfSection(b, ".debug_info") + 16);
  Put32(b, info + 6, 0x7FFFFFF0u);  // where the unit's abbreviations are
  const tolvane::SymbolFile f = tolvane::ParseSymbolFile(b, "prog.elf");
  std::set<std::string> names;
  for (const auto& s : f.symbols) names.insert(s.name);
  EXPECT_TRUE(names.count("_main") && names.count("_delay") && names.count("l_loop"));
  EXPECT_FALSE(names.count("helper"));  // only DWARF knows it
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0].offset, info);
  EXPECT_NE(f.messages[0].text.find("its DWARF cannot be read whole"), std::string::npos) << f.messages[0].Format();
}

// Every cut of every binary fixture, and every byte of it set to 0x00, 0xFF
// and 0x80 in turn: read, or refused with a place inside the file.
TEST(DamagedFile, NoCutOrSpoiltByteCrashesAReader) {
  for (const char* file : {"fw.cod", "abs.cod", "fw.cof", "prog.cof", "prog_v1.cof", "prog.elf"}) {
    SCOPED_TRACE(file);
    const std::string whole = ReadFile(Built(file));
    const auto check = [&](const std::string& bytes) {
      try {
        const tolvane::SymbolFile f = tolvane::ParseSymbolFile(bytes, file);
        for (const auto& s : f.symbols) ASSERT_LE(s.offset, bytes.size()) << s.name;
      } catch (const SymbolFileError& e) {
        ASSERT_NE(*e.what(), '\0');
        if (e.offset()) {
          ASSERT_LE(*e.offset(), bytes.size()) << e.what();
        }
      }
    };
    for (std::size_t n = 0; n < whole.size(); ++n) check(whole.substr(0, n));
    for (std::size_t i = 0; i < whole.size(); ++i)
      for (const char v : {'\0', '\xFF', '\x80'}) {
        std::string spoilt = whole;
        spoilt[i] = v;
        check(spoilt);
      }
  }
}

}  // namespace
