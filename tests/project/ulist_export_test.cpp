// The label file export as gpdasm reads it: every file exported from a
// table of projects is fed to gpdasm -k, which must read it without an
// error and give back every name written; a name gpdasm cannot read is
// written in a form it can, or left out with a warning that names it.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>

#include "project/ulist.h"
#include "support/test_support.h"
#include "text/textfile.h"

namespace {

using tolvane::NameKind;
using tolvane::Project;
using tolvane::ProjectEdit;
using tolvane::RangeMark;

const std::filesystem::path kBlink = std::filesystem::path(TOLVANE_SOURCE_DIR) / "examples" / "blink.hex";

struct Export {
  const char* what;
  Project (*project)();
  std::vector<std::string> written;  // "NAME = ADDRESS" lines expected in the file
  std::vector<std::string> warned;   // names the warnings must name
};
void PrintTo(const Export& e, std::ostream* os) { *os << e.what; }

Project Named(std::initializer_list<std::tuple<NameKind, std::uint32_t, const char*>> names) {
  Project p;
  for (const auto& [kind, address, name] : names) p.Apply(ProjectEdit::SetName(kind, address, name));
  return p;
}

class UlistForGpdasm : public ::testing::TestWithParam<Export> {};

TEST_P(UlistForGpdasm, GpdasmReadsItAndGivesBackEveryName) {
  const Export& e = GetParam();
  const Project project = e.project();
  const tolvane::MemoryImage image = tolvane::MemoryImage::FromHexLines(tolvane::ReadTextLines(kBlink));
  std::vector<std::string> warnings;
  const tolvane::TextLines lines = tolvane::FormatUlist(project, &image, &warnings);
  std::vector<std::string> written;
  const std::regex entry(R"(^([A-Za-z_][A-Za-z0-9_]*) = (0x[0-9A-F]+(:0x[0-9A-F]+)?)$)");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line(lines[i]);
    if (line.empty() || line[0] == ';' || line[0] == '[' || line[0] == '<' || line == "}") continue;
    ASSERT_TRUE(std::regex_match(line, entry)) << line;
    written.push_back(line);
  }
  EXPECT_EQ(written, e.written);
  std::string told;
  for (const std::string& w : warnings) told += w + "\n";
  EXPECT_EQ(warnings.size(), e.warned.size()) << told;
  for (const std::string& name : e.warned) EXPECT_NE(told.find("'" + name + "'"), std::string::npos) << told;

  tolvane::test::TempDir tmp;
  const std::filesystem::path file = tmp.path() / "blink.ulist";
  tolvane::WriteLinesAtomic(file, lines, "\n");
  const auto gpdasm =
      tolvane::test::RunProgram("gpdasm", {"-p", "p18f452", "-k", file.string(), "-n", "-s", kBlink.string()});
  ASSERT_EQ(gpdasm.status, 0) << tolvane::test::kNoGputils << gpdasm.err;
  EXPECT_EQ(gpdasm.err, "");
  EXPECT_EQ(gpdasm.out.rfind("\n", 0), 0u) << "gpdasm echoed what it could not read:\n" << gpdasm.out.substr(0, 80);
  for (const std::string& line : written) {
    const std::string name = line.substr(0, line.find(' '));
    EXPECT_TRUE(std::regex_search(gpdasm.out, std::regex("\n" + name + " "))) << name << " not shown by gpdasm";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Projects, UlistForGpdasm,
    ::testing::Values(Export{"names gpdasm reads as they are",
                             [] {
                               Project p = Named({{NameKind::kCode, 0x40, "start"},
                                                  {NameKind::kCode, 0x5E, "delay"},
                                                  {NameKind::kData, 0x200, "msg"},
                                                  {NameKind::kRegister, 0x020, "count"}});
                               p.Apply(ProjectEdit::Mark(0x200, 0x208, RangeMark::kText));
                               return p;
                             },
                             {"start = 0x000040", "delay = 0x00005E", "msg = 0x000200:0x000207", "count = 0x020"},
                             {}},
                      // gpasm takes '?' in a name, gpdasm does not: it is written as '_'.
                      Export{"question marks anywhere",
                             [] {
                               Project p = Named({{NameKind::kCode, 0x40, "?start"},
                                                  {NameKind::kCode, 0x4C, "loop?"},
                                                  {NameKind::kCode, 0x5E, "de?lay"},
                                                  {NameKind::kCode, 0x6E, "show"},
                                                  {NameKind::kData, 0x200, "msg?"},
                                                  {NameKind::kRegister, 0x020, "count?"},
                                                  {NameKind::kRegister, 0x021, "t?mp"}});
                               p.Apply(ProjectEdit::Mark(0x200, 0x208, RangeMark::kText));
                               return p;
                             },
                             {"_start = 0x000040", "loop_ = 0x00004C", "de_lay = 0x00005E", "show = 0x00006E",
                              "msg_ = 0x000200:0x000207", "count_ = 0x020", "t_mp = 0x021"},
                             {"?start", "loop?", "de?lay", "msg?", "count?", "t?mp"}},
                      // The name that needs no change keeps it, wherever it stands.
                      Export{"a form another name has",
                             [] {
                               return Named({{NameKind::kCode, 0x40, "a?"},
                                             {NameKind::kCode, 0x4C, "a_"},
                                             {NameKind::kCode, 0x5E, "b?"}});
                             },
                             {"a_ = 0x00004C", "b_ = 0x00005E"},
                             {"a?", "b?"}},
                      Export{"a name where the image holds nothing",
                             [] {
                               return Named({{NameKind::kCode, 0x40, "start"}, {NameKind::kCode, 0x1FFFE, "far_away"}});
                             },
                             {"start = 0x000040"},
                             {"far_away"}},
                      Export{"a range holding names and a range past the image",
                             [] {
                               Project p = Named({{NameKind::kCode, 0x40, "start"},
                                                  {NameKind::kData, 0x200, "msg"},
                                                  {NameKind::kData, 0x204, "tail"},
                                                  {NameKind::kData, 0x206, "end_"}});
                               p.Apply(ProjectEdit::Mark(0x200, 0x208, RangeMark::kText));
                               p.Apply(ProjectEdit::Mark(0x206, 0x220, RangeMark::kBytes));
                               return p;
                             },
                             {"start = 0x000040", "msg = 0x000200", "tail = 0x000204", "end_ = 0x000206"},
                             {"msg", "end_"}}),
    [](const ::testing::TestParamInfo<Export>& test) { return tolvane::test::TestNameOf(test.param.what); });

// The file of a project with '?' names reads back into a project as
// written: the names in the form gpdasm reads, the range as data.
TEST(UlistForGpdasm, WrittenFormsReadBack) {
  Project p =
      Named({{NameKind::kCode, 0x40, "?start"}, {NameKind::kData, 0x200, "msg?"}, {NameKind::kRegister, 0x20, "c?"}});
  p.Apply(ProjectEdit::Mark(0x200, 0x208, RangeMark::kText));
  Project back;
  tolvane::ImportUlist(back, tolvane::FormatUlist(p));
  EXPECT_EQ(back.Names(NameKind::kCode), (std::map<std::uint32_t, std::string>{{0x40, "_start"}}));
  EXPECT_EQ(back.Names(NameKind::kData), (std::map<std::uint32_t, std::string>{{0x200, "msg_"}}));
  EXPECT_EQ(back.Names(NameKind::kRegister), (std::map<std::uint32_t, std::string>{{0x20, "c_"}}));
  ASSERT_EQ(back.Ranges().size(), 1u);
  EXPECT_EQ(back.Ranges()[0].end, 0x208u);
}

}  // namespace
