#include "hex/memory_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "text/errors.h"
#include "text/shown.h"
#include "text/textfile.h"

using tolvane::HexWarning;
using tolvane::InputError;
using tolvane::MemoryImage;
using tolvane::TextLines;
using Kind = HexWarning::Kind;

namespace {

// The runs as "address:bytes" texts, for compact expectations.
std::vector<std::string> RunsOf(const MemoryImage& image) {
  std::vector<std::string> out;
  for (const auto& run : image.Runs()) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X:", run.address);
    std::string s = buf;
    for (std::uint8_t b : run.bytes) {
      std::snprintf(buf, sizeof buf, "%02X", b);
      s += buf;
    }
    out.push_back(s);
  }
  return out;
}

// The records as "line type address+count" texts (the address records' base).
std::vector<std::string> RecordsOf(const MemoryImage& image) {
  std::vector<std::string> out;
  for (const tolvane::HexRecord& r : image.Records()) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%u %02X %08X+%u @%04X", r.line, static_cast<unsigned>(r.type), r.address, r.count,
                  r.offset);
    out.emplace_back(buf);
  }
  return out;
}

}  // namespace

TEST(MemoryImage, RecordsAtTheirFullAddressesInSortedRuns) {
  const MemoryImage image = MemoryImage::FromHexLines({
      ":020000040030CA",  // upper address 0x0030
      ":0200010022FFDC",  // 0x300001..02
      ":020000040000FA",
      ":02001000AABB89",      // 0x000010, given after 0x300001
      ":02000E001122BD",      // 0x00000E: joins the run at 0x10
      ":0400000300000000F9",  // start addresses: no data
      ":0400000500000000F7",
      ":020000021000EC",      // segment 0x1000: base 0x10000
      ":04FFFE0001020304F5",  // offsets wrap inside the segment: FFFE, FFFF, 0000, 0001
      "",
      ":00000001FF",
  });
  EXPECT_EQ(RunsOf(image),
            (std::vector<std::string>{"0000000E:1122AABB", "00010000:0304", "0001FFFE:0102", "00300001:22FF"}));
  EXPECT_EQ(image.ByteCount(), 10u);
  EXPECT_EQ(image.At(0x10001), 0x04);
  EXPECT_EQ(image.At(0x10002), std::nullopt);
  EXPECT_EQ(image.At(0x0D), std::nullopt);
  EXPECT_EQ(image.OverwrittenBytes(), 0u);
  EXPECT_TRUE(image.Warnings().empty());
  // The HEX line of each byte.
  EXPECT_EQ(image.LineAt(0x0E), 5u);
  EXPECT_EQ(image.LineAt(0x11), 4u);
  EXPECT_EQ(image.LineAt(0x10000), 9u);
  EXPECT_EQ(image.LineAt(0x300002), 2u);
  EXPECT_EQ(image.LineAt(0x300003), 0u);
  // The records in file order, the data records with their full address.
  ASSERT_EQ(image.Records().size(), 11u);  // the wrapping record counts twice
  EXPECT_EQ(image.Records()[1].address, 0x300001u);
  EXPECT_EQ(image.Records()[8].address, 0x1FFFEu);
  EXPECT_EQ(image.Records()[9].address, 0x10000u);
}

TEST(MemoryImage, LaterRecordWinsAndEofEndsTheImage) {
  const MemoryImage image = MemoryImage::FromHexLines({
      ":02001000AABB89",
      ":01001000559A",  // writes 0x10 again
      ":02000004FFFFFC",
      ":02FFFF00778801",  // 0xFFFFFFFF, then 0x00000000
      ":00000001FF",
      ":0100200001DE",    // after the end: not placed
      ":zz",              // nor read
      ";a comment line",  // and no concern
  });
  EXPECT_EQ(RunsOf(image), (std::vector<std::string>{"00000000:88", "00000010:55BB", "FFFFFFFF:77"}));
  EXPECT_EQ(image.OverwrittenBytes(), 1u);
  EXPECT_EQ(image.RecordsAfterEof(), 2u);
  EXPECT_TRUE(image.Rewritten(0));
  EXPECT_FALSE(image.Rewritten(1));
  EXPECT_EQ(image.LineAt(0x10), 2u);
  EXPECT_EQ(image.LineAt(0x11), 1u);
  EXPECT_EQ(image.Warnings(), (std::vector<HexWarning>{{Kind::kRewritten, 2, 1, 0}, {Kind::kAfterEof, 6, 2, 0}}));
  EXPECT_EQ(image.Warnings()[1].Message(),
            "2 records stand after the end-of-file record, from this line on; left out, as a device "
            "programmer leaves them");
}

TEST(MemoryImage, ManyRecordsOverOneAnotherKeepTheLastOfEachByte) {
  std::vector<std::string> lines;
  for (int k = 0; k < 50; ++k) {
    char line[32];
    const int b = k & 0xFF;
    std::snprintf(line, sizeof line, ":0300%02X00%02X%02X%02X%02X", k % 4, b, b, b,
                  (0x100 - ((3 + k % 4 + 3 * b) & 0xFF)) & 0xFF);
    lines.push_back(line);
  }
  const MemoryImage image = MemoryImage::FromHexLines(TextLines(lines));
  // The last record to write 0..5 is k = 49 at 1..3, k = 48 at 0..2, k = 47 at 3..5.
  EXPECT_EQ(RunsOf(image), (std::vector<std::string>{"00000000:30313131"
                                                     "2F2F"}));
  EXPECT_EQ(image.LineAt(0), 49u);
  EXPECT_EQ(image.LineAt(4), 48u);
  EXPECT_EQ(image.OverwrittenBytes(), 150u - 6u);
}

// Damage is read as far as it is sound and named with its line.
TEST(MemoryImage, DamagedLinesAreReadAroundAndWarnedOf) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // the first of them is line 1
    std::vector<std::string> runs;
    std::vector<HexWarning> warnings;
  };
  const Case cases[] = {
      {"blanks, a TAB, CR and a byte order mark around records are trimmed",
       {"\xEF\xBB\xBF:02000000410EAF  ", "\t :02000200FFFFFE\r\r"},
       {"00000000:410EFFFF"},
       {}},
      {"a wrong checksum: the record is read as it stands",
       {":02000000410E70"},
       {"00000000:410E"},
       {{Kind::kChecksum, 1, 0x70, 0xAF}}},
      {"cut short: what the line holds, its last byte the checksum",
       {":10000000410E816E00"},
       {"00000000:410E816E"},
       {{Kind::kCutShort, 1, 16, 4}}},
      {"longer than its byte count", {":01000000410E00"}, {"00000000:410E"}, {{Kind::kRunsOn, 1, 1, 2}}},
      {"an odd number of digits: left out",
       {":02000000410EAF0", ":0100020011EC"},
       {"00000002:11"},
       {{Kind::kOddDigits, 1, 0, 0}}},
      {"a line that is no record, before the end",
       {"garbage", ":0100020011EC", "", ":00000001FF"},
       {"00000002:11"},
       {{Kind::kNotARecord, 1, 0, 0}}},
      {"too short for a record", {":0000", ":0100020011EC"}, {"00000002:11"}, {{Kind::kTooShort, 1, 0, 0}}},
      {"an unknown record type",
       {":020000060000F8", ":0100020011EC"},
       {"00000002:11"},
       {{Kind::kUnknownType, 1, 6, 0}}},
      {"CR line ends, a CR LF at the end: read line by line",
       tolvane::SplitLines(std::string_view(":0100020011EC\r:0100030022DA\r:00000001FF\r\n")).ToStrings(),
       {"00000002:1122"},
       {}},
      {"NUL bytes before a record",
       {std::string("\0\0:0100020011EC", 15)},
       {"00000002:11"},
       {{Kind::kNulBytes, 1, 2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MemoryImage image = MemoryImage::FromHexLines(TextLines(c.lines));
    EXPECT_EQ(RunsOf(image), c.runs);
    EXPECT_EQ(image.Warnings(), c.warnings);
  }
  EXPECT_EQ((HexWarning{Kind::kCutShort, 9, 16, 10}).Message(),
            "the record is cut short: its byte count says 16 bytes, the line holds 10");
}

// A warning each for so many lines would take more memory than the file:
// beyond kMaxHexWarnings they are counted in one, and the warnings about the
// whole file still follow.
TEST(MemoryImage, WarningsBeyondTheBoundAreCountedInOne) {
  constexpr std::size_t kMore = 7;
  TextLines lines({":0100020011EC"});
  for (std::size_t i = 0; i < tolvane::kMaxHexWarnings + kMore; ++i) lines.push_back("x");
  lines.push_back(":00000001FF");
  lines.push_back(":0100020011EC");  // after the end
  const MemoryImage image = MemoryImage::FromHexLines(lines);
  const auto& warnings = image.Warnings();
  ASSERT_EQ(warnings.size(), tolvane::kMaxHexWarnings + 2);
  EXPECT_EQ(image.WarningCount(), tolvane::kMaxHexWarnings + kMore + 1);
  const auto first = static_cast<std::uint32_t>(tolvane::kMaxHexWarnings + 2);  // the first line not listed
  EXPECT_EQ(warnings[warnings.size() - 2], (HexWarning{Kind::kNotListed, first, kMore, 0}));
  EXPECT_EQ(warnings[warnings.size() - 2].Message(),
            "7 more lines have faults from this line on, not listed one by one");
  EXPECT_EQ(warnings.back().kind, Kind::kAfterEof);
  EXPECT_EQ(warnings[tolvane::kMaxHexWarnings - 1], (HexWarning{Kind::kNotARecord, first - 1, 0, 0}));
  // Below the bound, every warning is listed.
  EXPECT_EQ(MemoryImage::FromHexLines({"x", ":0100020011EC"}).WarningCount(), 1u);
}

// A record that runs from one memory into the next is two records, with the
// address record between them a file written memory by memory holds, and one
// after them where the file's next record lies in the first memory again.
TEST(MemoryImage, ARecordAcrossTheStartOfAMemoryIsTwoRecords) {
  const auto R = tolvane::test::HexRecord;
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"program memory into the ID locations",
       {R(4, 0, {0x00, 0x1F}), R(0, 0xFFFE, {0x11, 0x22, 0x33, 0x44})},
       {"1 04 001F0000+0 @0000", "2 00 001FFFFE+2 @FFFE", "2 04 00200000+0 @0000", "2 00 00200000+2 @0000"}},
      {"ID locations into the configuration",
       {R(4, 0, {0x00, 0x2F}), R(0, 0xFFFF, {0x11, 0x22, 0x33})},
       {"1 04 002F0000+0 @0000", "2 00 002FFFFF+1 @FFFF", "2 04 00300000+0 @0000", "2 00 00300000+2 @0000"}},
      {"into the EEPROM's addresses, then back",
       {R(4, 0, {0x00, 0xEF}), R(0, 0xFFFF, {0x11, 0x22}), R(0, 0xFF00, {0x55})},
       {"1 04 00EF0000+0 @0000", "2 00 00EFFFFF+1 @FFFF", "2 04 00F00000+0 @0000", "2 00 00F00000+1 @0000",
        "3 04 00EF0000+0 @0000", "3 00 00EFFF00+1 @FF00"}},
      {"up to the start and no further: one record",
       {R(4, 0, {0x00, 0x1F}), R(0, 0xFFFE, {0x11, 0x22})},
       {"1 04 001F0000+0 @0000", "2 00 001FFFFE+2 @FFFE"}},
      {"within the configuration: one record",
       {R(4, 0, {0x00, 0x30}), R(0, 0, {0x11, 0x22, 0x33, 0x44})},
       {"1 04 00300000+0 @0000", "2 00 00300000+4 @0000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MemoryImage image = MemoryImage::FromHexLines(TextLines(c.lines));
    EXPECT_EQ(RecordsOf(image), c.records);
    EXPECT_TRUE(image.Warnings().empty());
  }
}

TEST(MemoryImage, DamageWithNoSoundReadingRefusesTheFile) {
  struct Case {
    std::vector<std::string> lines;
    std::size_t line;
    const char* message;
  };
  const Case cases[] = {
      {{":020000040000FA", ":02001000AABG89"}, 2, "'BG' is not a hexadecimal number"},
      {{":02 001000AABB89"}, 1, "record address ' 001' is not a hexadecimal number"},
      {{":0200G00041420B"}, 1, "record address '00G0' is not a hexadecimal number"},
      // A NUL or an escape sequence inside the record is shown escaped, not
      // cutting the message short or reaching the terminal.
      {{std::string(":0200000012\0"
                    "0EC",
                    15)},
       1,
       "'\\x000' is not a hexadecimal number"},
      {{":02001000\x1B[2J89"}, 1, "'\\x1B[' is not a hexadecimal number"},
      {{":020000040000FA", ":01000004FFFC"}, 2, "an extended linear address record holds two bytes; this one holds 1"},
      {{":03000002000000FB"}, 1, "an extended segment address record holds two bytes; this one holds 3"},
      {{}, 0, "no Intel HEX records found"},
      {{"", "Hello, world", "0123456789"}, 0, "no Intel HEX records found"},
      {{std::string(":\0"
                    "1\0"
                    "0\0",
                    6)},
       0,
       "the file is UTF-16 text, and Intel HEX is 8-bit text: save it as ASCII or UTF-8"},
      {{"\xFF\xFE:"}, 0, "the file is UTF-16 text, and Intel HEX is 8-bit text: save it as ASCII or UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      MemoryImage::FromHexLines(TextLines(c.lines));
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      EXPECT_EQ(e.line(), c.line);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(MemoryImage, EveryDigitOfARecordIsReadInEitherCaseAndCheckedAlone) {
  // A record of 16 bytes, each value once in each case at each of its two
  // digits: every digit position of the record, every digit value.
  for (int first = 0; first < 256; first += 16) {
    std::vector<int> bytes(16);
    for (int i = 0; i < 16; ++i) bytes[static_cast<std::size_t>(i)] = (first + i * 17) & 0xFF;
    std::string digits;
    unsigned sum = 16 + 0x01 + 0x20;
    char pair[3];
    for (const int b : bytes) {
      std::snprintf(pair, sizeof pair, first % 32 == 0 ? "%02X" : "%02x", static_cast<unsigned>(b));
      digits += pair;
      sum += static_cast<unsigned>(b);
    }
    std::snprintf(pair, sizeof pair, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    const std::string record = ":10012000" + digits + pair;
    const MemoryImage image = MemoryImage::FromHexLines(TextLines({record, ":00000001FF"}));
    EXPECT_TRUE(image.Warnings().empty()) << record;
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(image.At(0x120 + static_cast<std::uint32_t>(i)), bytes[static_cast<std::size_t>(i)]) << record;

    // Any character next to the digits' ranges, at any position, is named.
    for (const char bad : {'/', ':', '@', 'G', '`', 'g', ' ', '\x7F', '\x80', '\xB0', '\xC1', '\xFF'}) {
      for (std::size_t at = 0; at < digits.size(); at += 3) {
        std::string damaged = record;
        damaged[9 + at] = bad;
        try {
          MemoryImage::FromHexLines(TextLines({damaged}));
          ADD_FAILURE() << damaged << ": no error";
        } catch (const InputError& e) {
          // Quoted as messages quote input: a control or non-UTF-8 byte escaped.
          EXPECT_EQ(std::string(e.what()),
                    "'" + tolvane::ShownText(damaged.substr(9 + at - at % 2, 2)) + "' is not a hexadecimal number")
              << damaged;
        }
      }
    }
  }
}

TEST(MemoryImage, ACopyOwnsItsBytes) {
  std::optional<MemoryImage> original = MemoryImage::FromHexLines({":02000000410EAF", ":02000200FFFFFE"});
  const MemoryImage copy = *original;
  original.reset();
  EXPECT_EQ(RunsOf(copy), (std::vector<std::string>{"00000000:410EFFFF"}));
}
