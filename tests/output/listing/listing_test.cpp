#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "session/outputs.h"
#include "session/session.h"
#include "support/test_support.h"
#include "text/errors.h"

using tolvane::CallEntry;
using tolvane::InputError;
using tolvane::Session;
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

// Loads the HEX lines the items stand for (see HexFromItems).
void SetWords(Session& d, const Lines& items) { d.LoadHexLines(TextLines(tolvane::test::HexFromItems(items))); }

// The finished listing of items without a device, below the header.
Lines Body(const Lines& items) {
  Session d;
  SetWords(d, items);
  const Lines header = NoDeviceHeader();
  EXPECT_GE(d.listing().size(), header.size());
  const auto headerLines = static_cast<std::ptrdiff_t>(header.size());
  EXPECT_EQ(Lines(d.listing().begin(), d.listing().begin() + headerLines), header);
  return Lines(d.listing().begin() + headerLines, d.listing().end());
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
  Session d;
  d.LoadHexLines({":020000040000FA", ":06000000410E816EFED7E7", ":00000001FF"});
  Lines expected = NoDeviceHeader();
  for (const char* l : {"\tMOVLW   b'01000001'\t; 65 ; $41 ; 'A'", "L_000002_BRA     ; $0002", "\tMOVWF   PORTB, 0",
                        "\tBRA     L_000002_BRA     \t; $0002", ";"})
    expected.emplace_back(l);
  EXPECT_EQ(d.listing(), expected);
}

// The command line's load: the HEX lines go once read; the item texts and
// the listing are made only when asked for.
TEST(Listing, LoadOptionsDropHexLinesAndMakeOnlyWhatIsAskedFor) {
  const TextLines hex{":020000040000FA", ":06000000410E816EFED7E7", ":00000001FF"};
  Session d;
  Session::LoadOptions options;
  options.keepHexLines = false;
  options.makeWordList = false;
  d.LoadHexLines(hex, options);
  EXPECT_TRUE(d.hexLines().empty());
  EXPECT_EQ(d.words().size(), 0u);
  EXPECT_EQ(d.items().size(), 6u);  // a marker, a record, three words, the end
  EXPECT_FALSE(d.listing().empty());

  options.makeWordList = true;
  options.buildListing = false;
  d.LoadHexLines(hex, options);
  EXPECT_EQ(d.words().items,
            (TextLines{">>04 00000000", "_lbl_000000\t; 0000", "0E41", "6E81", "D7FE", ">>01 EOF Record"}));
  EXPECT_EQ(d.words().lines, (std::vector<std::uint32_t>{1, 2, 2, 2, 2, 3}));
  EXPECT_TRUE(d.listing().empty());
}

// What the window does with the lists: takes them all away as a new load
// starts, or keeps only the HEX lines of a load that failed.
TEST(Listing, ListsAreHandedOverOrDroppedWithAllThatGoesWithThem) {
  const TextLines hex{":020000040000FA", ":06000000410E816EFED7E7", ":00000001FF"};
  Session d;
  d.LoadHexLines(hex);
  ASSERT_FALSE(d.callList().empty());
  const Lines listing = d.listing().ToStrings();
  const std::size_t words = d.words().size();

  Session::FileLists taken = d.TakeLists();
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
  Session d;
  d.SelectDeviceFromLines("18F452", {});
  d.BuildListing();
  Lines expected = kCommonHeader;
  for (const char* l :
       {"; The selected device is 18F452.", "; The names of the SFRs and SFR-bits are taken from the .inc file.",
        "; Same for the configuration.", ";", ";"})
    expected.emplace_back(l);
  EXPECT_EQ(d.listing(), expected);
}

TEST(Listing, RebuildingStartsAfresh) {
  Session d;
  SetWords(d, {"_lbl_002048\t; 0800", "D7FF"});
  const Lines first = d.listing().ToStrings();
  d.BuildListing();  // same PC start, same call list: nothing carried over
  EXPECT_EQ(d.listing(), first);
  EXPECT_EQ(d.listing()[kNoDeviceHeaderLines], ";");  // the warning block starts from 0 again
}

TEST(Listing, Sections) {
  RunCases({
      {"code marker adds no heading",
       {">>04 00000000", "_lbl_000000\t; 0000", "0000", ">>01 EOF Record"},
       {"\tNOP", ";"}},
      {"configuration without a device: address and plain dump lines, words paired by address",
       {">>04 00300000", "_lbl_000001\t; 0001", "0C22", "0E..", ">>01 EOF Record"},
       {"", "Configuration Bits", "@ 00300001", "..22 :  00100010", "0E0C : 00001110 00001100", ";"}},
      {"EEPROM: data view, odd-address byte first, printable range 32..126",
       {">>04 00F00000", "_lbl_000000\t; 0000", "4142", "7F20", "1F7E", "01..", ">>01 EOF Record"},
       {"", "EEProm Data", "@ 00F00000", "4142 : 01000001 01000010 ;  65  ; $41 ; 'A' ;  66  ; $42 ; 'B'",
        "7F20 : 01111111 00100000 ; 127  ; $7F ;     ;  32  ; $20 ; ' '",
        "1F7E : 00011111 01111110 ;  31  ; $1F ;     ; 126  ; $7E ; '~'", "01.. : 00000001  ;   1  ; $01 ;    ", ";"}},
      {"code above 64 KB is code, at its full address",
       {">>04 00010000", "_lbl_000000\t; 0000", "0000", "D7FF", ">>01 EOF Record"},
       Concat({Warning("0($0000) to 65536($10000)"),
               {"\tNOP", "L_065538_BRA     ; $10002", "\tBRA     L_065538_BRA     \t; $10002", ";"}})},
      {"sections are chosen by address: a start address record does not end one",
       {">>04 00F00000", "_lbl_000100\t; 0064", "4142", ">>05 Start Linear Address Record", "_lbl_000104\t; 0068",
        "4344"},
       {"", "EEProm Data", "@ 00F00064", "4142 : 01000001 01000010 ;  65  ; $41 ; 'A' ;  66  ; $42 ; 'B'", "@ 00F00068",
        "4344 : 01000011 01000100 ;  67  ; $43 ; 'C' ;  68  ; $44 ; 'D'", ";"}},
      {"a section marker right after a section opens the next one",
       {">>04 00300000", "_lbl_000000\t; 0000", "FFFF", ">>04 00F00000", "_lbl_000002\t; 0002", "3132"},
       {"", "Configuration Bits", "@ 00300000", "FFFF : 11111111 11111111", "", "EEProm Data", "@ 00F00002",
        "3132 : 00110001 00110010 ;  49  ; $31 ; '1' ;  50  ; $32 ; '2'", ";"}},
      {"a section marker as the last item", {"0000", ">>04 00F00000"}, {"\tNOP", "", "EEProm Data", ";"}},
      {"a word list ending inside a section",
       {">>04 00F00000", "_lbl_000000\t; 0000", "4142"},
       {"", "EEProm Data", "@ 00F00000", "4142 : 01000001 01000010 ;  65  ; $41 ; 'A' ;  66  ; $42 ; 'B'", ";"}},
  });
}

TEST(Listing, LowerCaseDigitsListAsUpperCaseOnes) {
  Session d;
  d.LoadHexLines({":0200000400f00a", ":02001000ab0c37", ":00000001ff"});
  const Lines body(d.listing().begin() + static_cast<std::ptrdiff_t>(kNoDeviceHeaderLines), d.listing().end());
  EXPECT_EQ(body, (Lines{"", "EEProm Data", "@ 00F00010",
                         "0CAB : 00001100 10101011 ;  12  ; $0C ;     ; 171  ; $AB ;    ", ";"}));
}

TEST(Listing, ConfigurationWithADeviceShowsNoDumps) {
  // With a device the configuration bytes are explained from the include
  // file; a device without configuration registers explains none, so only the
  // heading is left. Other sections keep their dumps.
  Session d;
  d.SelectDeviceFromLines("18F452", {});  // an include file without configuration registers
  SetWords(d, {">>04 00300000", "_lbl_000001\t; 0001", "0C22", ">>04 00F00000", "_lbl_000000\t; 0000", "4142",
               ">>01 EOF Record"});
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
      {"16 bytes forward is silent, more warns",
       {"_lbl_000000\t; 0000", "0000", "_lbl_000018\t; 0012", "0000", "_lbl_000038\t; 0026", "0000"},
       Concat({{"\tNOP", "\tNOP"}, Warning("20($0014) to 38($0026)"), {"\tNOP", ";"}})},
      {"a record on an odd address starts with its word's high byte",
       {"_lbl_000000\t; 0000", "0000", "_lbl_000037\t; 0025", "1200"},
       Concat({{"\tNOP"},
               Warning("2($0002) to 36($0024)"),
               {"\tDB      0x00\t; a lone byte, not an instruction", "\tIORWF   .., F, 0", ";"}})},
      {"a move backward, however far, is silent",
       {"_lbl_000000\t; 0000", "0000", "_lbl_000016\t; 0010", "0000", "_lbl_000000\t; 0000", "0000"},
       {"\tNOP", "\tNOP", "\tNOP", ";"}},
      {"records that follow each other without a gap",
       {"_lbl_000000\t; 0000", "0000", "0000", "_lbl_000004\t; 0004", "0000"},
       {"\tNOP", "\tNOP", "\tNOP", ";"}},
      {"highest record address",
       {"_lbl_065534\t; FFFE", "0000"},
       Concat({Warning("0($0000) to 65534($FFFE)"), {"\tNOP", ";"}})},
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
       Concat({{"\tGOTO\tL_000256_GOTO\t; $0100"},
               Warning("4($0004) to 256($0100)"),
               {"L_000256_GOTO\t; $0100", "\tNOP", ";"}})},
      {"a two-word instruction across two records; its second word gets no label",
       {"_lbl_000000\t; 0000", "D001", "EF00", "_lbl_000004\t; 0004", "F000", "0000"},
       {"L_000000_GOTO\t; $0000", "\tBRA     L_000004_BRA     \t; $0004", "\tGOTO\tL_000000_GOTO\t; $0000", "\tNOP",
        ";"}},
      {"a target outside the decoded code gets no label",
       {"_lbl_000000\t; 0000", "D3FF"},
       {"\tBRA     L_002048_BRA     \t; $0800", ";"}},
      {"several branches to one address: one label, with the text of the entry that sorts first",
       {"_lbl_000000\t; 0000", "D802", "D001", "E301", "E000", "0000"},
       {"\tRCALL   L_000006_BRA     \t; $0006", "\tBRA     L_000006_BRA     \t; $0006",
        "\tBNC     L_000008_BNC     ; $0008", "L_000006_BRA     ; $0006", "\tBZ      L_000008_BNC     ; $0008",
        "L_000008_BNC     ; $0008", "\tNOP", ";"}},
      {"addresses running backward: a target before the last label is not found",
       {"_lbl_000016\t; 0010", "D000", "0000", "_lbl_000000\t; 0000", "D000", "0000"},
       {"\tBRA     L_000018_BRA     \t; $0012", "\tNOP", "\tBRA     L_000002_BRA     \t; $0002",
        "L_000002_BRA     ; $0002", "\tNOP", ";"}},
      {"no branches: no labels",
       {"_lbl_000000\t; 0000", "0000", "0003", "_lbl_000008\t; 0008", "0000"},
       {"\tNOP", "\tSLEEP", "\tNOP", ";"}},
  });
}

TEST(Listing, SecondWordMissingLeavesTheWalkOnTrack) {
  RunCases({
      {"nothing consumed; the next instruction is listed as it comes",
       {"_lbl_000000\t; 0000", "D001", "EF12", ">>05 Start Linear Address Record", "_lbl_000008\t; 0008", "0000"},
       {"\tBRA     L_000004_BRA     \t; $0004", "\t; EF12 GOTO: second word missing", "L_000004_BRA     ; $0004",
        "\tNOP", ";"}},
      {"a section marker right after the first word still opens its section",
       {"_lbl_000000\t; 0000", "EF12", ">>04 00F00000", "_lbl_000000\t; 0000", "4142"},
       {"\t; EF12 GOTO: second word missing", "", "EEProm Data", "@ 00F00000",
        "4142 : 01000001 01000010 ;  65  ; $41 ; 'A' ;  66  ; $42 ; 'B'", ";"}},
      {"the last item of the list", {"_lbl_000000\t; 0000", "EC12"}, {"\t; EC12 CALL: second word missing", ";"}},
  });
}

TEST(Listing, BadDigitsInAHexFileNameItsLine) {
  Session d;
  try {
    d.LoadHexLines({":020000040000FA", ":040000000000G1E0C9", ":00000001FF"});
    FAIL() << "no error";
  } catch (const InputError& e) {
    EXPECT_EQ(e.line(), 2u);
    EXPECT_EQ(std::string(e.what()), "'G1' is not a hexadecimal number");
  }
  EXPECT_TRUE(d.listing().empty());
  EXPECT_EQ(d.words().size(), 0u);
  EXPECT_EQ(d.hexLines().size(), 3u);  // the lines stay for the user to look at
}

TEST(LabelPass, SearchesForwardFromTheLastLabel) {
  using tolvane::Opcode;
  struct LabelCase {
    const char* name;
    std::vector<std::int32_t> places;  // the address each place carries
    std::vector<CallEntry> entries;
    // For each place, the target and opcode of the label placed there, or -1.
    std::vector<std::pair<std::int64_t, Opcode>> result;
  };
  const auto none = std::pair<std::int64_t, Opcode>{-1, Opcode::kInvalid};
  const LabelCase cases[] = {
      {"first place at or after the search start; the start then moves there",
       {-1, 2, 4, 4, 6, 4},
       {{6, Opcode::kBz}, {4, Opcode::kBc}, {2, Opcode::kBra}},
       {none, {2, Opcode::kBra}, {4, Opcode::kBc}, none, {6, Opcode::kBz}, none}},
      {"only the first entry of a target, in text order, places a label",
       {2},
       {{2, Opcode::kRcall}, {2, Opcode::kBra}, {2, Opcode::kGoto}},
       {{2, Opcode::kBra}}},
      {"a target never found leaves the search start",
       {2, 6},
       {{6, Opcode::kBz}, {4, Opcode::kBc}, {2, Opcode::kBra}},
       {{2, Opcode::kBra}, {6, Opcode::kBz}}},
      {"a target before the last label placed is not found",
       {4, 2},
       {{2, Opcode::kBra}, {4, Opcode::kBc}},
       {none, {2, Opcode::kBra}}},
      {"a target below 0 places nothing", {2, 0}, {{-2, Opcode::kBra}}, {none, none}},
      {"targets are full addresses", {2, 1000002}, {{1000002, Opcode::kGoto}}, {none, {1000002, Opcode::kGoto}}},
  };
  // The target and opcode of the label at each place, from labels placed by
  // place or by address (at the first place that carries it).
  const auto placedAt = [](const std::vector<CallEntry>& calls, const std::vector<std::int32_t>& places,
                           const tolvane::LabelPlacement& placement) {
    std::vector<std::pair<std::int64_t, Opcode>> got(places.size(), {-1, Opcode::kInvalid});
    for (const auto& label : placement.labels) {
      std::size_t at = label.at;
      if (placement.byAddress)
        at = static_cast<std::size_t>(std::find(places.begin(), places.end(), label.at) - places.begin());
      got.at(at) = {calls[label.entry].target, calls[label.entry].opcode};
    }
    return got;
  };
  for (const auto& c : cases) {
    std::vector<CallEntry> calls = c.entries;
    tolvane::SortCallList(calls);
    EXPECT_EQ(placedAt(calls, c.places, tolvane::PlaceLabels(calls, c.places)), c.result) << c.name;
  }

  // Random places, in address order (as records of code in order give them)
  // and out of it, against the rule followed word for word.
  std::mt19937 random(20270103);
  for (int round = 0; round < 2000; ++round) {
    const bool ordered = round % 2 == 0;
    std::vector<std::int32_t> places(random() % 40);
    std::int32_t address = 0;
    for (auto& p : places)
      p = ordered ? (address += 2 * static_cast<std::int32_t>(random() % 3))
                  : 2 * static_cast<std::int32_t>(random() % 30) - 2;
    std::vector<CallEntry> calls(random() % 12);
    for (auto& e : calls)
      e = {2 * static_cast<std::int64_t>(random() % 32) - 4, random() % 2 ? Opcode::kBra : Opcode::kCall};
    tolvane::SortCallList(calls);
    std::vector<std::pair<std::int64_t, Opcode>> want(places.size(), {-1, Opcode::kInvalid});
    std::size_t searchStart = 0;
    for (std::size_t e = 0; e < calls.size(); ++e) {
      if (calls[e].target < 0 || (e > 0 && calls[e].target == calls[e - 1].target)) continue;
      for (std::size_t i = searchStart; i < places.size(); ++i)
        if (places[i] == calls[e].target) {
          want[i] = {calls[e].target, calls[e].opcode};
          searchStart = i;
          break;
        }
    }
    ASSERT_EQ(placedAt(calls, places, tolvane::PlaceLabels(calls, places)), want) << "round " << round;
  }
}

TEST(LabelPass, LabelLinesCarryDigitsAndTheEntryText) {
  using tolvane::Opcode;
  EXPECT_EQ(tolvane::LabelLine({2, Opcode::kBra}), "L_000002_BRA     ; $0002");
  EXPECT_EQ(tolvane::LabelLine({6, Opcode::kGoto}), "L_000006_GOTO\t; $0006");
  EXPECT_EQ(tolvane::LabelLine({0x64, Opcode::kCall}), "L_000100_CALL    \t; $0064");
  // Seven digits where six do not hold the address.
  EXPECT_EQ(tolvane::LabelLine({0x1FFFFE, Opcode::kRcall}), "L_2097150_RCALL   ; $1FFFFE");
}

TEST(Listing, ManyUnfoundTargetsStayLinear) {
  // 100,000 GOTOs to distinct addresses below the code, so that no target is
  // ever found: a label pass that scanned the listing for every target would
  // take many minutes here (and run into the test's time limit).
  const int kGotos = 100000;
  const std::uint32_t base = 0x40000;  // above every target
  std::vector<std::string> lines;
  std::vector<int> bytes;
  std::uint32_t at = base, upper = ~0u;
  for (int k = 1; k <= kGotos; ++k) {
    for (const int b : {k & 0xFF, 0xEF, (k >> 8) & 0xFF, 0xF0 | ((k >> 16) & 0x0F)}) bytes.push_back(b);
    if (bytes.size() == 16 || k == kGotos) {
      if (at >> 16 != upper) {
        upper = at >> 16;
        lines.push_back(tolvane::test::HexRecord(4, 0, {static_cast<int>(upper >> 8), static_cast<int>(upper & 0xFF)}));
      }
      lines.push_back(tolvane::test::HexRecord(0, static_cast<int>(at & 0xFFFF), bytes));
      at += static_cast<std::uint32_t>(bytes.size());
      bytes.clear();
    }
  }
  Session d;
  d.LoadHexLines(TextLines(lines));
  const Lines warning = Warning("0($0000) to 262144($40000)");
  ASSERT_EQ(d.listing().size(), kNoDeviceHeaderLines + warning.size() + kGotos + 1);
  EXPECT_EQ(d.listing()[kNoDeviceHeaderLines + warning.size()], "\tGOTO\tL_000002_GOTO\t; $0002");
  EXPECT_EQ(d.listing()[d.listing().size() - 2], "\tGOTO\tL_200000_GOTO\t; $30D40");
  EXPECT_EQ(d.summary().labels, 0u);
}

// Written out a block at a time, the listing is the one BuildListing makes,
// with the same counts, however its blocks fall: pseudo-random words (labels,
// two-word instructions across record ends, words of no instruction), records
// of odd lengths, a load-address gap and an EEPROM section.
TEST(Listing, WrittenInBlocksIsTheBuiltListing) {
  std::vector<std::uint8_t> code;
  std::uint32_t state = 12345;
  for (int i = 0; i < 2 * 20000; ++i) {
    state = state * 1103515245u + 12345u;
    code.push_back(static_cast<std::uint8_t>(state >> 16));
  }
  std::vector<std::string> lines;
  std::int64_t upper = -1;
  tolvane::test::AppendDataRecords(lines, 0, code, {16, 16, 7, 16, 9, 2, 16}, upper);
  tolvane::test::AppendDataRecords(lines, 0x10100, {0x12, 0xEF, 0x00, 0xF0}, {4}, upper);
  tolvane::test::AppendDataRecords(lines, 0xF00000, std::vector<std::uint8_t>(300, 0x41), {16}, upper);
  lines.push_back(":00000001FF");

  Session built;
  built.LoadHexLines(TextLines(lines));
  Session written;
  Session::LoadOptions imageOnly;
  imageOnly.buildListing = false;
  written.LoadHexLines(TextLines(lines), imageOnly);
  TextLines joined;
  std::size_t blocks = 0;
  const tolvane::ListingResult result = WriteListing(written, [&](const TextLines& block) {
    ++blocks;
    for (const std::string_view line : block) joined.push_back(line);
  });

  ASSERT_GT(built.summary().labels, 0u);
  ASSERT_GT(built.summary().warnings, 0u);
  EXPECT_GT(blocks, 4u);
  EXPECT_EQ(joined, built.listing());
  EXPECT_EQ(result.summary, built.summary());
  EXPECT_EQ(result.calls, built.callList());
  EXPECT_TRUE(written.listing().empty() && written.lineTable().empty());
}
