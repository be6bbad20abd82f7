#include "output/source/source_printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "analysis/analysis.h"
#include "device/discovery.h"
#include "project/project.h"
#include "support/gpasm.h"
#include "support/program_image.h"
#include "support/test_support.h"
#include "text/textfile.h"

using namespace tolvane;
using Lines = std::vector<std::string>;

namespace {

MemoryImage WordsAt(std::uint32_t address, const std::vector<std::uint16_t>& words) {
  MemoryImage image;
  std::vector<std::uint8_t> bytes;
  for (std::uint16_t w : words) {
    bytes.push_back(static_cast<std::uint8_t>(w));
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  image.Write(address, bytes.data(), bytes.size());
  return image;
}

// The source of an image; with `everyWord`, each word of program memory is
// marked as code of its own, so that its instruction is written whatever the
// flow from the vectors reaches.
Lines Source(const MemoryImage& image, bool extended = false, const SourceDevice& device = {}, bool everyWord = true,
             SourceOptions options = {}, SourceSummary* summary = nullptr) {
  options.decode.extended = extended;
  AnalysisOptions analysisOptions;
  analysisOptions.decode = options.decode;
  analysisOptions.sfr = device.sfr;
  analysisOptions.deviceSelected = !device.name.empty() && device.sfr;
  if (everyWord)
    for (const MemoryRun& run : image.Runs())
      for (std::uint64_t a = run.address & ~1u; a < run.end() && a < 0x200000; a += 2)
        analysisOptions.hints.ranges.push_back(
            {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(a + 2), AnalysisHints::Mark::kCode});
  const Analysis analysis = Analysis::Run(image, analysisOptions);
  return BuildSource(image, analysis, options, device, summary).ToStrings();
}

bool Has(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Whether `expected` stands in `lines` in this order, one after the other.
bool HasRun(const Lines& lines, const Lines& expected) {
  return std::search(lines.begin(), lines.end(), expected.begin(), expected.end()) != lines.end();
}

}  // namespace

// Words gpasm would not give back from an instruction's text are dw, with what
// they decode as; the others come out in gpasm's syntax.
TEST(SourcePrinter, InstructionOrDataWord) {
  struct Case {
    std::vector<std::uint16_t> words;
    bool extended;
    const char* line;
  };
  const Case cases[] = {
      {{0x0120}, false, "\tdw\t0x0120\t; MOVLB 0x20: more than four bank bits"},
      {{0x010F}, false, "\tmovlb\t0x0F"},
      {{0xC012, 0xFFF9}, false, "\tdw\t0xC012\t; MOVFF to 0xFF9: PCL and TOS cannot be its destination"},
      {{0xC012, 0xFFFE}, false, "\tdw\t0xC012\t; MOVFF to 0xFFE: PCL and TOS cannot be its destination"},
      {{0xC123, 0xF456}, false, "\tmovff\t0x123, 0x456"},
      {{0xF123}, false, "\tdw\t0xF123\t; NOP: a second word on its own"},
      {{0xEC10}, false, "\tdw\t0xEC10\t; CALL whose second word is not in the image"},
      {{0xEF10, 0x1234}, false, "\tdw\t0xEF10\t; GOTO whose next word is no second word (1111 xxxx xxxx xxxx)"},
      {{0xEE30, 0xF000}, false, "\tdw\t0xEE30\t; LFSR with unused bits set"},
      {{0xEE12, 0xF034}, false, "\tlfsr\t1, 0x234"},
      {{0x0014}, false, "\tdw\t0x0014\t; CALLW of the extended instruction set"},
      {{0xE885}, false, "\tdw\t0xE885\t; ADDFSR of the extended instruction set"},
      {{0x0001}, false, "\tdw\t0x0001\t; no instruction"},
      {{0x6E65}, false, "\tmovwf\t0x65, ACCESS"},
      {{0x6E81}, false, "\tmovwf\tPORTB, ACCESS"},
      {{0x6F81}, false, "\tmovwf\t0x81, BANKED"},
      {{0x0013}, false, "\treturn\tFAST"},
      {{0x000F}, false, "\ttblwt+*"},
      {{0x0E41}, false, "\tmovlw\t0x41\t; 'A'"},
      {{0xED12, 0xF345}, false, "\tcall\t0x068A24, FAST"},
      // The extended set, in gpasm -y syntax
      {{0xE885}, true, "\taddfsr\t2, 0x05"},
      {{0xE8C5}, true, "\taddulnk\t0x05"},
      {{0xE97F}, true, "\tsubfsr\t1, 0x3F"},
      {{0xE9FF}, true, "\tsubulnk\t0x3F"},
      {{0xEA12}, true, "\tpushl\t0x12"},
      {{0xEB05, 0xF123}, true, "\tmovsf\t[0x05], 0x123"},
      {{0xEB05, 0xFFF9}, true, "\tdw\t0xEB05\t; MOVSF to 0xFF9: PCL and TOS cannot be its destination"},
      {{0xEB85, 0xF07F}, true, "\tmovss\t[0x05], [0x7F]"},
      {{0xEB85, 0xF0FF}, true, "\tdw\t0xEB85\t; MOVSS with unused bits set"},
      {{0x0014}, true, "\tcallw"},
      {{0x2405}, true, "\taddwf\t[0x05], W"},
      {{0x265F}, true, "\taddwf\t[0x5F], F"},
      {{0x8610}, true, "\tbsf\t[0x10], 3"},
      {{0x6E10}, true, "\tmovwf\t[0x10], ACCESS"},
      {{0x6E60}, true, "\tmovwf\t0x60, ACCESS"},
      {{0x6F05}, true, "\tmovwf\t0x05, BANKED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Lines lines = Source(WordsAt(0x100, c.words), c.extended);
    EXPECT_TRUE(Has(lines, c.line));
  }
}

TEST(SourcePrinter, OneLabelPerInstructionTarget) {
  const Lines lines = Source(WordsAt(0, {
                                            0xD001,          // 0000 bra 0x0004: inside the GOTO
                                            0xEF03, 0xF000,  // 0002 goto 0x0006
                                            0xE1FF,          // 0006 bnz 0x0006
                                            0x0012,          // 0008 return
                                            0xD7FB,          // 000A bra 0x0002
                                        }));
  EXPECT_TRUE(HasRun(lines, {"RESET_VECTOR:", "\tbra\t0x000004"}));
  EXPECT_TRUE(HasRun(lines, {"", "L_000002:\t; from 0x000A branch", "\tgoto\tL_000006", "",
                             "L_000006:\t; from 0x0002 goto, 0x0006 branch", "\tbnz\tL_000006",
                             // the code falls through 0x0008: no interrupt vector there
                             "\treturn", "\tbra\tL_000002"}));
  EXPECT_FALSE(Has(lines, "L_000004:"));
}

TEST(SourcePrinter, TargetsPastProgramMemoryAreRelative) {
  MemoryImage image = WordsAt(0, {0xE0FC});  // bz at 0x0000 to -0x0006
  const std::uint8_t top[] = {0xFF, 0xD3};   // bra at 0x1FFFFE to 0x200800
  image.Write(0x1FFFFE, top, 2);
  const Lines lines = Source(image);
  EXPECT_TRUE(Has(lines, "\tbz\t$ - 0x06"));
  EXPECT_TRUE(Has(lines, "\tbra\t$ + 0x800"));
}

// gpasm writes whole words from an even address: a missing half is given as
// 0xFF, the blank value.
TEST(SourcePrinter, LoneBytesAndSections) {
  MemoryImage image;
  const std::uint8_t code[] = {0x12, 0x34, 0x56};
  image.Write(0x21, code, 3);
  const std::uint8_t config[] = {0x22};
  image.Write(0x300001, config, 1);
  const std::uint8_t eeprom[] = {0x41, 0x42, 0x00};
  image.Write(0xF00000, eeprom, 3);
  const std::uint8_t id[] = {0x07};
  image.Write(0x200000, id, 1);
  const Lines lines = Source(image);
  EXPECT_TRUE(
      HasRun(lines, {"\torg\t0x000020", "\tdb\t0xFF, 0x12\t; the byte at 0x000020 is not in the image (0xFF: blank)",
                     "", "; Vector at 0x000022", "V_000022:", "\tsubfwb\t0x34, F, ACCESS"}));
  EXPECT_TRUE(HasRun(lines, {"\torg\t0x200000", "\tdb\t0x07, 0xFF"}));
  EXPECT_TRUE(
      HasRun(lines, {"\t__config\t0x300000, 0xFF\t; not in the image (0xFF: blank)", "\t__config\t0x300001, 0x22"}));
  // Without a device, EEPROM data is written as whole words (see EepromAreaByDevice).
  EXPECT_TRUE(HasRun(lines, {"\torg\t0xF00000", "\tdb\t0x41, 0x42, 0x00, 0xFF"}));
}

TEST(SourcePrinter, BlankRunsInOneLine) {
  // A word at the reset vector, so that no vectors are looked for further up.
  const auto withReset = [](std::uint32_t address, const std::vector<std::uint16_t>& words) {
    MemoryImage image = WordsAt(address, words);
    const std::uint8_t reset[] = {0x12, 0x00};
    image.Write(0, reset, 2);
    return image;
  };
  Lines lines = Source(withReset(0x100, {0x0012, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x0012}));
  EXPECT_TRUE(HasRun(lines, {"\treturn", "\tfill\t0xFFFF, 0x0A\t; 5 blank words (erased memory)", "\treturn"}));
  lines = Source(withReset(0x100, {0xFFFF, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "\tdw\t0xFFFF\t; NOP: a second word on its own"), 3);
  // At 64 KB the run is cut, for the org there.
  lines = Source(withReset(0xFFF8, std::vector<std::uint16_t>(8, 0xFFFF)));
  EXPECT_TRUE(
      HasRun(lines, {"\tfill\t0xFFFF, 0x08\t; 4 blank words (erased memory)", "", "\torg\t0x010000\t; above 64 KB",
                     "\tfill\t0xFFFF, 0x08\t; 4 blank words (erased memory)"}));
}

TEST(SourcePrinter, WithoutDeviceEveryNameIsDefined) {
  const Lines lines = Source(WordsAt(0, {0x6E81, 0xCFF6, 0xFF8A, 0x0012}));
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("processor") != std::string::npos; }));
  EXPECT_TRUE(HasRun(lines, {"ACCESS\tEQU\t0", "BANKED\tEQU\t1", "FAST\tEQU\t1", "LATB\tEQU\t0xF8A",
                             "PORTB\tEQU\t0xF81", "TBLPTRL\tEQU\t0xFF6"}));
  EXPECT_TRUE(Has(lines, "\tmovff\tTBLPTRL, LATB"));
}

TEST(SourcePrinter, DeviceNamesAndConfiguration) {
  const auto dir = test::GputilsHeaderDir();
  ASSERT_FALSE(dir.empty()) << test::kNoGputils;
  SfrTable sfr;
  DeviceData data;
  ProcessIncFile(IncFilePath(dir.string() + "/", "18F452"), sfr, data);
  SourceOptions options;
  options.fileName = "blink.hex";
  const Lines lines = BuildSourceFromHex(ReadTextLines(std::string(TOLVANE_SOURCE_DIR) + "/examples/blink.hex"),
                                         options, SourceDevice{"18F452", &sfr, &data})
                          .ToStrings();
  for (const char* line : {"\tprocessor\tp18f452", "\t#include\t<p18f452.inc>", "\tmovwf\tTRISB, ACCESS",
                           "\tbtg\tLATB, LATB0, ACCESS", "\tbtfss\tSTATUS, Z, ACCESS", "\tmovwf\tTBLPTRL, ACCESS",
                           "\t__config\t_CONFIG1H, 0x22", ";   HS oscillator", "RESET_VECTOR:", "HIGH_INT:"}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(Has(lines, line));
  }
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find(" EQU") != std::string::npos; }));
}

// 0xF00000 and up: `de` within the EEPROM gpasm knows the device to have,
// whole words of db above it, on a part without EEPROM, and without a device
// (or with one gpasm does not know); the header says which.
TEST(SourcePrinter, EepromAreaByDevice) {
  MemoryImage image;
  const std::uint8_t bytes[] = {0x41, 0x42, 0x43};
  image.Write(0xF000FF, bytes, 3);  // the 18F452's last EEPROM byte and two beyond
  SfrTable sfr;
  const struct {
    const char* device;
    const char* header;
    Lines body;
  } cases[] = {
      {"18F452",
       "; The PIC18F452 has 256 bytes of data EEPROM (0xF00000-0xF000FF); gpasm takes the addresses above for "
       "program memory, so the data there is written as whole words of db.",
       {"\torg\t0xF000FF", "\tde\t0x41\t; A", "", "; Beyond the data EEPROM (0xF00100 and up): program memory to gpasm",
        "\torg\t0xF00100", "\tdb\t0x42, 0x43"}},
      {"18F47J53",
       "; The PIC18F47J53 has no data EEPROM: gpasm takes 0xF00000 and up for program memory, so the data there "
       "is written as whole words of db.",
       {"\torg\t0xF000FE", "\tdb\t0xFF, 0x41, 0x42, 0x43"}},
      {"18F99Z99",
       "; gpasm 1.4 does not know the data EEPROM of the PIC18F99Z99: the data at 0xF00000 and up is written as "
       "whole words of db, which it gives back for any PIC18.",
       {"\torg\t0xF000FE", "\tdb\t0xFF, 0x41, 0x42, 0x43"}},
      {"",
       "; Without a device, the data at 0xF00000 and up is written as whole words of db, which gpasm gives back "
       "for any PIC18, with data EEPROM or without.",
       {"\torg\t0xF000FE", "\tdb\t0xFF, 0x41, 0x42, 0x43"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    const Lines lines = Source(image, false, SourceDevice{c.device, &sfr, nullptr});
    EXPECT_TRUE(Has(lines, c.header));
    EXPECT_TRUE(HasRun(lines, c.body));
  }
  // Within the EEPROM, nothing to explain.
  MemoryImage inside;
  inside.Write(0xF00001, bytes, 3);
  const Lines lines = Source(inside, false, SourceDevice{"18F452", &sfr, nullptr});
  EXPECT_TRUE(HasRun(lines, {"; Data EEPROM", "\torg\t0xF00001", "\tde\t0x41, 0x42, 0x43\t; ABC"}));
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("\tdb\t"); }));
}

TEST(SourcePrinter, BytesGpasmDropsAreCounted) {
  MemoryImage image = WordsAt(0x7FFF0000, {0x1111, 0x2222});
  const std::uint8_t more[] = {0x33, 0x44, 0x55};
  image.Write(0x7FFF0006, more, 3);  // after a gap: dropped by gpasm
  image.Write(0x90000000, more, 1);
  SourceSummary summary;
  const Lines lines = Source(image, false, SourceDevice{}, true, SourceOptions{}, &summary);
  EXPECT_EQ(summary.bytesLeftOut, 4u);
  EXPECT_EQ(summary.firstLeftOut, 0x7FFF0006u);
  EXPECT_EQ(lines[0],
            "; Image as gpasm source: assembling it gives back the image, byte for byte, but for the bytes "
            "left out (below).");
  EXPECT_TRUE(Has(lines,
                  "; Left out: 4 bytes from 0x7FFF0006 up, which gpasm 1.4 writes to no HEX file (from "
                  "0x7FFF0000 up it writes only the first unbroken 16 bytes)."));
  EXPECT_TRUE(HasRun(lines, {"\torg\t0x7FFF0000", "\tdb\t0x11, 0x11, 0x22, 0x22"}));
  EXPECT_FALSE(Has(lines, "\torg\t0x7FFF0006"));
}

// Text from the include file and the device name never leaves a comment or
// stands where gpasm reads a name, whatever it holds.
TEST(SourcePrinter, TextFromOutsideStaysInItsComment) {
  SfrTable sfr;
  DeviceData data;
  ProcessIncLines(TextLines{";----- Register Files ---", "PORTB EQU H'0F81'", ";----- PORTB Bits ---",
                            "RB\x1b"
                            "7 EQU H'0007'",
                            ";=====", "", "_CONFIG\x1bH EQU H'300001'", "", ";----- CONFIG\x1bH Options ---",
                            "_LP_OSC EQU H'F8' ; LP oscillator", "_XT_OSC EQU H'F9' ; XT oscillator",
                            "_HS_OSC EQU H'FA' ; HS\roscillator\x1b[2J", "_RC_OSC EQU H'FB' ; RC oscillator", ""},
                  sfr, data);
  MemoryImage image = WordsAt(0, {0x8E81});  // bsf PORTB, 7
  const std::uint8_t config[] = {0x22};
  image.Write(0x300001, config, 1);
  SourceOptions options;
  options.setReason = "XINST is clear in CONFIG\n4L";
  const Lines lines = Source(image, false, SourceDevice{"18F452", &sfr, &data}, true, options);
  for (const char* line :
       {"\tbsf\tPORTB, 7, ACCESS", "\t__config\t0x300001, 0x22", "; CONFIG\\x1BH = 0x22 (00100010)",
        ";   HS\\roscillator\\x1B[2J", "; Standard instruction set (XINST is clear in CONFIG\\n4L)."}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(Has(lines, line));
  }
  const auto control = [](const std::string& l) {
    return std::any_of(l.begin(), l.end(), [](char c) { return (c >= 0 && c < 0x20 && c != '\t') || c == 0x7F; });
  };
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), control));

  // A device name that is no processor name: the source names none.
  const Lines unnamed = Source(image, false, SourceDevice{"18F452\n\torg 0x7000", &sfr, &data}, true, options);
  EXPECT_TRUE(Has(unnamed,
                  "; The device name \"18F452\\n\torg 0x7000\" is no processor name (letters and digits "
                  "only), so none is named."));
  EXPECT_FALSE(std::any_of(unnamed.begin(), unnamed.end(), control));
  EXPECT_FALSE(std::any_of(unnamed.begin(), unnamed.end(),
                           [](const std::string& l) { return l.find("\tprocessor") != std::string::npos; }));
}

// Data a reader marked, one row each: bytes as db (an even count a line, so
// gpasm pads none), a table of addresses as dw of the labels at what its words
// point at (a number where no label can stand), the lines cut at labels,
// comments and the piece's edges; gpasm gives back every row's image.
struct MarkedDataCase {
  const char* name;
  MemoryImage image;
  Project project;
  std::vector<Lines> runs;          // each stands in the source in this order
  std::vector<std::string> absent;  // no line starts so
};

void PrintTo(const MarkedDataCase& c, std::ostream* os) { *os << c.name; }

Project Marked(std::vector<MarkedRange> ranges, std::vector<ProjectEdit> edits = {}) {
  Project p;
  for (const MarkedRange& r : ranges) p.Apply(ProjectEdit::Mark(r.start, r.end, r.mark));
  for (const ProjectEdit& e : edits) p.Apply(e);
  return p;
}

MemoryImage OddPiece() {
  MemoryImage image = test::ImageOf({{0x0000, {0x0012}}});
  const std::uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  image.Write(0x101, bytes, sizeof bytes);
  return image;
}

const std::vector<MarkedDataCase>& MarkedDataCases() {
  static const std::vector<MarkedDataCase> cases = {
      {"BytesAsDbEightALine",
       test::ImageOf({{0x0000, {0x0012}},
                      {0x0100, {0x4241, 0x4443, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x2201, 0x5C00, 0x0000, 0x1234}}}),
       Marked({{0x100, 0x114, RangeMark::kBytes}}),
       {{"\tdb\t0x41, 0x42, 0x43, 0x44, 0xFF, 0xFF, 0xFF, 0xFF", "\tdb\t0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x22, 0x00, 0x5C",
         "\tdb\t0x00, 0x00, 0x34, 0x12"}},
       {"\tfill", "\tdb\t\""}},  // neither erased memory nor text: the reader said bytes
      {"TableAsDwOfLabels",
       test::ImageOf(
           {{0x0000, {0xEF20, 0xF000}},  // GOTO 0x40
            {0x0040,
             {0xEC40, 0xF000,    // CALL 0x80 (0x42: its second word)
              0xD7FF}},          // 0x44 BRA $
            {0x0080, {0x0012}},  // RETURN
            {0x0100,
             {0x0080, 0x0044, 0x0042, 0x0101, 0x0108, 0x0200, 0x0046, 0x0040, 0x0000}},  // 0x46: not in the image
            {0x0200, {0x6948, 0x0000}}}),
       Marked({{0x100, 0x112, RangeMark::kAddressTable}}, {ProjectEdit::SetName(NameKind::kCode, 0x80, "delay"),
                                                           ProjectEdit::SetComment(0x10E, "back to the start")}),
       {{"delay:\t; from 0x0040 call, 0x0100 table entry"},
        {"L_000044:\t; from 0x0044 branch, 0x0102 table entry"},
        {"\tdw\tdelay, L_000044, 0x0042, 0x0101", "", "T_000108:\t; from 0x0108 table entry",
         "\tdw\tT_000108, T_000200, 0x0046", "\tdw\tL_000040, RESET_VECTOR\t; back to the start"},
        {"T_000200:\t; from 0x010A table entry"}},
       {}},
      {"BytesInAPieceThatStartsAndEndsOnOddBytes",
       OddPiece(),
       Marked({{0x100, 0x108, RangeMark::kBytes}}),
       {{"\tdb\t0xFF, 0x11\t; the byte at 0x000100 is not in the image (0xFF: blank)", "\tdb\t0x22, 0x33, 0x44, 0x55",
         "\tdb\t0x66, 0xFF\t; the byte at 0x000107 is not in the image (0xFF: blank)"}},
       {}},
  };
  return cases;
}

class SourceOfMarkedData : public ::testing::TestWithParam<MarkedDataCase> {};

TEST_P(SourceOfMarkedData, ReadsAsMarkedAndAssemblesBack) {
  const MarkedDataCase& c = GetParam();
  AnalysisOptions analysisOptions;
  analysisOptions.hints = c.project.Hints();
  const Analysis analysis = Analysis::Run(c.image, analysisOptions);
  SourceOptions options;
  options.project = &c.project;
  const TextLines source = BuildSource(c.image, analysis, options, {});
  const Lines lines = source.ToStrings();
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  for (const Lines& run : c.runs) EXPECT_TRUE(HasRun(lines, run)) << run.front() << "\n" << text;
  for (const std::string& start : c.absent)
    for (const std::string& l : lines) EXPECT_NE(l.rfind(start, 0), 0u) << l;
  ASSERT_TRUE(test::HaveGpasm()) << test::kNoGputils;
  test::TempDir tmp;
  const std::filesystem::path asmFile = tmp.path() / "marked.asm";
  WriteLinesAtomic(asmFile, source, "\n");
  const test::Assembled back = test::Assemble(asmFile, {"-p", "p18f452"});
  ASSERT_EQ(back.problem, "");
  EXPECT_EQ(test::CompareImages(c.image, back.image), "");
}

INSTANTIATE_TEST_SUITE_P(Rows, SourceOfMarkedData, ::testing::ValuesIn(MarkedDataCases()),
                         [](const ::testing::TestParamInfo<MarkedDataCase>& test) {
                           return std::string(test.param.name);
                         });

// What the lines of a table of addresses give back beside their bytes: each
// word where it stands in the line and the label it names, and the line's
// target, what its first word that names a label names. Other lines have no
// words.
TEST(SourceLineRefs, TheWordsOfATableOfAddressesAndWhatTheyName) {
  const MarkedDataCase& c = MarkedDataCases()[1];
  ASSERT_EQ(std::string(c.name), "TableAsDwOfLabels");
  AnalysisOptions analysisOptions;
  analysisOptions.hints = c.project.Hints();
  const Analysis analysis = Analysis::Run(c.image, analysisOptions);
  SourceOptions options;
  options.project = &c.project;
  std::vector<SourceLineRef> refs;
  const TextLines source = BuildSource(c.image, analysis, options, {}, nullptr, &refs);
  const Labels labels = Labels::Collect(c.image, analysis, options.decode, &c.project);

  struct Word {
    std::uint32_t address;
    std::string text;
    std::int64_t target;
    bool operator==(const Word&) const = default;
  };
  struct Expected {
    std::int64_t target;
    std::vector<Word> words;
  };
  const std::map<std::string, Expected> expected = {
      {"\tdw\tdelay, L_000044, 0x0042, 0x0101",
       {0x80, {{0x100, "delay", 0x80}, {0x102, "L_000044", 0x44}, {0x104, "0x0042", -1}, {0x106, "0x0101", -1}}}},
      {"\tdw\tT_000108, T_000200, 0x0046",
       {0x108, {{0x108, "T_000108", 0x108}, {0x10A, "T_000200", 0x200}, {0x10C, "0x0046", -1}}}},
      {"\tdw\tL_000040, RESET_VECTOR\t; back to the start",
       {0x40, {{0x10E, "L_000040", 0x40}, {0x110, "RESET_VECTOR", 0}}}},
  };
  std::size_t tableLines = 0;
  for (std::size_t row = 0; row < refs.size(); ++row) {
    const std::string line(source[row]);
    SCOPED_TRACE(line);
    const std::vector<SourceWordRef> words = AddressTableWords(c.image, analysis, labels, refs[row]);
    const auto it = expected.find(line);
    if (it == expected.end()) {
      EXPECT_TRUE(words.empty());
      if (refs[row].kind == SourceLineKind::kData) {
        EXPECT_EQ(refs[row].target, -1);
      }
      continue;
    }
    ++tableLines;
    EXPECT_EQ(refs[row].target, it->second.target);
    std::vector<Word> shown;
    for (const SourceWordRef& w : words) {
      ASSERT_LE(w.end, line.size());
      ASSERT_LT(w.begin, w.end);
      shown.push_back({w.address, line.substr(w.begin, w.end - w.begin), w.target});
    }
    EXPECT_EQ(shown, it->second.words);
  }
  EXPECT_EQ(tableLines, expected.size());
}
