// Groups 0 to 11: literal, control, byte-oriented and bit-oriented instructions.
#include <gtest/gtest.h>

#include "decoder_harness.h"

using namespace tolvane;
using tolvane::test::DecoderHarness;

namespace {

struct LineCase {
  const char* word;
  const char* line;
};

void ExpectLines(DecoderHarness& h, std::initializer_list<LineCase> cases) {
  for (const LineCase& c : cases) {
    EXPECT_EQ(h.Line({c.word}), c.line) << c.word;
    EXPECT_TRUE(h.calls.Empty()) << c.word;
  }
}

}  // namespace

TEST(Group0, InstructionsWithoutOperands) {
  DecoderHarness h;
  ExpectLines(h, {
                     {"0000", "\tNOP"},
                     {"0001", "\tDW      0x0001\t; not an instruction"},
                     {"0002", "\tDW      0x0002\t; not an instruction"},
                     {"0003", "\tSLEEP"},
                     {"0004", "\tCLRWDT"},
                     {"0005", "\tPUSH"},
                     {"0006", "\tPOP"},
                     {"0007", "\tDAW"},
                     {"0008", "\tTBLRD*"},
                     {"0009", "\tTBLRD*+"},
                     {"000A", "\tTBLRD*-"},
                     {"000B", "\tTBLRD+*"},
                     {"000C", "\tTBLWT*"},
                     {"000D", "\tTBLWT*+"},
                     {"000E", "\tTBLWT*-"},
                     {"000F", "\tTBLWT+*"},
                     // returns carry the CR LF of an empty line after them
                     {"0010", "\tRETFIE, 0\r\n"},
                     {"0011", "\tRETFIE, 1\r\n"},
                     {"0012", "\tRETURN, 0\r\n"},
                     {"0013", "\tRETURN, 1\r\n"},
                     {"0014", "\tDW      0x0014\t; not an instruction"},
                     {"001F", "\tDW      0x001F\t; not an instruction"},
                     {"0020", "\tDW      0x0020\t; not an instruction"},
                     {"00EF", "\tDW      0x00EF\t; not an instruction"},
                     {"00F0", "\tDW      0x00F0\t; not an instruction"},
                     {"00FE", "\tDW      0x00FE\t; not an instruction"},
                     {"00FF", "\tRESET"},
                 });
}

TEST(Group0, Literals) {
  DecoderHarness h;
  ExpectLines(h, {
                     {"0E41", "\tMOVLW   b'01000001'\t; 65 ; $41 ; 'A'"},
                     {"0E0A", "\tMOVLW   b'00001010'\t; 10 ; $0A"},
                     {"0E1F", "\tMOVLW   b'00011111'\t; 31 ; $1F"},
                     {"0E20", "\tMOVLW   b'00100000'\t; 32 ; $20 ; ' '"},
                     {"0E7E", "\tMOVLW   b'01111110'\t; 126 ; $7E ; '~'"},
                     {"0E7F", "\tMOVLW   b'01111111'\t; 127 ; $7F"},
                     {"0EFF", "\tMOVLW   b'11111111'\t; 255 ; $FF"},
                     {"0e41", "\tMOVLW   b'01000001'\t; 65 ; $41 ; 'A'"},
                     {"0800", "\tSUBLW   b'00000000'\t; 0 ; $00"},
                     {"0930", "\tIORLW   b'00110000'\t; 48 ; $30 ; '0'"},
                     {"0A01", "\tXORLW   b'00000001'\t; 1 ; $01"},
                     {"0B0F", "\tANDLW   b'00001111'\t; 15 ; $0F"},
                     {"0C61", "\tRETLW   b'01100001'\t; 97 ; $61 ; 'a'"},
                     {"0D80", "\tMULLW   b'10000000'\t; 128 ; $80"},
                     {"0F27", "\tADDLW   b'00100111'\t; 39 ; $27 ; '''"},
                     // a lone byte has no literal digits
                     {"0E..", "\tMOVLW   b''\t; 0 ; $00"},
                 });
}

TEST(Group0, MulwfDecfAndMovlb) {
  DecoderHarness h;
  ExpectLines(h, {
                     {"0281", "\tMULWF\tPORTB, 0"},
                     {"0381", "\tMULWF\t81, 1"},
                     {"0205", "\tMULWF\t05, 0"},
                     {"0681", "\tDECF\tPORTB, F, 0"},
                     {"0481", "\tDECF\tPORTB, W, 0"},
                     {"0781", "\tDECF\t81, F, 1"},
                     {"0581", "\tDECF\t81, W, 1"},
                     {"02..", "\tMULWF\t.., 0"},
                     {"06..", "\tDECF\t.., F, 0"},
                     // MOVLB: bits 5-0 are the bank
                     {"0100", "\tMOVLB   0"},
                     {"0101", "\tMOVLB   1"},
                     {"010F", "\tMOVLB   15"},
                     {"0114", "\tMOVLB   20"},
                     {"013F", "\tMOVLB   63"},
                     {"0140", "\tDW      0x0140\t; not an instruction"},
                     {"01C1", "\tDW      0x01C1\t; not an instruction"},
                     {"01FF", "\tDW      0x01FF\t; not an instruction"},
                     // group-0 forms chosen by the low byte give nothing for a lone byte
                     {"00..", "\tDB      0x00\t; a lone byte, not an instruction"},
                     {"01..", "\tDB      0x01\t; a lone byte, not an instruction"},
                 });
}

TEST(ByteInstructions, MnemonicsBySelector) {
  // Low byte 05 has no name, so the operand shows the digits in every row.
  DecoderHarness h;
  ExpectLines(h, {
                     {"1005", "\tIORWF   05, W, 0"}, {"1405", "\tANDWF   05, W, 0"}, {"1805", "\tXORWF   05, W, 0"},
                     {"1C05", "\tCOMF    05, W, 0"}, {"2005", "\tADDWFC  05, W, 0"}, {"2405", "\tADDWF   05, W, 0"},
                     {"2805", "\tINCF    05, W, 0"}, {"2C05", "\tDECFSZ  05, W, 0"}, {"3005", "\tRRCF    05, W, 0"},
                     {"3405", "\tRLCF    05, W, 0"}, {"3805", "\tSWAPF   05, W, 0"}, {"3C05", "\tINCFSZ  05, W, 0"},
                     {"4005", "\tRRNCF   05, W, 0"}, {"4405", "\tRLNCF   05, W, 0"}, {"4805", "\tINFSNZ  05, W, 0"},
                     {"4C05", "\tDCFSNZ  05, W, 0"}, {"5005", "\tMOVF    05, W, 0"}, {"5405", "\tSUBFWB  05, W, 0"},
                     {"5805", "\tSUBWFB  05, W, 0"}, {"5C05", "\tSUBWF   05, W, 0"}, {"6005", "\tCPFSLT  05, 0"},
                     {"6205", "\tCPFSEQ  05, 0"},    {"6405", "\tCPFSGT  05, 0"},    {"6605", "\tTSTFSZ  05, 0"},
                     {"6805", "\tSETF    05, 0"},    {"6A05", "\tCLRF    05, 0"},    {"6C05", "\tNEGF    05, 0"},
                     {"6E05", "\tMOVWF   05, 0"},
                 });
}

TEST(ByteInstructions, DestinationAndAccessBits) {
  DecoderHarness h;
  ExpectLines(h, {
                     {"1381", "\tIORWF   81, F, 1"},
                     {"1081", "\tIORWF   PORTB, W, 0"},
                     {"1281", "\tIORWF   PORTB, F, 0"},
                     {"1181", "\tIORWF   81, W, 1"},
                     {"6E81", "\tMOVWF   PORTB, 0"},
                     {"6F81", "\tMOVWF   81, 1"},
                     {"6AE8", "\tCLRF    WREG, 0"},
                     {"50f3", "\tMOVF    PROD, W, 0"},
                     {"12..", "\tIORWF   .., F, 0"},
                 });
}

// One printer lists one whole walk: a name it found for one word must not
// stick to the next.
TEST(ByteInstructions, OnePrinterCarriesNoNameOverToTheNextWord) {
  DecoderHarness h;
  MemoryImage image;
  const std::vector<ImageItem> items =
      tolvane::test::ItemsFromTexts({"6E81", "6F81", "8E81", "8F81", "6E05"}, 0, image);
  ListingPrinter printer({h.sfr, false, h.bitNames}, nullptr);
  TextLines out;
  for (std::size_t i = 0; i < items.size(); ++i)
    printer.Print(FetchInstruction(items, i, image, {}), items[i].address, out);
  EXPECT_EQ(out, (std::vector<std::string>{"\tMOVWF   PORTB, 0", "\tMOVWF   81, 1", "\tBSF     PORTB, 7, 0",
                                           "\tBSF     81, 7, 1", "\tMOVWF   05, 0"}));
}

TEST(BitInstructions, MnemonicsAndOperands) {
  DecoderHarness h;
  ExpectLines(h, {
                     {"8E81", "\tBSF     PORTB, 7, 0"},
                     {"7181", "\tBTG     81, 0, 1"},
                     {"9081", "\tBCF     PORTB, 0, 0"},
                     {"A4D8", "\tBTFSS   STATUS, 2, 0"},
                     {"B6D8", "\tBTFSC   STATUS, 3, 0"},
                     {"8E05", "\tBSF     05, 7, 0"},
                     {"8F81", "\tBSF     81, 7, 1"},
                     {"7E..", "\tBTG     .., 7, 0"},
                 });
}

TEST(BitInstructions, BitNamesOnlyForNamedRegisters) {
  DecoderHarness h;
  h.bitNames = {"PORTB", "0 RB0", "7 RB7", "STATUS", "0 C"};
  ExpectLines(h, {
                     {"8E81", "\tBSF     PORTB, RB7, 0"},
                     {"9081", "\tBCF     PORTB, RB0, 0"},
                     {"8C81", "\tBSF     PORTB, 6, 0"},  // no bit 6 anywhere after PORTB
                     {"8F81", "\tBSF     81, 7, 1"},     // banked: no names at all
                     {"8E05", "\tBSF     05, 7, 0"},     // no register name: no bit name
                     {"B0D8", "\tBTFSC   STATUS, C, 0"},
                     {"B0D9", "\tBTFSC   FSR2L, 0, 0"},  // named register without a header
                 });
}

TEST(RegisterNames, DeviceEntriesWithAndWithoutTheDeviceFlag) {
  DecoderHarness h;
  h.sfr.AddDeviceEntry("F81 PORTB_DEV");
  h.sfr.AddDeviceEntry("F60 SLRCON");
  h.bitNames = {"PORTB_DEV", "7 RB7_DEV"};
  EXPECT_EQ(h.Line({"6E81"}), "\tMOVWF   PORTB, 0");
  EXPECT_EQ(h.Line({"6A60"}), "\tCLRF    60, 0");
  h.deviceSelected = true;
  EXPECT_EQ(h.Line({"6E81"}), "\tMOVWF   PORTB_DEV, 0");
  EXPECT_EQ(h.Line({"6A60"}), "\tCLRF    SLRCON, 0");
  EXPECT_EQ(h.Line({"8E81"}), "\tBSF     PORTB_DEV, RB7_DEV, 0");
}

TEST(RegisterNames, WithADeviceTheAccessBankIsNamedByItsOwnEntriesOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;  // the device's
    const char* word;
    const char* line;
  };
  const Case cases[] = {
      // F20 is a banked SFR of the part; 0x20 with a = 0 is access RAM.
      {"access RAM below 0x60", {"F20 BAUDCON2", "F60 SLRCON"}, "6A20", "\tCLRF    20, 0"},
      // No register at F60-F7F: the SFR half starts at 0x80, and no built-in
      // name (SPPDATA) stands in for the device.
      {"RAM up to 0x7F", {"F81 PORTB"}, "6E62", "\tMOVWF   62, 0"},
      {"an SFR the device lacks", {"F81 PORTB"}, "6E83", "\tMOVWF   83, 0"},
      {"the device's own name", {"F81 PORTB"}, "6E81", "\tMOVWF   PORTB, 0"},
      {"a register at F60-F7F moves the split", {"F62 PMD0"}, "6E62", "\tMOVWF   PMD0, 0"},
      {"banked: never a name", {"F62 PMD0"}, "6F62", "\tMOVWF   62, 1"},
  };
  for (const Case& c : cases) {
    DecoderHarness h;
    for (const std::string& e : c.entries) h.sfr.AddDeviceEntry(e);
    h.deviceSelected = true;
    EXPECT_EQ(h.Line({c.word}), c.line) << c.name;
  }
  // Without a device the built-in table answers, as before.
  DecoderHarness plain;
  EXPECT_EQ(plain.Line({"6E62"}), "\tMOVWF   SPPDATA, 0");
}

TEST(RegisterNames, BitNamesFollowAChangedList) {
  // One printer, the bit-name list replaced in between.
  DecoderHarness h;
  h.bitNames = {"PORTB", "7 FIRST"};
  MemoryImage image;
  const std::vector<ImageItem> items = tolvane::test::ItemsFromTexts({"8E81"}, 0, image);
  ListingPrinter printer({h.sfr, false, h.bitNames}, nullptr);
  const auto decode = [&] {
    TextLines out;
    printer.Print(FetchInstruction(items, 0, image, {}), 0, out);
    return std::string(out.at(0));
  };
  EXPECT_EQ(decode(), "\tBSF     PORTB, FIRST, 0");
  h.bitNames = {"PORTA", "PORTB", "1 X", "7 SECOND"};
  EXPECT_EQ(decode(), "\tBSF     PORTB, SECOND, 0");
  h.bitNames.clear();
  EXPECT_EQ(decode(), "\tBSF     PORTB, 7, 0");
}
