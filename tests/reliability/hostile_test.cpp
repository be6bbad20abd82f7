// Hostile files: what the user sees for each, through the command line and
// through the core. A file that cannot be listed gives one message naming the
// file (and the HEX line where there is one) and exit status 1; any other file
// is listed, however little of it makes sense, with exit status 0.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/errors.h"
#include "convert/textfile.h"
#include "listing/disassembler.h"
#include "listing/listing_printer.h"
#include "reliability/reliability_support.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using tolvane::Disassembler;
using tolvane::InputError;
using tolvane::test::TempDir;
using namespace tolvane::reliability;

namespace {

// How a hostile file must come out.
struct Outcome {
  int status = 0;          // exit status of tolvane-cli
  std::string error;       // the core's message; empty when the file is listed
  std::size_t line = 0;    // the HEX line the message names, 0 for none
};

struct HostileFile {
  std::string name;
  std::function<fs::path(const TempDir&)> make;  // creates the file, gives its path
  Outcome outcome;
  // Further checks of the listing, for a file that is listed.
  std::function<void(const std::vector<std::string>&)> check = nullptr;
  // The command line's peak memory must stay below this (0: not checked).
  long maxRssKb = 0;
  // Some files are too slow to list twice; those go through the command line only.
  bool throughCore = true;
  // The file is unreadable for its owner: as root, the command line runs as
  // the user nobody and the core (which cannot be kept out) is not asked.
  bool lockedOut = false;
};

std::size_t CountIf(const std::vector<std::string>& lines,
                    const std::function<bool(const std::string&)>& pred) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), pred));
}

bool IsInstruction(const std::string& l) { return !l.empty() && l[0] == '\t'; }

void ExpectHeaderOnly(const std::vector<std::string>& listing) {
  EXPECT_EQ(listing, HeaderOnlyListing());
}

// Text that ends with `tail` as its last lines, before the closing ";".
void ExpectEndsWith(const std::vector<std::string>& listing, const std::vector<std::string>& tail) {
  ASSERT_GT(listing.size(), tail.size());
  const std::vector<std::string> got(listing.end() - 1 - static_cast<long>(tail.size()), listing.end() - 1);
  EXPECT_EQ(got, tail);
  EXPECT_EQ(listing.back(), ";");
}

// 64 KiB of bytes from a fixed seed. None of its lines has a record type
// (characters 8-9 reading 00 to 05), which the case checks before relying on it.
std::string Garbage() {
  std::mt19937 gen(20240611);
  std::string s(64 * 1024, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

bool HasRecordType(const std::string& text) {
  for (const auto& line : tolvane::SplitLines(text))
    if (line.size() >= 9 && line[7] == '0' && line[8] >= '0' && line[8] <= '5') return true;
  return false;
}

// All 65536 word values in address order, eight to a record. The 16-bit
// record addresses wrap after the first 64 KB, so every word stays in the
// code area and is decoded.
std::string AllWordsImage() {
  std::string text;
  for (unsigned w = 0; w < 0x10000; w += 8) {
    std::vector<unsigned char> bytes;
    for (unsigned k = w; k < w + 8; ++k) {
      bytes.push_back(static_cast<unsigned char>(k & 0xFF));
      bytes.push_back(static_cast<unsigned char>(k >> 8));
    }
    text += DataRecord((w * 2) & 0xFFFF, bytes) + "\n";
  }
  return text + ":00000001FF\n";
}

constexpr std::size_t kTenMbWords = 2'500'000;

// Peak memory allowed per byte of a HEX file: its word list and listing hold a
// few dozen bytes per word; AddressSanitizer adds its shadow and quarantine.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kRssPerFileByte = 80;
#else
constexpr long kRssPerFileByte = 40;
#endif

std::vector<HostileFile> HostileFiles() {
  const std::string ext = ":020000040000FA\n";
  return {
      {"EmptyFile", [](const TempDir& t) { return t.Write("empty.hex", ""); }, {}, ExpectHeaderOnly},
      {"MissingFile", [](const TempDir& t) { return t.path() / "missing.hex"; },
       {1, "no such file"}},
      {"Folder",
       [](const TempDir& t) {
         fs::create_directory(t.path() / "folder.hex");
         return t.path() / "folder.hex";
       },
       {1, "is a folder, not a file"}},
      {"Unreadable",
       [=](const TempDir& t) {
         auto p = t.Write("locked.hex", ext + ":00000001FF\n");
         fs::permissions(p, fs::perms::none);
         return p;
       },
       {1, "cannot open the file: Permission denied"}, nullptr, 0, true, true},
      {"BinaryGarbage", [](const TempDir& t) { return t.Write("garbage.hex", Garbage()); }, {},
       ExpectHeaderOnly},
      {"NulBytes",
       [](const TempDir& t) { return t.Write("nul.hex", std::string(1 << 20, '\0')); }, {},
       ExpectHeaderOnly},
      // One data record of 10 MB: 2.5 million NOP words on one line.
      {"TenMegabyteLine",
       [](const TempDir& t) {
         std::string line = ":FF000000";
         line.reserve(10'000'100);
         for (std::size_t i = 0; i < kTenMbWords; ++i) line += "0000";
         return t.Write("long.hex", line + "FF\n");
       },
       {},
       [](const std::vector<std::string>& l) {
         ASSERT_EQ(l.size(), HeaderOnlyListing().size() + kTenMbWords);
         EXPECT_EQ(CountIf(l, [](const std::string& s) { return s == "\tNOP"; }), kTenMbWords);
       },
       // The listing holds 2.5 million lines; memory stays proportional to the file.
       kRssPerFileByte * 10'000 /* KB */, false},
      {"NonHexAddress",
       [=](const TempDir& t) { return t.Write("addr.hex", ext + ":0200G00012EF00\n:00000001FF\n"); },
       {1, "record address '00G0' is not a hexadecimal number", 2}},
      // A branch whose displacement holds a non-hexadecimal digit.
      {"NonHexBranchDigits",
       [=](const TempDir& t) { return t.Write("digits.hex", ext + ":0400000000F0G1E000\n"); },
       {1, "'G1' is not a hexadecimal number", 2}},
      // Cut-off records are taken by their length: no data, a lone byte, no type.
      {"TruncatedRecords",
       [=](const TempDir& t) {
         return t.Write("cut.hex", ext + ":0600000041\n:100010\n:04002000\n:0400300012EF\n");
       },
       {},
       [](const std::vector<std::string>& l) {
         EXPECT_NE(std::find(l.begin(), l.end(), "; Load address changed from 0($0000) to 32($0020)"),
                   l.end());
         EXPECT_EQ(CountIf(l, IsInstruction), 1u);  // the lone byte 12 at 0030
       }},
      // ">>04" with its address digits cut off: the words after it are data.
      {"ExtAddressCutShort",
       [=](const TempDir& t) {
         return t.Write("ext.hex", ext + DataRecord(0, {0x00, 0x00}) + "\n:0200000400\n" +
                                       DataRecord(0x10, {0x12, 0xEF}) + "\n");
       },
       {},
       [](const std::vector<std::string>& l) {
         ExpectEndsWith(l, {"\tNOP", "", "Data in Program Memory", "@ 00000010",
                            "EF12 : 11101111 00010010 ; 239  ; $EF ;     ;  18  ; $12 ;    "});
       }},
      {"TwoWordInstructionLast",
       [=](const TempDir& t) {
         return t.Write("last.hex", ext + DataRecord(0, {0x00, 0x00, 0x12, 0xEF}) + "\n");
       },
       {},
       [](const std::vector<std::string>& l) {
         ExpectEndsWith(l, {"\tNOP", "\t; EF12 GOTO: second word missing"});
       }},
      {"AllWordValues", [](const TempDir& t) { return t.Write("all.hex", AllWordsImage()); }, {},
       [](const std::vector<std::string>& l) {
         EXPECT_LE(CountIf(l, IsInstruction), 0x10000u);
         EXPECT_GT(CountIf(l, IsInstruction), 0x8000u);
         EXPECT_EQ(CountIf(l, [](const std::string& s) {
                     return s.rfind("PC:", 0) == 0 || s.rfind("_addr_", 0) == 0;
                   }),
                   0u);
       }},
      // Refused from its size alone: the sparse file is never read.
      {"LargerThan64MiB",
       [](const TempDir& t) {
         auto p = t.Write("huge.hex", "");
         fs::resize_file(p, tolvane::kMaxInputFileBytes + 1);
         return p;
       },
       {1, "file too large (67108865 bytes); at most 64 MiB are read"}, nullptr, 48 * 1024},
      // A device is never read, however much it would give.
      {"EndlessDevice", [](const TempDir&) { return fs::path("/dev/zero"); },
       {1, "is not a regular file (a character device); only regular files are read"}},
  };
}

// Test names show the case's name, not the bytes of the case.
void PrintTo(const HostileFile& c, std::ostream* os) { *os << c.name; }

class HostileFileTest : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostileFileTest, GivesItsMessageAndStatus) {
  const HostileFile& c = GetParam();
  TempDir tmp;
  const fs::path path = c.make(tmp);
  if (c.name == "BinaryGarbage") {
    ASSERT_FALSE(HasRecordType(Garbage()));
  }

  const ChildRun r =
      RunCliLimited({path.string()}, {.asNobody = c.lockedOut, .measureMemory = c.maxRssKb > 0});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, c.outcome.status) << r.err;
  if (c.outcome.error.empty()) {
    EXPECT_EQ(r.err, "");
  } else {
    const std::string where = c.outcome.line ? ":" + std::to_string(c.outcome.line) : "";
    EXPECT_EQ(r.err, path.string() + where + ": " + c.outcome.error + "\n");
    EXPECT_EQ(r.out, "");
  }
  if (c.maxRssKb > 0) {
    ExpectPeakBelow(r, c.maxRssKb);
  }

  if (c.lockedOut && access(path.c_str(), R_OK) == 0) return;
  if (!c.throughCore) {
    // The command line prints what the core lists; check the printed lines.
    if (c.check) {
      std::vector<std::string> printed = tolvane::SplitLines(r.out).ToStrings();
      c.check(printed);
    }
    return;
  }
  Disassembler dis;
  try {
    dis.LoadHexFile(path);
    EXPECT_TRUE(c.outcome.error.empty()) << "listed a file that should be refused";
  } catch (const InputError& e) {
    EXPECT_EQ(e.what(), c.outcome.error);
    EXPECT_EQ(e.line(), c.outcome.line);
    return;
  }
  if (c.check) c.check(dis.listing().ToStrings());
  EXPECT_EQ(r.out, PrintedListing(dis.listing()));
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFileTest, ::testing::ValuesIn(HostileFiles()),
                         [](const ::testing::TestParamInfo<HostileFile>& info) {
                           return info.param.name;
                         });

TEST(HostileFiles, TheLimitItselfIsRead) {
  TempDir tmp;
  const auto p = tmp.Write("limit.hex", "");
  fs::resize_file(p, tolvane::kMaxInputFileBytes);
  const auto lines = tolvane::ReadTextLines(p);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), tolvane::kMaxInputFileBytes);
}

// Each word value on its own, followed by a possible second word: the walk's
// step writes one line or none, never reads past its two items, and goes on
// after the first word or after the second.
TEST(HostileFiles, EveryWordValueGivesOneLineOrNone) {
  tolvane::SfrTable sfr;
  const std::vector<std::string> bitNames;
  tolvane::ListingPrinter printer({sfr, false, bitNames});
  std::vector<tolvane::CallEntry> calls;
  tolvane::TextLines listing;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned w = 0; w < 0x10000; ++w) {
    const std::string item = {kHex[w >> 12], kHex[(w >> 8) & 15], kHex[(w >> 4) & 15], kHex[w & 15]};
    tolvane::WordList words;
    words.Add(item, 1);
    words.Add("F123", 1);
    listing.clear();
    const tolvane::CodeStep step = tolvane::ListCodeWord(words, 0, 0x100, {}, printer, listing, calls);
    ASSERT_LE(listing.size(), 1u) << item;
    ASSERT_TRUE(step.last == 0 || step.last == 1) << item;
    ASSERT_EQ(step.words, step.last + 1) << item;
    if (!listing.empty()) {
      const std::string_view l = listing[0];
      ASSERT_EQ(l[0], '\t') << item;
      // A line ends without a line end, except the CR LF that RETURN and RETFIE carry.
      const std::size_t crlf = l.find("\r\n");
      ASSERT_TRUE(crlf == std::string::npos || crlf + 2 == l.size()) << item;
      const auto breaks = std::count_if(l.begin(), l.end(), [](char c) { return c == '\r' || c == '\n'; });
      ASSERT_EQ(breaks, crlf == std::string::npos ? 0 : 2) << item;
    }
    // A line that refers to a label has entered its target in the call list.
    if (step.target >= 0) {
      ASSERT_TRUE(!calls.empty() && calls.back().target == step.target) << item;
    }
  }
}

}  // namespace
