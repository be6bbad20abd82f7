// The project file: every field written and read back, one damaged file per
// kind of damage refused whole with its line and reason, the names and
// comments refused and why, and edits undone exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hex/memory_image.h"
#include "project/project.h"
#include "support/test_support.h"
#include "text/errors.h"
#include "text/textfile.h"

namespace fs = std::filesystem;
using tolvane::InputError;
using tolvane::MarkedRange;
using tolvane::NameKind;
using tolvane::Project;
using tolvane::ProjectEdit;
using tolvane::RangeMark;

namespace {

// A project with every field set.
Project Full() {
  Project p;
  p.device = "18F452";
  p.extended = false;
  p.identity = tolvane::ImageIdentity{1234, std::string(64, 'a')};
  p.Apply(ProjectEdit::SetName(NameKind::kCode, 0x40, "main"));
  p.Apply(ProjectEdit::SetName(NameKind::kCode, 0x1FFFE, "far_away"));
  p.Apply(ProjectEdit::SetName(NameKind::kData, 0x200, "message?"));
  p.Apply(ProjectEdit::SetName(NameKind::kRegister, 0x020, "counter"));
  p.Apply(ProjectEdit::SetName(NameKind::kRegister, 0xF80, "leds"));
  p.Apply(ProjectEdit::SetComment(0x46, "toggles \"the\" LED \\ on RB0; ok"));
  p.Apply(ProjectEdit::SetComment(0x48, "Grüße, 5 µs"));
  p.Apply(ProjectEdit::SetHeader(0x40, "the main loop"));
  ProjectEdit entry;
  entry.kind = ProjectEdit::Kind::kEntry;
  entry.address = 0x100;
  entry.value = 1;
  p.Apply(entry);
  ProjectEdit bsr;
  bsr.kind = ProjectEdit::Kind::kBsr;
  bsr.address = 0x100;
  bsr.value = 15;
  p.Apply(bsr);
  const RangeMark marks[] = {RangeMark::kCode, RangeMark::kBytes,        RangeMark::kWords,
                             RangeMark::kText, RangeMark::kAddressTable, RangeMark::kErased};
  std::uint32_t at = 0x200;
  for (const RangeMark m : marks) {
    p.Apply(ProjectEdit::Mark(at, at + 0x10, m));
    at += 0x10;
  }
  return p;
}

}  // namespace

TEST(ProjectFile, EveryFieldRoundTripsInAddressOrder) {
  const Project p = Full();
  const std::string text = tolvane::test::JoinedLines(tolvane::FormatProject(p));
  const Project back = tolvane::ParseProject(text, "x.tolvane");
  EXPECT_TRUE(back == p) << text;
  EXPECT_EQ(tolvane::test::JoinedLines(tolvane::FormatProject(back)), text);
  EXPECT_EQ(back.Ranges().size(), 6u);
  EXPECT_EQ(back.LineOf("names.code", 0x40) > 0, true);
  // The device's and the set's lines, for a message about a conflict with the options.
  EXPECT_EQ(back.LineOf("device", 0), 3u) << text;
  EXPECT_EQ(back.LineOf("instruction_set", 0), 4u);
  // Keys of a table by address, whatever order the edits came in.
  EXPECT_LT(text.find("0x000040 = \"main\""), text.find("0x01FFFE = \"far_away\""));
  EXPECT_NE(text.find("0xF80 = \"leds\""), std::string::npos);
  // Text beyond ASCII is written as escapes.
  EXPECT_NE(text.find("\"Gr\\u00FC\\u00DFe, 5 \\u00B5s\""), std::string::npos) << text;

  tolvane::test::TempDir tmp;
  const fs::path file = tmp.path() / "a.hex.tolvane";
  tolvane::WriteProject(file, p);
  EXPECT_TRUE(tolvane::ReadProject(file) == p);
  EXPECT_TRUE(tolvane::ReadProject(tmp.path() / "missing.tolvane").Empty());
}

TEST(ProjectFile, DamageIsRefusedWholeWithLineAndReason) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t line;
    const char* message;
  };
  const std::string f = "format = 1\n";
  const Case cases[] = {
      {"TOML syntax", f + "[names.code\n", 2, "TOML"},
      {"beyond ASCII",
       f + "[comments]\n0x000040 = \"Gr\xC3\xBC\xC3\x9F"
           "e\"\n",
       3, "\\uXXXX escape"},
      {"beyond ASCII outside a string", f + "\xD0\x82 = 1\n", 2, "beyond ASCII"},
      {"no format", "device = \"18F452\"\n", 1, "not a project file"},
      {"newer format", "format = 2\n", 1, "reads format 1"},
      {"format as text", "format = \"1\"\n", 1, "a number is expected"},
      {"unknown key", f + "colour = \"red\"\n", 2, "unknown key 'colour'"},
      {"unknown names table", f + "[names.bits]\n0x000 = \"x\"\n", 2, "names.bits: unknown table"},
      {"device with a blank", f + "device = \"18F 452\"\n", 2, "letters and digits"},
      {"unknown set", f + "instruction_set = \"xinst\"\n", 2, "\"standard\" or \"extended\""},
      {"name as number", f + "[names.code]\n0x000040 = 12\n", 3, "a string in quotes is expected"},
      {"key not an address", f + "[names.code]\nmain = \"main\"\n", 3, "'main' is no address"},
      {"odd address", f + "[names.code]\n0x000041 = \"main\"\n", 3, "odd"},
      {"beyond program memory", f + "[comments]\n0x200000 = \"x\"\n", 3, "not in program memory"},
      {"register beyond 0xFFF", f + "[names.registers]\n0x1000 = \"x\"\n", 3, "no register address"},
      {"name twice", f + "[names.code]\n0x000040 = \"main\"\n[names.registers]\n0x020 = \"main\"\n", 5,
       "'main' already names code 0x000040"},
      {"code and data name at one address",
       f + "[names.code]\n0x000040 = \"first\"\n[names.data]\n0x000040 = \"second\"\n", 5, "named 'first' already"},
      {"name refused", f + "[names.code]\n0x000040 = \"1st\"\n", 3,
       "names.code 0x000040 = \"1st\": a name cannot start"},
      {"newline in a comment", f + "[comments]\n0x000040 = \"a\\nb\"\n", 3, "control characters"},
      {"comment too long", f + "[comments]\n0x000040 = \"" + std::string(201, 'x') + "\"\n", 3, "at most 200"},
      {"BSR of 16", f + "[bsr]\n0x000100 = 16\n", 3, "from 0 to 15"},
      {"entries not a list", f + "entries = 0x100\n", 2, "a list of addresses"},
      {"bad digest", f + "[image]\nsize = 4\nsha256 = \"ABC\"\n", 4, "64 lower-case hex digits"},
      {"image without size", f + "[image]\nsha256 = \"" + std::string(64, '0') + "\"\n", 2, "both size and sha256"},
      {"range backwards", f + "[[ranges]]\nstart = 0x100\nend = 0x80\nmark = \"code\"\n", 2, "end after its start"},
      {"range without mark", f + "[[ranges]]\nstart = 0x100\nend = 0x180\n", 2, "a start, an end and a mark"},
      {"unknown mark", f + "[[ranges]]\nstart = 0x100\nend = 0x180\nmark = \"bits\"\n", 5, "code, bytes"},
      {"overlapping ranges",
       f + "[[ranges]]\nstart = 0x100\nend = 0x180\nmark = \"code\"\n[[ranges]]\nstart = 0x170\nend = 0x190\nmark = "
           "\"text\"\n",
       6, "overlaps the range from line 2"},
      // An address written twice, in two spellings (two keys to TOML).
      {"an address twice: short and long", f + "[names.code]\n0x40 = \"main\"\n0x000040 = \"main\"\n", 4,
       "names.code 0x000040: the same address as on line 3"},
      {"upper-case X", f + "[names.code]\n0x000040 = \"main\"\n0X40 = \"start\"\n", 4, "as on line 3"},
      {"upper- and lower-case digits", f + "[names.code]\n0x0000aa = \"first\"\n0x0000AA = \"second\"\n", 4,
       "as on line 3"},
      {"registers", f + "[names.registers]\n0x020 = \"count\"\n0x20 = \"count2\"\n", 4,
       "names.registers 0x020: the same address as on line 3"},
      {"comments", f + "[comments]\n0x000046 = \"one\"\n0x46 = \"two\"\n", 4, "comments 0x000046: the same"},
      {"headers", f + "[headers]\n0x40 = \"one\"\n0x0040 = \"two\"\n", 4, "headers 0x000040: the same"},
      {"bsr", f + "[bsr]\n0x100 = 1\n0x000100 = 1\n", 4, "bsr 0x000100: the same address as on line 3"},
      {"entries", f + "entries = [\n  0x100,\n  0x000100,\n]\n", 4, "entries 0x000100: the same address as on line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      tolvane::ParseProject(c.text, "x.tolvane");
      ADD_FAILURE() << "accepted:\n" << c.text;
    } catch (const InputError& e) {
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Keys and lines that would run the TOML reader out of stack are refused
// before it reads them, with their line; dots, brackets and quotes inside
// strings and comments are no keys.
TEST(ProjectFile, KeysAndLinesBeyondBoundsRefusedBeforeParsing) {
  const auto dotted = [](std::size_t parts, const char* dot = ".") {
    std::string key = "a";
    for (std::size_t i = 1; i < parts; ++i) (key += dot) += "a";
    return key;
  };
  const auto lists = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const auto tables = [](std::size_t depth) {
    std::string t;
    for (std::size_t i = 0; i < depth; ++i) t += "{a=";
    return t + "1" + std::string(depth, '}');
  };
  struct Case {
    const char* what;
    std::string text;
    std::size_t line;
    const char* message;  // the reason; empty: the bounds pass it on to the TOML reader
  };
  const std::string f = "format = 1\n";
  const Case cases[] = {
      {"a key of 228,000 parts", f + dotted(228000) + " = 1\n", 2, "a key of more than 16 parts"},
      {"a table header of 228,000 parts", f + "[" + dotted(228000) + "]\n", 2, "a key of more than 16 parts"},
      {"an array-of-tables header", f + "\n[[" + dotted(17) + "]]\n", 3, "a key of more than 16 parts"},
      {"a key inside an inline table", f + "t = { x = 1, " + dotted(17) + " = 2 }\n", 2, "more than 16 parts"},
      {"17 parts with blanks", f + dotted(17, " . ") + " = 1\n", 2, "more than 16 parts"},
      {"16 parts", f + dotted(16) + " = 1\n", 2, ""},
      {"a line of 65,537 characters", f + "x = \"" + std::string(65531, 'x') + "\"\n", 2, "a line longer than 65536"},
      {"a line of 65,536 characters", f + "x = \"" + std::string(65530, 'x') + "\"\n", 2, ""},
      {"a long comment", f + "# " + std::string(70000, '#') + "\n", 2, "a line longer than"},
      {"lists 33 deep", f + "x = " + lists(33) + "\n", 2, "nested more than 32 deep"},
      {"lists 32 deep", f + "x = " + lists(32) + "\n", 2, ""},
      {"tables 33 deep", f + "x = " + tables(33) + "\n", 2, "nested more than 32 deep"},
      {"dots in strings", f + "device = \"" + dotted(40) + "\"\n", 2, ""},
      {"dots in a literal string", f + "device = '" + dotted(40) + "'\n", 2, ""},
      {"an escaped quote", f + "device = \"\\\" " + dotted(40) + "\"\n", 2, ""},
      {"a multi-line string", f + "device = \"\"\"\n" + dotted(40) + "\n\"\"\"\"\"\n", 2, ""},
      {"a multi-line literal", f + "device = '''[[[[\n" + lists(40) + "\n'''\n", 2, ""},
      {"a comment", f + "# " + dotted(40) + lists(40) + "\ncolour = 1\n", 2, ""},
      {"beyond ASCII in a comment", f + "# Gr\xC3\xBC\n", 2, "beyond ASCII"},
      {"after a multi-line string", f + "x = \"\"\"\n\n\"\"\"\n" + dotted(17) + " = 1\n", 5, "more than 16 parts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      tolvane::ParseProject(c.text, "x.tolvane");
      ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
      const std::string what = e.what();
      if (*c.message == '\0') {
        // Past the bounds, the TOML reader or the project's own checks refuse it.
        for (const char* bound : {"parts", "longer than", "nested more", "beyond ASCII"})
          EXPECT_EQ(what.find(bound), std::string::npos) << what;
        continue;
      }
      EXPECT_EQ(e.line(), c.line) << what;
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
    }
  }
}

// A project of very many entries is written in lines that stay short, and
// read back whole.
TEST(ProjectFile, ManyEntriesWrittenOneALine) {
  Project p;
  for (std::uint32_t a = 0; a < 2 * 20000; a += 2) {
    ProjectEdit entry;
    entry.kind = ProjectEdit::Kind::kEntry;
    entry.address = a;
    entry.value = 1;
    p.Apply(entry);
  }
  const tolvane::TextLines lines = tolvane::FormatProject(p);
  for (const std::string_view line : lines) ASSERT_LE(line.size(), 100u) << line.substr(0, 100);
  const Project back = tolvane::ParseProject(tolvane::test::JoinedLines(lines), "x.tolvane");
  EXPECT_TRUE(back == p);
}

TEST(ProjectFile, NamesAndCommentsRefusedAndWhy) {
  struct Case {
    std::string name;
    const char* reason;  // empty: taken
  };
  const Case names[] = {
      {"main", ""},
      {"_x?1", ""},
      {"Loop_2", ""},
      {"", "empty"},
      {"1st", "start with a digit"},
      {"a;b", "';'"},
      {"a b", "not ' '"},
      {"a\nb", "control characters"},
      {"a\tb", "control characters"},
      {"a-b", "not '-'"},
      {std::string(65, 'n'), "at most 64"},
      {"org", "a word of gpasm's"},
      {"EQU", "a word of gpasm's"},
      {"high", "a word of gpasm's"},
      {"BANKED", "a word of gpasm's"},
      {"L_000040", "the program's own label names"},
      {"r_00ABCD", "the program's own label names"},
      {"RESET_VECTOR", "the program's own label names"},
  };
  for (const Case& c : names) {
    SCOPED_TRACE(c.name);
    const std::string why = tolvane::NameRefusal(c.name);
    if (*c.reason == '\0')
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  tolvane::ReservedNames reserved;
  reserved.upper.insert("PORTA");
  EXPECT_NE(tolvane::NameRefusal("porta", &reserved), "");
  EXPECT_EQ(tolvane::NameRefusal("porta"), "");

  EXPECT_EQ(tolvane::CommentRefusal("plain text; with \"quotes\" and Grüße"), "");
  EXPECT_EQ(tolvane::CommentRefusal(std::string(200, 'c')), "");
  // The limit counts characters: 200 of two, three or four bytes each are taken, 201 are not.
  for (const std::string ch : {"\xC3\xBC", "\xE6\x97\xA5", "\xF0\x9F\x98\x80"}) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += ch;
    EXPECT_EQ(tolvane::CommentRefusal(text), "");
    EXPECT_NE(tolvane::CommentRefusal(text + ch).find("(this one 201)"), std::string::npos);
  }
  // A character beyond ASCII in a name is named whole.
  EXPECT_NE(tolvane::NameRefusal("caf\xC3\xA9").find("(not '\xC3\xA9')"), std::string::npos);
  EXPECT_NE(tolvane::NameRefusal("caf\xC3").find("(not '\\xC3')"), std::string::npos);
  for (const std::string& bad : {std::string("a\rb"), std::string("a\x1b[2Jb"), std::string("tab\there"),
                                 std::string("\xC3"), std::string("\xC2\x85"), std::string(201, 'c')})
    EXPECT_NE(tolvane::CommentRefusal(bad), "") << bad;
}

TEST(ProjectFile, EditsUndoneInReverseGiveBackTheProject) {
  Project p = Full();
  const Project before = p;
  const std::vector<ProjectEdit> edits = {
      ProjectEdit::SetName(NameKind::kCode, 0x40, "start"),  // rename
      ProjectEdit::SetName(NameKind::kCode, 0x80, "main"),   // a freed name used again
      ProjectEdit::RemoveName(NameKind::kRegister, 0x020),
      ProjectEdit::SetComment(0x46, std::nullopt),
      ProjectEdit::SetComment(0x50, "new"),
      ProjectEdit::SetHeader(0x40, "renamed"),
      ProjectEdit::Mark(0x208, 0x238, RangeMark::kText),  // across three ranges
      ProjectEdit::Mark(0x1000, 0x1100, RangeMark::kCode),
      ProjectEdit::Mark(0x1040, 0x1060, RangeMark::kWords),  // splits one
      ProjectEdit::Unmark(0x200, 0x300),
  };
  std::vector<ProjectEdit> undo;
  for (const ProjectEdit& e : edits) undo.push_back(p.Apply(e));
  EXPECT_EQ(*p.NameAt(NameKind::kCode, 0x80), "main");
  EXPECT_EQ(p.Ranges(), (std::vector<MarkedRange>{{0x1000, 0x1040, RangeMark::kCode},
                                                  {0x1040, 0x1060, RangeMark::kWords},
                                                  {0x1060, 0x1100, RangeMark::kCode}}));
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) p.Apply(*it);
  EXPECT_TRUE(p == before) << tolvane::test::JoinedLines(tolvane::FormatProject(p));

  // Refused edits change nothing.
  EXPECT_NE(p.Refusal(ProjectEdit::SetName(NameKind::kData, 0x300, "main")), "");
  EXPECT_THROW(p.Apply(ProjectEdit::SetName(NameKind::kData, 0x300, "main")), InputError);
  EXPECT_THROW(p.Apply(ProjectEdit::SetComment(0x300, "two\nlines")), InputError);
  EXPECT_THROW(p.Apply(ProjectEdit::Mark(0x301, 0x400, RangeMark::kCode)), InputError);
  EXPECT_TRUE(p == before);
}

TEST(ProjectFile, IdentityIsTheDigestOfAddressedRuns) {
  tolvane::MemoryImage image;
  const std::uint8_t a[] = {0x12, 0x34}, b[] = {0xAB};
  image.Write(0, a, 2);
  image.Write(0x300000, b, 1);
  const tolvane::ImageIdentity id = tolvane::IdentityOf(image);
  EXPECT_EQ(id.size, 3u);
  // sha256(00000000 00000002 1234 00300000 00000001 AB), as Python's hashlib gives it.
  EXPECT_EQ(id.sha256, "b5b729b4e4970a35d91919f2d0cc5cb5d34d26a20aebffb0d9e77df78c1fde3f");
  tolvane::MemoryImage moved;
  moved.Write(2, a, 2);
  moved.Write(0x300000, b, 1);
  EXPECT_NE(tolvane::IdentityOf(moved).sha256, id.sha256);
}

TEST(ProjectFile, HintsCarryEntriesRangesAndBsr) {
  const tolvane::AnalysisHints h = Full().Hints();
  EXPECT_EQ(h.entries, (std::vector<std::uint32_t>{0x100}));
  ASSERT_EQ(h.ranges.size(), 6u);
  using Mark = tolvane::AnalysisHints::Mark;
  const Mark expected[] = {Mark::kCode, Mark::kBytes, Mark::kData, Mark::kText, Mark::kAddressTable, Mark::kErased};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(h.ranges[i].mark, expected[i]) << i;
  ASSERT_EQ(h.bsr.size(), 1u);
  EXPECT_EQ(h.bsr[0].value, 15);
}
