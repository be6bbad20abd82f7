#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/errors.h"
#include "listing/disassembler.h"

using tolvane::Disassembler;
using tolvane::InputError;
using tolvane::CallEntry;
using tolvane::TextLines;
using Lines = std::vector<std::string>;

namespace {

const Lines kCommonHeader = {
    ";",
    "; Disclaimer",
    "; This disassembler only handles the standard PIC 18F code (75 instructions)",
    "; (a next version might also handle the extended instructions).",
    ";",
    "; Please note that data residing in program memory can not be detected 100% accurately.",
    "; If a load address change of more than 16 bytes is detected a message will be inserted,",
    "; but this is no guarantee since compilers and programmers may behave in mysterious ways,",
    "; ...unknown to me. ;-)",
    "; ",
    "; If you find any TBLxxx statement, be sure that there will be data somewhere in program memory,",
    "; even if not declared. If you are lucky, a load address change will be detected.",
    ";",
};

Lines NoDeviceHeader() {
  Lines h = kCommonHeader;
  for (const char* l : {"; No device was selected.", "; This means no .inc file was read.",
                        "; The names of the SFRs and SFR-bits are generic.",
                        "; No attempt was made to figure out the configuration.", ";"})
    h.emplace_back(l);
  return h;
}

const std::size_t kNoDeviceHeaderLines = NoDeviceHeader().size();

// Fills the word list by hand; item i comes from HEX line i + 1.
void SetWords(Disassembler& d, const Lines& items) {
  tolvane::WordList words;
  for (std::size_t i = 0; i < items.size(); ++i) words.Add(items[i], i + 1);
  d.UseWordList(std::move(words));
}

// The finished listing of a word list without a device, below the header.
Lines Body(const Lines& items) {
  Disassembler d;
  SetWords(d, items);
  d.BuildListing();
  const Lines header = NoDeviceHeader();
  EXPECT_GE(d.listing().size(), header.size());
  EXPECT_EQ(Lines(d.listing().begin(), d.listing().begin() + header.size()), header);
  return Lines(d.listing().begin() + header.size(), d.listing().end());
}

struct Case {
  const char* name;
  Lines items;
  Lines body;  // the lines below the header, closing ";" included
};

void RunCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(Body(c.items), c.body) << c.name;
}

Lines Warning(const std::string& fromTo) {
  return {";",
          "; Non-consecutive load address change detected (more than 16 bytes).",
          "; Load address changed from " + fromTo,
          "; Next block may be data in program memory.",
          "; If instructions look like nonsense or plain gibberish,",
          "; look for branches, gotos and calls to other parts of program memory.",
          "; If they occur, check if code is really suspect.",
          ";",
          "; I am afraid you are on your own now...;-)",
          ";"};
}

Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace

TEST(Listing, RoadOfOneSmallFile) {
  Disassembler d;
  d.LoadHexLines({":020000040000FA", ":06000000410E816EFED7E7", ":00000001FF"});
  Lines expected = NoDeviceHeader();
  for (const char* l : {"\tMOVLW   b'01000001'\t; 65 ; $41 ; 'A'", "L_000002_BRA     ; $0002",
                        "\tMOVWF   PORTB, 0", "\tBRA     L_000002_BRA     \t; $0002", ";"})
    expected.emplace_back(l);
  EXPECT_EQ(d.listing(), expected);
}

// The command line's load: the decoded lines are seen once, then let go; the
// word list alone stops before the listing, even one that would fail.
TEST(Listing, LoadOptionsDropHexLinesAndStopAtTheWordList) {
  const TextLines hex{":020000040000FA", ":040000000000G1E0C9", ":00000001FF"};
  Disassembler d;
  Disassembler::LoadOptions options;
  options.keepHexLines = false;
  options.buildListing = false;
  std::size_t seen = 0;
  options.decoded = [&](const TextLines& lines) { seen = lines.size(); };
  d.LoadHexLines(hex, options);
  EXPECT_EQ(seen, 3u);
  EXPECT_TRUE(d.hexLines().empty());
  EXPECT_TRUE(d.listing().empty());
  EXPECT_GT(d.words().size(), 0u);

  options.buildListing = true;  // the same words listed: the bad digits are found
  EXPECT_THROW(d.LoadHexLines(hex, options), InputError);
  EXPECT_TRUE(d.listing().empty());
}

// What the window does with the lists: takes them all away as a new load
// starts, or keeps only the HEX lines of a load that failed.
TEST(Listing, ListsAreHandedOverOrDroppedWithAllThatGoesWithThem) {
  const TextLines hex{":020000040000FA", ":06000000410E816EFED7E7", ":00000001FF"};
  Disassembler d;
  d.LoadHexLines(hex);
  ASSERT_FALSE(d.callList().empty());
  const Lines listing = d.listing().ToStrings();
  const std::size_t words = d.words().size();

  Disassembler::FileLists taken = d.TakeLists();
  EXPECT_EQ(taken.listing, listing);
  EXPECT_EQ(taken.hexLines, hex);
  EXPECT_EQ(taken.words.size(), words);
  EXPECT_TRUE(d.listing().empty() && d.hexLines().empty() && d.words().size() == 0);
  EXPECT_TRUE(d.lineTable().empty() && d.callList().empty());

  d.LoadHexLines(hex);
  d.DropDecoded();
  EXPECT_EQ(d.hexLines(), hex);
  EXPECT_TRUE(d.listing().empty() && d.words().size() == 0);
  EXPECT_TRUE(d.lineTable().empty() && d.callList().empty());
}

TEST(Listing, HeaderNamesTheSelectedDevice) {
  Disassembler d;
  d.SelectDeviceFromLines("18F452", {});
  d.BuildListing();
  Lines expected = kCommonHeader;
  for (const char* l : {"; The selected device is 18F452.",
                        "; The names of the SFRs and SFR-bits are taken from the .inc file.",
                        "; Same for the configuration.", ";", ";"})
    expected.emplace_back(l);
  EXPECT_EQ(d.listing(), expected);
}

TEST(Listing, RebuildingStartsAfresh) {
  Disassembler d;
  SetWords(d, {"_lbl_002048\t; 0800", "D7FF"});
  d.BuildListing();
  const Lines first = d.listing().ToStrings();
  d.BuildListing();  // same PC start, same call list: nothing carried over
  EXPECT_EQ(d.listing(), first);
  EXPECT_EQ(d.listing()[kNoDeviceHeaderLines], ";");  // the warning block starts from 0 again
}

TEST(Listing, Sections) {
  RunCases({
      {"empty word list", {}, {";"}},
      {"code marker adds no heading",
       {">>04 00000000", "_lbl_000000\t; 0000", "0000", ">>01 EOF Record"},
       {"\tNOP", ";"}},
      {"configuration without a device: address and plain dump lines",
       {">>04 00300000", "_lbl_000001\t; 0001", "0C22", "0E..", ">>01 EOF Record"},
       {"", "Configuration Bits", "@ 00300001", "0C22 : 00001100 00100010", "0E.. : 00001110 ",
        ";"}},
      {"EEPROM: data view, odd-address byte first, printable range 32..126",
       {">>04 00F00000", "_lbl_000000\t; 0000", "4142", "7F20", "1F7E", "01..", ">>01 EOF Record"},
       {"", "EEProm Data", "@ 00F00000",
        "4142 : 01000001 01000010 ;  65  ; $41 ; 'A' ;  66  ; $42 ; 'B'",
        "7F20 : 01111111 00100000 ; 127  ; $7F ;     ;  32  ; $20 ; ' '",
        "1F7E : 00011111 01111110 ;  31  ; $1F ;     ; 126  ; $7E ; '~'",
        "01.. : 00000001  ;   1  ; $01 ;    ", ";"}},
      {"lower-case EEPROM marker is another data area; digits kept as written",
       {">>04 00f00000", "_lbl_000016\t; 0010", "ab0c", ">>01 EOF Record"},
       {"", "Data in Program Memory", "@ 00f00010",
        "ab0c : 10101011 00001100 ; 171  ; $ab ;     ;  12  ; $0c ;    ", ";"}},
      {"code above 64 KB is shown as data",
       {">>04 00010000", "_lbl_000000\t; 0000", "0000", "D7FF", ">>01 EOF Record"},
       {"", "Data in Program Memory", "@ 00010000",
        "0000 : 00000000 00000000 ;   0  ; $00 ;     ;   0  ; $00 ;    ",
        "D7FF : 11010111 11111111 ; 215  ; $D7 ;     ; 255  ; $FF ;    ", ";"}},
      {"any marker ends a section; the words after it are code at the old PC",
       {">>04 00F00000", "_lbl_000100\t; 0064", "4142", ">>02 Extended Segment Address Record",
        "0000", "D7FE"},
       {"", "EEProm Data", "@ 00F00064",
        "4142 : 01000001 01000010 ;  65  ; $41 ; 'A' ;  66  ; $42 ; 'B'",
        "\tNOP",
        "\tBRA     L_000000_BRA     \t; $0000",  // PC 2 - 2: a label item in a section sets no PC
        ";"}},
      {"a section marker right after a section opens the next one",
       {">>04 00300000", "_lbl_000000\t; 0000", "FFFF", ">>04 00F00000", "_lbl_000002\t; 0002",
        "3132"},
       {"", "Configuration Bits", "@ 00300000", "FFFF : 11111111 11111111", "", "EEProm Data",
        "@ 00F00002", "3132 : 00110001 00110010 ;  49  ; $31 ; '1' ;  50  ; $32 ; '2'", ";"}},
      {"a section marker as the last item", {"0000", ">>04 00F00000"},
       {"\tNOP", "", "EEProm Data", ";"}},
      {"a word list ending inside a section", {">>04 00F00000", "_lbl_000000\t; 0000", "4142"},
       {"", "EEProm Data", "@ 00F00000",
        "4142 : 01000001 01000010 ;  65  ; $41 ; 'A' ;  66  ; $42 ; 'B'", ";"}},
      {"'@' items are passed over inside and outside sections",
       {"@x", "0000", ">>04 00F00000", "@y", "_lbl_000000\t; 0000", "@z", "4142", ">>01 EOF Record",
        "@w"},
       {"\tNOP", "", "EEProm Data", "@ 00F00000",
        "4142 : 01000001 01000010 ;  65  ; $41 ; 'A' ;  66  ; $42 ; 'B'", ";"}},
  });
}

TEST(Listing, ConfigurationWithADeviceShowsNoDumps) {
  // With a device the configuration bytes are explained from the include
  // file; a device without configuration registers explains none, so only the
  // heading is left. Other sections keep their dumps.
  Disassembler d;
  d.SelectDeviceFromLines("18F452", {});  // an include file without configuration registers
  SetWords(d, {">>04 00300000", "_lbl_000001\t; 0001", "0C22", ">>04 00F00000",
               "_lbl_000000\t; 0000", "4142", ">>01 EOF Record"});
  d.BuildListing();
  ASSERT_GE(d.listing().size(), 17u);
  EXPECT_EQ(Lines(d.listing().begin() + 17, d.listing().end()),
            (Lines{"", "Configuration Bits", "", "EEProm Data", "@ 00F00000",
                   "4142 : 01000001 01000010 ;  65  ; $41 ; 'A' ;  66  ; $42 ; 'B'", ";"}));
}

TEST(Listing, LoadAddressWarnings) {
  RunCases({
      {"first record above 16 bytes: warned from 0",
       {"_lbl_002048\t; 0800", "0000"},
       Concat({Warning("0($0000) to 2048($0800)"), {"\tNOP", ";"}})},
      {"16 bytes forward is silent, 17 warns",
       {"_lbl_000000\t; 0000", "0000", "_lbl_000018\t; 0012", "0000", "_lbl_000037\t; 0025",
        "0000"},
       Concat({{"\tNOP", "\tNOP"}, Warning("20($0014) to 37($0025)"), {"\tNOP", ";"}})},
      {"a move backward, however far, is silent",
       {"_lbl_000000\t; 0000", "0000", "_lbl_000016\t; 0010", "0000", "_lbl_000000\t; 0000",
        "0000"},
       {"\tNOP", "\tNOP", "\tNOP", ";"}},
      {"records that follow each other without a gap",
       {"_lbl_000000\t; 0000", "0000", "0000", "_lbl_000004\t; 0004", "0000"},
       {"\tNOP", "\tNOP", "\tNOP", ";"}},
      {"highest record address", {"_lbl_065535\t; FFFF", "0000"},
       Concat({Warning("0($0000) to 65535($FFFF)"), {"\tNOP", ";"}})},
      {"label items inside a section take no part",
       {">>04 00F00000", "_lbl_004096\t; 1000", ">>04 00000000", "_lbl_000010\t; 000A", "0000"},
       {"", "EEProm Data", "@ 00F01000", "\tNOP", ";"}},
  });
}

TEST(Listing, LabelsPlacedByTheWalk) {
  RunCases({
      {"a branch to the next instruction: label between the two",
       {"_lbl_000000\t; 0000", "D000", "0000"},
       {"\tBRA     L_000002_BRA     \t; $0002", "L_000002_BRA     ; $0002", "\tNOP", ";"}},
      {"a target at address 0 is labelled at the record's start",
       {"_lbl_000000\t; 0000", "D7FF"},
       {"L_000000_BRA     ; $0000", "\tBRA     L_000000_BRA     \t; $0000", ";"}},
      {"a GOTO to a record after a gap: label below the warning block",
       {"_lbl_000000\t; 0000", "EF80", "F000", "_lbl_000256\t; 0100", "0000"},
       Concat({{"\tGOTO\tL_000256_GOTO\t; $0100"}, Warning("4($0004) to 256($0100)"),
               {"L_000256_GOTO\t; $0100", "\tNOP", ";"}})},
      {"a two-word instruction across two records; its second word gets no label",
       {"_lbl_000000\t; 0000", "D001", "EF00", "_lbl_000004\t; 0004", "F000", "0000"},
       {"L_000000_GOTO\t; $0000", "\tBRA     L_000004_BRA     \t; $0004",
        "\tGOTO\tL_000000_GOTO\t; $0000", "\tNOP", ";"}},
      {"a target outside the decoded code gets no label",
       {"_lbl_000000\t; 0000", "D3FF"},
       {"\tBRA     L_002048_BRA     \t; $0800", ";"}},
      {"several branches to one address: one label, with the text of the entry that sorts first",
       {"_lbl_000000\t; 0000", "D802", "D001", "E301", "E000", "0000"},
       {"\tRCALL   L_000006_RCALL   \t; $0006", "\tBRA     L_000006_BRA     \t; $0006",
        "\tBNC     L_000008_BNC     ; $0008", "L_000006_BRA     ; $0006",
        "\tBZ      L_000008_BZ      ; $0008", "L_000008_BNC     ; $0008", "\tNOP", ";"}},
      {"addresses running backward: a target before the last label is not found",
       {"_lbl_000016\t; 0010", "D000", "0000", "_lbl_000000\t; 0000", "D000", "0000"},
       {"\tBRA     L_000018_BRA     \t; $0012", "\tNOP", "\tBRA     L_000002_BRA     \t; $0002",
        "L_000002_BRA     ; $0002", "\tNOP", ";"}},
      {"no branches: no labels and no markers",
       {"_lbl_000000\t; 0000", "0000", "0002", "_lbl_000008\t; 0008", "0000"},
       {"\tNOP", "\tNOP", ";"}},
  });
}

TEST(Listing, SecondWordMissingLeavesTheWalkOnTrack) {
  RunCases({
      {"nothing consumed; the next instruction sits 2 bytes on",
       {"_lbl_000000\t; 0000", "D001", "EF12", ">>01 EOF Record",
        ">>05 Start Linear Address Record", "0000"},
       {"\tBRA     L_000004_BRA     \t; $0004", "\t; EF12 GOTO: second word missing",
        "L_000004_BRA     ; $0004", "\tNOP", ";"}},
      {"a section marker right after the first word still opens its section",
       {"_lbl_000000\t; 0000", "EF12", ">>04 00F00000", "_lbl_000000\t; 0000", "4142"},
       {"\t; EF12 GOTO: second word missing", "", "EEProm Data", "@ 00F00000",
        "4142 : 01000001 01000010 ;  65  ; $41 ; 'A' ;  66  ; $42 ; 'B'", ";"}},
      {"the last item of the list", {"_lbl_000000\t; 0000", "EC12"},
       {"\t; EC12 CALL: second word missing", ";"}},
  });
}

TEST(Listing, BadDigitsBecomeAnErrorOnTheirHexLine) {
  struct ErrCase {
    const char* name;
    Lines items;  // item i comes from HEX line i + 1
    std::size_t line;
    std::string message;
  };
  const ErrCase cases[] = {
      {"branch displacement", {"_lbl_000000\t; 0000", "0000", "E0G1"}, 3,
       "'G1' is not a hexadecimal number"},
      {"EEPROM byte", {">>04 00F00000", "_lbl_000000\t; 0000", "4142", "G141"}, 4,
       "'G1' is not a hexadecimal number"},
      {"label address", {"0000", "_lbl_00x000\t; 0000", "0000"}, 2,
       "'00x000' is not a decimal number"},
  };
  for (const auto& c : cases) {
    Disassembler d;
    SetWords(d, c.items);
    try {
      d.BuildListing();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const InputError& e) {
      EXPECT_EQ(e.line(), c.line) << c.name;
      EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
    EXPECT_TRUE(d.listing().empty()) << c.name << ": a half listing was left";
  }
}

TEST(Listing, BadDigitsInAHexFileNameItsLine) {
  Disassembler d;
  try {
    d.LoadHexLines({":020000040000FA", ":040000000000G1E0C9", ":00000001FF"});
    FAIL() << "no error";
  } catch (const InputError& e) {
    EXPECT_EQ(e.line(), 2u);
    EXPECT_EQ(std::string(e.what()), "'G1' is not a hexadecimal number");
  }
  EXPECT_TRUE(d.listing().empty());
  EXPECT_EQ(d.words().size(), 5u);  // the word list stays for the user to look at
}

TEST(LabelPass, SearchesForwardFromTheLastLabel) {
  struct LabelCase {
    const char* name;
    Lines listing;
    std::vector<CallEntry> entries;
    Lines result;
  };
  const std::string longText(120, 'A');
  const LabelCase cases[] = {
      {"first marker at or after the search start; the start then moves there",
       {"x", "PC:2", "PC:4", "_addr_4", "PC:6", "PC:4"},
       {{6, "C"}, {4, "B"}, {2, "A"}},
       {"x", "L_000002_A", "L_000004_B", "_addr_4", "L_000006_C", "PC:4"}},
      {"an '_addr_' line is a label place too", {"_addr_8", "PC:10"},
       {{8, "GOTO\t; $0008"}}, {"L_000008_GOTO\t; $0008", "PC:10"}},
      {"only the first entry of a target places a label", {"PC:2"},
       {{2, "RCALL   ; $0002"}, {2, "BRA     ; $0002"}}, {"L_000002_BRA     ; $0002"}},
      {"a target never found leaves the search start", {"PC:2", "PC:6"},
       {{6, "B"}, {4, "X"}, {2, "A"}}, {"L_000002_A", "L_000006_B"}},
      {"a target before the last label placed is not found", {"PC:4", "PC:2"},
       {{2, "A"}, {4, "B"}}, {"PC:4", "L_000002_A"}},
      {"a target below 0 places nothing", {"PC:2", "PC:0"}, {{-2, "B"}}, {"PC:2", "PC:0"}},
      {"a target of more than six digits is found by its last six", {"PC:2", "PC:0"},
       {{1000002, "B"}}, {"L_000002_B", "PC:0"}},
      {"the label text keeps at most 99 characters", {"PC:2"},
       {{2, longText}}, {"L_000002_" + longText.substr(0, 99)}},
  };
  for (const auto& c : cases) {
    TextLines listing(c.listing);
    std::vector<CallEntry> calls = c.entries;
    tolvane::SortCallList(calls);
    tolvane::PlaceLabelsInListing(calls, listing);
    EXPECT_EQ(listing, c.result) << c.name;
  }
}

TEST(Finishing, RemovesOnlyMarkerLinesAndCloses) {
  TextLines listing(Lines{"PC:2", "\tNOP", "_addr_0", "L_000002_BRA     ; $0002", "PC", "_addr",
                          "pc:2", "PC:", "\tRETURN, 0\r\n", "_addr_65535"});
  tolvane::FinishListingLines(listing);
  EXPECT_EQ(listing, (Lines{"\tNOP", "L_000002_BRA     ; $0002", "PC", "_addr", "pc:2",
                            "\tRETURN, 0\r\n", ";"}));
}

TEST(Listing, ManyUnfoundTargetsStayFast) {
  // 100,000 GOTOs to distinct even addresses, in code that starts at an odd
  // address, so that no target is ever found: a label pass that scans the
  // listing for every target, or a marker removal that deletes line by line,
  // would take many minutes here.
  const int kGotos = 100000;
  tolvane::WordList words;
  words.Add("_lbl_065535\t; FFFF", 1);
  char first[8], second[8];
  for (int k = 1; k <= kGotos; ++k) {
    std::snprintf(first, sizeof first, "EF%02X", k & 0xFF);
    std::snprintf(second, sizeof second, "F%03X", k >> 8);
    words.Add(first, 2);
    words.Add(second, 2);
  }
  Disassembler d;
  d.UseWordList(std::move(words));
  const auto start = std::chrono::steady_clock::now();
  d.BuildListing();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(d.listing().size(), kNoDeviceHeaderLines + 10 + kGotos + 1);
  EXPECT_EQ(d.listing()[kNoDeviceHeaderLines + 10], "\tGOTO\tL_000002_GOTO\t; $0002");
  EXPECT_EQ(d.listing()[d.listing().size() - 2], "\tGOTO\tL_200000_GOTO\t; $30D40");
  for (const auto& line : d.listing()) ASSERT_NE(line.substr(0, 2), "L_") << line;
  EXPECT_LT(seconds, 30.0);
}
