// Hostile files: what the user sees for each, through the command line and
// through the core. A file that cannot be listed gives one message naming the
// file (and the HEX line where there is one) and exit status 1; any other file
// is listed as far as it is sound, with exit status 0 and a warning naming each
// damaged line.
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

#include "output/listing/listing_printer.h"
#include "reliability/reliability_support.h"
#include "session/outputs.h"
#include "session/session.h"
#include "support/test_support.h"
#include "text/convert.h"
#include "text/errors.h"
#include "text/textfile.h"

namespace fs = std::filesystem;
using tolvane::InputError;
using tolvane::Session;
using tolvane::test::TempDir;
using namespace tolvane::reliability;

namespace {

// How a hostile file must come out.
struct Outcome {
  int status = 0;        // exit status of tolvane-cli
  std::string error;     // the core's message; empty when the file is listed
  std::size_t line = 0;  // the HEX line the message names, 0 for none
  // A listed file's warnings on standard error, each after "FILE:LINE: ".
  std::vector<std::pair<std::size_t, std::string>> warnings = {};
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

std::size_t CountIf(const std::vector<std::string>& lines, const std::function<bool(const std::string&)>& pred) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), pred));
}

bool IsInstruction(const std::string& l) { return !l.empty() && l[0] == '\t'; }

// Text that ends with `tail` as its last lines, before the closing ";".
void ExpectEndsWith(const std::vector<std::string>& listing, const std::vector<std::string>& tail) {
  ASSERT_GT(listing.size(), tail.size());
  const std::vector<std::string> got(listing.end() - 1 - static_cast<long>(tail.size()), listing.end() - 1);
  EXPECT_EQ(got, tail);
  EXPECT_EQ(listing.back(), ";");
}

// 64 KiB of bytes from a fixed seed. None of its lines starts with ':', which
// the case checks before relying on it.
std::string Garbage() {
  std::mt19937 gen(20240611);
  std::string s(64 * 1024, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

bool HasRecordStart(const std::string& text) {
  for (std::string_view line : tolvane::SplitLines(text)) {
    while (!line.empty() && (line[0] == ' ' || line[0] == '\t' || line[0] == '\0')) line.remove_prefix(1);
    if (!line.empty() && line[0] == ':') return true;
  }
  return false;
}

// All 65536 word values in address order, eight to a record: 128 KB of
// program memory, all of it decoded.
std::string AllWordsImage() {
  std::string text;
  for (unsigned w = 0; w < 0x10000; w += 8) {
    if (w == 0x8000) text += ":020000040001F9\n";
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
      {"EmptyFile", [](const TempDir& t) { return t.Write("empty.hex", ""); }, {1, "no Intel HEX records found"}},
      {"MissingFile", [](const TempDir& t) { return t.path() / "missing.hex"; }, {1, "no such file"}},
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
       {1, "cannot open the file: Permission denied"},
       nullptr,
       0,
       true,
       true},
      {"BinaryGarbage",
       [](const TempDir& t) { return t.Write("garbage.hex", Garbage()); },
       {1, "no Intel HEX records found"}},
      {"NulBytes",
       [](const TempDir& t) { return t.Write("nul.hex", std::string(1 << 20, '\0')); },
       {1, "no Intel HEX records found"}},
      // A UTF-16 file (what some editors and shells write) is named as such.
      {"Utf16",
       [](const TempDir& t) {
         const std::string text = ":020000040000FA\r\n:00000001FF\r\n";
         std::string wide = "\xFF\xFE";
         for (const char c : text) wide += {c, '\0'};
         return t.Write("wide.hex", wide);
       },
       {1, "the file is UTF-16 text, and Intel HEX is 8-bit text: save it as ASCII or UTF-8"}},
      // One data record of 10 MB: 2.5 million NOP words on one line, far more
      // than its byte count says. It runs past program memory into the ID
      // locations and the configuration: each part is listed in its section.
      {"TenMegabyteLine",
       [](const TempDir& t) {
         std::string line = ":FF000000";
         line.reserve(10'000'100);
         for (std::size_t i = 0; i < kTenMbWords; ++i) line += "0000";
         return t.Write("long.hex", line + "FF\n");
       },
       {0,
        "",
        0,
        {{1, "the record runs on past its byte count: its byte count says 255 bytes, the line holds 5000000"}}},
       [](const std::vector<std::string>& l) {
         // A blank line, the section's heading and its address, twice.
         ASSERT_EQ(l.size(), HeaderOnlyListing().size() + kTenMbWords + 6);
         EXPECT_EQ(CountIf(l, [](const std::string& s) { return s == "\tNOP"; }), 0x200000u / 2);
         EXPECT_EQ(CountIf(l, [](const std::string& s) { return s == "@ 00200000" || s == "@ 00300000"; }), 2u);
         EXPECT_EQ(CountIf(l, [](const std::string& s) { return s == "Configuration Bits"; }), 1u);
       },
       // The listing holds 2.5 million lines; memory stays proportional to the file.
       kRssPerFileByte * 10'000 /* KB */,
       false},
      {"NonHexAddress",
       [=](const TempDir& t) { return t.Write("addr.hex", ext + ":0200G00012EF00\n:00000001FF\n"); },
       {1, "record address '00G0' is not a hexadecimal number", 2}},
      // A branch whose displacement holds a non-hexadecimal digit.
      {"NonHexBranchDigits",
       [=](const TempDir& t) { return t.Write("digits.hex", ext + ":0400000000F0G1E000\n"); },
       {1, "'G1' is not a hexadecimal number", 2}},
      // Cut-off records are read as far as they go: no data, a line too short
      // to be a record, a lone byte. Each is warned of.
      {"TruncatedRecords",
       [=](const TempDir& t) { return t.Write("cut.hex", ext + ":0600000041\n:100010\n:04002000\n:0400300012EF\n"); },
       {0,
        "",
        0,
        {{2, "the record is cut short: its byte count says 6 bytes, the line holds 0"},
         {3, "the record is too short to hold a byte count, an address, a type and a checksum; it is passed over"},
         {4, "the record is too short to hold a byte count, an address, a type and a checksum; it is passed over"},
         {5, "the record is cut short: its byte count says 4 bytes, the line holds 1"}}},
       [](const std::vector<std::string>& l) {
         EXPECT_NE(std::find(l.begin(), l.end(), "; Load address changed from 0($0000) to 48($0030)"), l.end());
         EXPECT_EQ(CountIf(l, IsInstruction), 1u);  // the lone byte 12 at 0030
       }},
      // An address record with its address digits cut off: every address after
      // it would be a guess, so the file is refused.
      {"ExtAddressCutShort",
       [=](const TempDir& t) {
         return t.Write("ext.hex",
                        ext + DataRecord(0, {0x00, 0x00}) + "\n:0200000400\n" + DataRecord(0x10, {0x12, 0xEF}) + "\n");
       },
       {1, "an extended linear address record holds two bytes; this one holds 0", 3}},
      {"TwoWordInstructionLast",
       [=](const TempDir& t) {
         return t.Write("last.hex", ext + DataRecord(0, {0x00, 0x00, 0x12, 0xEF}) + "\n");
       },
       {},
       [](const std::vector<std::string>& l) {
         ExpectEndsWith(l, {"\tNOP", "\t; EF12 GOTO: second word missing"});
       }},
      {"AllWordValues",
       [](const TempDir& t) { return t.Write("all.hex", AllWordsImage()); },
       {},
       [](const std::vector<std::string>& l) {
         EXPECT_LE(CountIf(l, IsInstruction), 0x10000u);
         EXPECT_GT(CountIf(l, IsInstruction), 0x8000u);
         EXPECT_EQ(CountIf(l, [](const std::string& s) { return s.rfind("PC:", 0) == 0 || s.rfind("_addr_", 0) == 0; }),
                   0u);
       }},
      // Refused from its size alone: the sparse file is never read.
      {"LargerThan64MiB",
       [](const TempDir& t) {
         auto p = t.Write("huge.hex", "");
         fs::resize_file(p, tolvane::kMaxInputFileBytes + 1);
         return p;
       },
       {1, "file too large (67108865 bytes); at most 64 MiB are read"},
       nullptr,
       48 * 1024},
      // A device is never read, however much it would give.
      {"EndlessDevice",
       [](const TempDir&) { return fs::path("/dev/zero"); },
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
    ASSERT_FALSE(HasRecordStart(Garbage()));
  }

  const ChildRun r = RunCliLimited({path.string()}, {.asNobody = c.lockedOut, .measureMemory = c.maxRssKb > 0});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, c.outcome.status) << r.err;
  if (c.outcome.error.empty()) {
    std::string warnings;
    for (const auto& [line, text] : c.outcome.warnings)
      warnings += path.string() + ":" + std::to_string(line) + ": " + text + "\n";
    EXPECT_EQ(r.err, warnings);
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
  Session dis;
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
                         [](const ::testing::TestParamInfo<HostileFile>& test) { return test.param.name; });

TEST(HostileFiles, TheLimitItselfIsRead) {
  TempDir tmp;
  const auto p = tmp.Write("limit.hex", "");
  fs::resize_file(p, tolvane::kMaxInputFileBytes);
  const auto lines = tolvane::ReadTextLines(p);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), tolvane::kMaxInputFileBytes);
}

// Each word value on its own, followed by a possible second word: the walk's
// step writes exactly one line, never reads past its two items, and goes on
// after the first word or after the second.
TEST(HostileFiles, EveryWordValueGivesOneLine) {
  tolvane::SfrTable sfr;
  const std::vector<std::string> bitNames;
  tolvane::ListingPrinter printer({sfr, false, bitNames}, nullptr);
  tolvane::TextLines listing;
  tolvane::MemoryImage image;
  for (unsigned w = 0; w < 0x10000; ++w) {
    const std::vector<tolvane::ImageItem> items = {
        {tolvane::ItemKind::kWord, tolvane::RecordType::kData, static_cast<std::uint16_t>(w), 0x100, 0},
        {tolvane::ItemKind::kWord, tolvane::RecordType::kData, 0xF123, 0x102, 0}};
    listing.clear();
    const tolvane::FetchedInstruction fetched = tolvane::FetchInstruction(items, 0, image, {});
    const tolvane::PrintedLine printed = printer.Print(fetched, 0x100, listing);
    ASSERT_EQ(listing.size(), 1u) << w;
    ASSERT_TRUE(fetched.last == 0 || fetched.last == 1) << w;
    ASSERT_EQ(fetched.words, fetched.last + 1) << w;
    const std::string_view l = listing[0];
    ASSERT_EQ(l[0], '\t') << w;
    // A line ends without a line end, except the CR LF that RETURN and RETFIE carry.
    const std::size_t crlf = l.find("\r\n");
    ASSERT_TRUE(crlf == std::string::npos || crlf + 2 == l.size()) << w;
    const auto breaks = std::count_if(l.begin(), l.end(), [](char c) { return c == '\r' || c == '\n'; });
    ASSERT_EQ(breaks, crlf == std::string::npos ? 0 : 2) << w;
    // A line that refers to a label is one the label pass knows of.
    const auto entry = tolvane::ReferenceOf(fetched, 0x100);
    ASSERT_EQ(printed.target, entry ? entry->target : -1) << w;
  }
}

}  // namespace
