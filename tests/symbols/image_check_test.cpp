// A symbol file used with an image it was not made for: each disagreement
// is a warning that names the file, and the symbols that have no place in
// the image are marked so that nothing uses them.
#include <gtest/gtest.h>

#include "symbols/symbols.h"
#include "symbols/symbols_test_support.h"

namespace {

using tolvane::CheckAgainstImage;
using tolvane::ReadSymbolFile;
using tolvane::SymbolFile;
using tolvane::test::Built;
using tolvane::test::ImageOf;

std::vector<std::string> Warnings(const SymbolFile& f) {
  std::vector<std::string> out;
  for (const auto& m : f.messages) out.push_back(m.Format());
  return out;
}

std::set<std::string> Outside(const SymbolFile& f) {
  std::set<std::string> out;
  for (const auto& s : f.symbols)
    if (s.outside) out.insert(s.name);
  return out;
}

TEST(SymbolImageCheck, AFileOfAnotherImageIsWarnedOfAndUsedWhereItFits) {
  SymbolFile cod = ReadSymbolFile(Built("fw.cod"));
  CheckAgainstImage(cod, ImageOf(Built("prog.hex")));
  const std::string file = Built("fw.cod").string();
  EXPECT_EQ(Warnings(cod),
            (std::vector<std::string>{
                file + ": warning: 3 of its 4 symbols lie where the image holds nothing (delay_ms at 0x000010, "
                       "main_loop at 0x000006, uart_send at 0x000018); they are not used",
                file + ": warning: it was made for another image: 5 of the 34 bytes of program memory it holds "
                       "differ (first at 0x000000: 02 in the file, 80 in the image)",
                file + ": warning: 26 of the 34 bytes of program memory it holds are not in the image (first at "
                       "0x000004)"}));
  EXPECT_EQ(Outside(cod), (std::set<std::string>{"delay_ms", "main_loop", "uart_send"}));

  // A map holds no bytes: its ranges of used memory are compared.
  SymbolFile map = ReadSymbolFile(Built("fw.map"));
  CheckAgainstImage(map, ImageOf(Built("prog.hex")));
  const auto warnings = Warnings(map);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[1],
            Built("fw.map").string() +
                ": warning: 2 of the 4 ranges of program memory it says are used hold nothing in the image "
                "(first 0x00001E-0x000020)");
  EXPECT_EQ(Outside(map), (std::set<std::string>{"start", "main_loop", "delay_ms", "inner?", "uart_send", "message"}));
}

TEST(SymbolImageCheck, OneByteOfAnotherBuildIsEnough) {
  tolvane::MemoryImage image = ImageOf(Built("prog.hex"));
  const std::uint8_t changed = 0x06;
  image.Write(0x100, &changed, 1);  // movlw 6, not 5
  for (const char* file : {"prog.cof", "prog.elf"}) {
    SymbolFile f = ReadSymbolFile(Built(file));
    CheckAgainstImage(f, image);
    EXPECT_EQ(Warnings(f), (std::vector<std::string>{Built(file).string() +
                                                     ": warning: it was made for another image: 1 of the 52 bytes of "
                                                     "program memory it holds differ (first at 0x000100: 05 in the "
                                                     "file, 06 in the image)"}))
        << file;
    EXPECT_TRUE(Outside(f).empty());
  }
}

TEST(SymbolImageCheck, TheProcessorInAnyOfItsForms) {
  for (const char* same : {"18F452", "p18f452", "PIC18F452"}) {
    SymbolFile f = ReadSymbolFile(Built("fw.cod"));
    CheckAgainstImage(f, ImageOf(Built("fw.hex")), same);
    EXPECT_TRUE(f.messages.empty()) << same;
  }
  SymbolFile f = ReadSymbolFile(Built("fw.cod"));
  CheckAgainstImage(f, ImageOf(Built("fw.hex")), "PIC18F4550");
  EXPECT_EQ(Warnings(f), (std::vector<std::string>{Built("fw.cod").string() +
                                                   ": warning: it was made for the 18F452, not the 18F4550"}));
}

// EEPROM by the image's EEPROM area; registers only where a PIC18 has any.
TEST(SymbolImageCheck, EepromAndRegisters) {
  const std::string sym = "_eeval F00002 0 EEDATA 0\n_big 4000 0 BANK64 1\n_ram 3FFF 0 BANK63 1\n_PORTB F81 0 ABS 0\n";
  tolvane::MemoryImage image;
  SymbolFile f = tolvane::ParseSymbolFile(sym, "x.sym");
  CheckAgainstImage(f, image);
  EXPECT_EQ(Outside(f), (std::set<std::string>{"_eeval", "_big"}));
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0].text,
            "2 of its 3 symbols lie where the image holds nothing (_eeval at 0x000002, _big at 0x004000); they are not "
            "used");
  const std::uint8_t b = 0x12;
  image.Write(0xF00002, &b, 1);
  SymbolFile again = tolvane::ParseSymbolFile(sym, "x.sym");
  CheckAgainstImage(again, image);
  EXPECT_EQ(Outside(again), (std::set<std::string>{"_big"}));
}

}  // namespace
