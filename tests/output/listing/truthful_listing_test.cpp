// The listing tells the truth about the image: for each way it once did not,
// the smallest HEX file that shows it, run through tolvane-cli, with the
// lines the listing has now and the lines it printed before (which must not
// come back). Each row's comment says what the listing printed before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

using tolvane::test::HexRecord;
using tolvane::test::RunCli;
using tolvane::test::TempDir;
using Lines = std::vector<std::string>;

namespace {

// In `shown`: any number of lines may stand here.
constexpr char kAnyLines[] = "...";

struct Row {
  const char* what;
  Lines hex;             // the file's lines
  Lines args;            // after the file's name
  Lines shown;           // standard output holds these lines one after another (kAnyLines: a gap)
  Lines gone;            // the lines printed before, one after another: not in standard output
  std::string err = {};  // standard error, "{hex}" standing for the file's name
  int status = 0;
};

Lines OutputLines(const std::string& text) {
  Lines lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// Where `block` stands in `lines` one line after another from `from` on, or npos.
std::size_t Find(const Lines& lines, const Lines& block, std::size_t from) {
  for (std::size_t i = from; i + block.size() <= lines.size(); ++i)
    if (std::equal(block.begin(), block.end(), lines.begin() + static_cast<std::ptrdiff_t>(i))) return i;
  return std::string::npos;
}

// Whether the blocks of `shown` (split at kAnyLines) stand in `lines` in order.
bool Shows(const Lines& lines, const Lines& shown) {
  std::size_t from = 0;
  Lines block;
  for (std::size_t i = 0; i <= shown.size(); ++i) {
    if (i < shown.size() && shown[i] != kAnyLines) {
      block.push_back(shown[i]);
      continue;
    }
    const std::size_t at = Find(lines, block, from);
    if (at == std::string::npos) return false;
    from = at + block.size();
    block.clear();
  }
  return true;
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

const std::string kEof = ":00000001FF";
const std::string kMovlwA = "\tMOVLW   b'01000001'\t; 65 ; $41 ; 'A'";

}  // namespace

TEST(TruthfulListing, EachFaultOfTheListingBeforeIsGone) {
  const std::string headers = tolvane::test::GputilsHeaderDir().string();
  ASSERT_FALSE(headers.empty()) << tolvane::test::kNoGputils;
  const Lines p18f452 = {"--device", "18F452", "--inc-dir", headers};
  Lines cutShort;
  for (int k = 0; k < 7; ++k) {
    char line[32];
    std::snprintf(line, sizeof line, ":10%04X00410E816E00", k * 16);  // 16 bytes said, 4 held
    cutShort.push_back(line);
  }

  const std::vector<Row> rows = {
      // Access-bank names with a device: a = 0 and f at or above the access
      // bank's SFR half is named only by the device's own register at F00 + f;
      // below it is RAM and keeps its number.
      {"18F87K90: 0x20 is access RAM, not BAUDCON2 at 0xF20",
       {HexRecord(0, 0, {0x20, 0x6A}), kEof},
       {"--device", "18F87K90", "--inc-dir", headers},
       {"\tCLRF    20, 0", ";"},
       {"\tCLRF    BAUDCON2, 0"}},  // before: the name of the banked SFR at 0xF20
      {"18F452: RAM below 0x80 and a register it does not have keep their numbers; its own are named",
       {HexRecord(0, 0, {0x62, 0x6E, 0x66, 0x6E, 0x9B, 0x6E, 0x81, 0x6E}), kEof},
       p18f452,
       {"\tMOVWF   62, 0", "\tMOVWF   66, 0", "\tMOVWF   9B, 0", "\tMOVWF   PORTB, 0"},
       // before: the 18F4550's names, which p18f452.inc does not have
       {"\tMOVWF   SPPDATA, 0", "\tMOVWF   UFRM/L, 0", "\tMOVWF   OSCTUNE, 0"}},

      // No word disappears: a word that is no instruction gets a DW line, a
      // lone byte that is none a DB line.
      {"words of no instruction between two MOVLW",
       {HexRecord(0, 0, {0x41, 0x0E, 0x01, 0x00, 0x02, 0x00, 0xE0, 0x00, 0xF8, 0x00, 0x40,
                         0x01, 0xFF, 0x01, 0x00, 0xE8, 0xFF, 0xEB, 0x14, 0x00, 0x42, 0x0E}),
        kEof},
       {},
       {kMovlwA, "\tDW      0x0001\t; not an instruction", "\tDW      0x0002\t; not an instruction",
        "\tDW      0x00E0\t; not an instruction", "\tDW      0x00F8\t; not an instruction",
        "\tDW      0x0140\t; not an instruction", "\tDW      0x01FF\t; not an instruction",
        "\tDW      0xE800\t; not an instruction", "\tDW      0xEBFF\t; not an instruction",
        "\tDW      0x0014\t; not an instruction", "\tMOVLW   b'01000010'\t; 66 ; $42 ; 'B'"},
       // before: the nine words printed nothing
       {kMovlwA, "\tMOVLW   b'01000010'\t; 66 ; $42 ; 'B'"}},
      {"a lone high byte that is no instruction",
       {HexRecord(0, 0, {0x41, 0x0E}), HexRecord(0, 3, {0x00}), kEof},
       {},
       {kMovlwA, "\tDB      0x00\t; a lone byte, not an instruction", ";"},
       {kMovlwA, ";"}},  // before: nothing for the byte

      // Words are paired by address, not by record.
      {"two one-byte records make one word",
       {HexRecord(0, 0, {0x55}), HexRecord(0, 1, {0x0E}), kEof},
       {},
       {"\tMOVLW   b'01010101'\t; 85 ; $55 ; 'U'", ";"},
       // before: each byte read as a word of its own
       {"\tSUBFWB  .., W, 1", "\tMOVLW   b''\t; 0 ; $00"}},
      {"records of three bytes: the word across them is joined",
       {HexRecord(0, 0, {0x41, 0x0E, 0x12}), HexRecord(0, 3, {0x00, 0x55, 0x0E}), kEof},
       {},
       {kMovlwA, "\tRETURN, 0", "", "\tMOVLW   b'01010101'\t; 85 ; $55 ; 'U'", ";"},
       // before: 12 alone, then the second record paired from its start
       {kMovlwA, "\tIORWF   .., F, 0", "\tSUBFWB  00, W, 1", "\tMOVLW   b''\t; 0 ; $00"}},
      {"a record at an odd address with nothing below starts with a lone high byte",
       {HexRecord(0, 0, {0x41, 0x0E}), HexRecord(0, 3, {0x12, 0x34, 0x12}), kEof},
       {},
       {kMovlwA, "\tIORWF   .., F, 0", "\tIORWF   34, F, 0", ";"},
       // before: the record's bytes paired from its odd start
       {"\tRLCF    12, W, 0", "\tIORWF   .., F, 0"}},

      // Program memory above 64 KB is code, with labels at the full address.
      {"code at 0x10000 and 0x1FFFF0",
       {HexRecord(4, 0, {0x00, 0x01}), HexRecord(0, 0, {0xFF, 0xD7}), HexRecord(4, 0, {0x00, 0x1F}),
        HexRecord(0, 0xFFF0, {0xFF, 0xD7}), kEof},
       {},
       {"L_065536_BRA     ; $10000", "\tBRA     L_065536_BRA     \t; $10000", kAnyLines, "L_2097136_BRA     ; $1FFFF0",
        "\tBRA     L_2097136_BRA     \t; $1FFFF0"},
       // before: a dump under a heading of its own
       {"Data in Program Memory", "@ 00010000", "D7FF : 11010111 11111111 ; 215  ; $D7 ;     ; 255  ; $FF ;    "}},
      {"lower-case hex digits choose the section upper-case ones do",
       {":0200000400f00a", ":02001000ab0c37", ":00000001ff"},
       {},
       {"EEProm Data", "@ 00F00010", "0CAB : 00001100 10101011 ;  12  ; $0C ;     ; 171  ; $AB ;    "},
       // before: 00f0 was not taken for 00F0
       {"Data in Program Memory", "@ 00f00010"}},

      // One name per label: every reference prints the name of its label line.
      {"a BNZ and a BRA to one target",
       {HexRecord(0, 0, {0x02, 0xE1, 0x01, 0xD0, 0x00, 0x00, 0x00, 0x00}), kEof},
       {},
       {"\tBNZ     L_000006_BNZ     ; $0006", "\tBRA     L_000006_BNZ     \t; $0006", "\tNOP",
        "L_000006_BNZ     ; $0006"},
       {"\tBRA     L_000006_BRA     \t; $0006"}},  // before: the BRA named its own kind

      // Damaged records are reported; before, nothing was said (status 0).
      {"a record cut short",
       {":10000000410E816E00000000000000", kEof},
       {},
       {kMovlwA, "\tMOVWF   PORTB, 0", "\tNOP", "\tNOP", "\tNOP", ";"},
       {},
       "{hex}:1: the record is cut short: its byte count says 16 bytes, the line holds 10\n"},
      {"seven records cut short: the first five, then a count",
       cutShort,
       {},
       {},
       {},
       "{hex}:1: the record is cut short: its byte count says 16 bytes, the line holds 4\n"
       "{hex}:2: the record is cut short: its byte count says 16 bytes, the line holds 4\n"
       "{hex}:3: the record is cut short: its byte count says 16 bytes, the line holds 4\n"
       "{hex}:4: the record is cut short: its byte count says 16 bytes, the line holds 4\n"
       "{hex}:5: the record is cut short: its byte count says 16 bytes, the line holds 4\n"
       "{hex}: 2 more warnings about the file's lines\n"},
      {"a file without records is refused",
       {"Hello, world"},
       {},
       {},
       {";", "; Disclaimer"},  // before: a listing of the header alone
       "{hex}: no Intel HEX records found\n",
       1},
      {"comment lines after the end-of-file record are no records",
       {HexRecord(0, 0, {0x41, 0x0E}), kEof, ";PIC18F4550", ";CRC=1F2E  CREATED=\"16-Dec-26 10:00\""},
       {},
       {kMovlwA, ";"},
       {}},

      // Records after the end-of-file record are left out of the listing and
      // the source, with one warning that counts them.
      {"records after the end-of-file record: the listing",
       {HexRecord(0, 0, {0x00, 0x00}), kEof, HexRecord(0, 2, {0x41, 0x0E}), HexRecord(0, 4, {0x42, 0x0E})},
       {},
       {"\tNOP", ";"},
       {"\tNOP", kMovlwA},  // before: listed as if they were part of the image
       "{hex}:3: 2 records stand after the end-of-file record, from this line on; left out, as a device "
       "programmer leaves them\n"},
      {"records after the end-of-file record: the source",
       {HexRecord(0, 0, {0x00, 0x00}), kEof, HexRecord(0, 2, {0x41, 0x0E}), HexRecord(0, 4, {0x42, 0x0E})},
       {"--source"},
       {"; 2 records after the end-of-file record are left out.", kAnyLines, "RESET_VECTOR:", "\tnop", kAnyLines,
        "\tend"},
       {},  // before: left out without a word
       "{hex}:3: 2 records stand after the end-of-file record, from this line on; left out, as a device "
       "programmer leaves them\n"},
  };

  TempDir tmp;
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const Row& row = rows[n];
    SCOPED_TRACE(row.what);
    std::string text;
    for (const auto& line : row.hex) text += line + "\n";
    const std::string hex = tmp.Write("row" + std::to_string(n) + ".hex", text).string();
    Lines args = {hex};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const auto run = RunCli(args);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.err, Replace(row.err, "{hex}", hex));
    if (row.status != 0) {
      EXPECT_EQ(run.out, "");
    }
    const Lines out = OutputLines(run.out);
    EXPECT_TRUE(Shows(out, row.shown)) << run.out;
    if (!row.gone.empty()) {
      EXPECT_EQ(Find(out, row.gone, 0), std::string::npos) << run.out;
    }
  }
}
