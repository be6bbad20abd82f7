// The strings pass: on a gpasm program of USB string descriptors and other
// text (tests/data/strings/usb_strings.asm), every string with its place,
// kind, text and readers; on small images, the bounds of what counts.
#include "analysis/strings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "support/gpasm.h"
#include "support/program_image.h"
#include "support/test_support.h"

namespace tolvane {
namespace {

std::string Describe(const FoundString& s) {
  char head[64];
  std::snprintf(head, sizeof head, "0x%06X+%u %s ", s.address, s.size, StringKindName(s.kind));
  std::string line = head + s.text;
  for (const auto& [what, list] : {std::pair{" read", &s.reads}, std::pair{" load", &s.loads}})
    for (const std::uint32_t a : *list) {
      char at[16];
      std::snprintf(at, sizeof at, " 0x%04X", a);
      line += what + std::string(at);
    }
  return line;
}

std::vector<std::string> DescribeAll(const std::vector<FoundString>& strings) {
  std::vector<std::string> out;
  for (const FoundString& s : strings) out.push_back(Describe(s));
  return out;
}

TEST(Strings, UsbDescriptorsAndTextOfAnAssembledProgram) {
  ASSERT_TRUE(test::HaveGpasm()) << test::kNoGputils;
  test::TempDir tmp;
  const std::filesystem::path source = tmp.path() / "usb_strings.asm";
  std::filesystem::copy_file(std::filesystem::path(TOLVANE_TEST_DATA) / "strings" / "usb_strings.asm", source);
  const test::Assembled built = test::Assemble(source, {});
  ASSERT_EQ(built.problem, "");
  const Analysis analysis = Analysis::Run(built.image, {});
  EXPECT_EQ(DescribeAll(FindStrings(built.image, analysis)),
            (std::vector<std::string>{
                "0x000204+16 usb descriptor Tolvane",
                "0x000214+22 usb descriptor PIC18 gr\xC3\xBCn read 0x004C load 0x0040 load 0x0044 load 0x0048",
                "0x000233+10 usb descriptor 0042",  // behind a configuration descriptor of 9 bytes
                "0x00023E+10 utf16le Menu",
                "0x000248+15 ascii Hello, world\r\n read 0x005A load 0x004E load 0x0052 load 0x0056",
                "0x000262+8 ascii Helping!",  // the same bytes as code at 0x5C are no string
                "0xF00000+12 ascii EEPROM text",
            }));
}

struct BoundCase {
  const char* name;
  std::vector<std::uint8_t> bytes;  // at 0x100, after a reset vector that jumps past them
  std::vector<std::string> expected;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class StringBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(StringBounds, FoundAsWritten) {
  const BoundCase& c = GetParam();
  MemoryImage image = test::ImageOf({{0x0000, {0xEF80, 0xF001}},  // GOTO 0x300
                                     {0x0300, {0xD7FF}}});        // BRA $
  image.Write(0x100, c.bytes.data(), c.bytes.size());
  const Analysis analysis = Analysis::Run(image, {});
  EXPECT_EQ(DescribeAll(FindStrings(image, analysis)), c.expected);
}

const BoundCase kBounds[] = {
    {"FourCharactersAreTooFew", {'a', 'b', 'c', 'd', 0}, {}},
    {"NoLetterNoString", {'1', '2', '3', '4', '5', '6', 0}, {}},
    {"OneCharacterOverAndOver", {'a', 'a', 'a', 'a', 'a', 'a', 0}, {}},
    {"RisingValuesAreATable", {'0', '2', '4', '5', 'A', 'C', 'a', 'b'}, {}},
    {"OneByteInEveryHighByteIsCode", {'q', 'j', 'r', 'j', 's', 'j', 't', 'j'}, {}},
    {"OneByteInEveryLowByteIsText", {'a', 'x', 'a', 'y', 'a', 'z'}, {"0x000100+6 ascii axayaz"}},
    {"FiveAreAString", {'a', 'b', 'c', 'd', 'e', 0, 'x'}, {"0x000100+6 ascii abcde"}},
    {"ThreeUtf16CharactersAreTooFew", {'a', 0, 'b', 0, 'c', 0, 0xFF, 0xFF}, {}},
    {"Utf16WithoutALetter", {0xE0, 0, 0xD0, 0, 0xD0, 0, '1', 0, 0xD0, 0}, {}},
    {"Utf16OfResetWords", {0xFF, 0, 0xFF, 0, 0xFF, 0, 'x', 0, 0xFF, 0}, {}},
    {"FourUtf16CharactersAtAnOddAddress", {0x01, 'a', 0, 'b', 0, 'c', 0, 'd', 0, 0x01}, {"0x000101+8 utf16le abcd"}},
    {"DescriptorOfOneCharacter", {0x04, 0x03, 'A', 0}, {"0x000100+4 usb descriptor A"}},
    {"DescriptorLengthBeyondItsText", {0x08, 0x03, 'A', 0, 'B', 0, 0x01, 0x01}, {}},
    {"DescriptorOfOddLength", {0x05, 0x03, 'A', 0, 'B'}, {}},
    {"DescriptorWithAControlCharacter", {0x06, 0x03, 'A', 0, 0x07, 0}, {}},
    {"DescriptorOfLatinAndTypography",
     {0x0A, 0x03, 0xFC, 0, 0x22, 0x21, 0x14, 0x20, 'x', 0},
     {"0x000100+10 usb descriptor \xC3\xBC\xE2\x84\xA2\xE2\x80\x94x"}},
    {"TwoBlanksAreNoDagger",
     {' ', ' ', ' ', ' ', 'W', 'e', 'l', 'c', 'o', 'm', 'e'},
     {"0x000100+11 ascii     Welcome"}},
};

INSTANTIATE_TEST_SUITE_P(Bounds, StringBounds, ::testing::ValuesIn(kBounds),
                         [](const ::testing::TestParamInfo<BoundCase>& test) { return std::string(test.param.name); });

TEST(Strings, NoneInCodeTheFlowReached) {
  // CPFSGT, BTG, MOVWF, ADDWFC: "Helping!" as code the flow reaches, then BRA back.
  const MemoryImage image = test::ImageOf({{0x0000, {0x6548, 0x706C, 0x6E69, 0x2167, 0xD7FB}}});
  const Analysis analysis = Analysis::Run(image, {});
  EXPECT_TRUE(FindStrings(image, analysis).empty());
}

}  // namespace
}  // namespace tolvane
