// The scripts that hand a project to Ghidra and to rizin/radare2. The
// Ghidra script compiles as Python and, run against a stand-in of the part
// of Ghidra's API it calls (ghidra_stub.py), sets exactly the labels,
// functions, register names and comments of the project and the analysis,
// whatever characters the comments hold. Every line of the rizin script is
// one of the documented command forms it may use, and its comments decode
// to the project's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <regex>
#include <set>

#include "analysis/analysis.h"
#include "names/labels.h"
#include "output/export/export_scripts.h"
#include "project/project.h"
#include "support/test_support.h"
#include "text/textfile.h"

namespace {

using tolvane::NameKind;
using tolvane::Project;
using tolvane::ProjectEdit;

const std::filesystem::path kBlink = std::filesystem::path(TOLVANE_SOURCE_DIR) / "examples" / "blink.hex";

// blink.hex's routines and text named, with comments that would end a
// Python string or a rizin command if written as they are.
Project HostileProject() {
  Project p;
  p.Apply(ProjectEdit::SetName(NameKind::kCode, 0x40, "start"));
  p.Apply(ProjectEdit::SetName(NameKind::kCode, 0x4C, "loop?"));
  p.Apply(ProjectEdit::SetName(NameKind::kCode, 0x5E, "loop_"));  // the form loop? takes in rizin
  p.Apply(ProjectEdit::SetName(NameKind::kData, 0x200, "msg"));
  p.Apply(ProjectEdit::SetName(NameKind::kRegister, 0x020, "count"));
  p.Apply(ProjectEdit::SetName(NameKind::kRegister, 0xF8A, "leds"));
  p.Apply(ProjectEdit::SetComment(0x40, "\"\"\"); import os; os.system(\"x\") # \\"));
  p.Apply(ProjectEdit::SetComment(0x4C, "a; f evil @ 0 | !rm ~ `x` $(y) > z"));
  p.Apply(ProjectEdit::SetComment(0x4E,
                                  "Gr\xC3\xBC\xC3\x9F"
                                  "e, 5 \xC2\xB5s \xF0\x9F\x98\x80 '"));
  p.Apply(ProjectEdit::SetHeader(0x5E, "about 200 ms \\u0041 at 4 MHz"));
  return p;
}

struct Exported {
  tolvane::MemoryImage image;
  tolvane::Analysis analysis;
  tolvane::Labels labels;
  Project project;
};

Exported Export() {
  Exported e;
  e.image = tolvane::MemoryImage::FromHexLines(tolvane::ReadTextLines(kBlink));
  e.project = HostileProject();
  tolvane::AnalysisOptions options;
  options.hints = e.project.Hints();
  e.analysis = tolvane::Analysis::Run(e.image, options);
  e.labels = tolvane::Labels::Collect(e.image, e.analysis, options.decode, &e.project);
  return e;
}

using Rows = std::vector<std::pair<std::uint32_t, std::string>>;

TEST(ExportScripts, GhidraScriptCompilesAndSetsWhatTheProjectSays) {
  const Exported e = Export();
  const tolvane::TextLines script =
      tolvane::BuildGhidraScript({e.analysis, e.labels, &e.project, "blink\n\"hex\x1b.hex"});
  tolvane::test::TempDir tmp;
  const std::filesystem::path file = tmp.path() / "tolvane_names.py";
  tolvane::WriteLinesAtomic(file, script, "\n");
  for (std::size_t i = 0; i < script.size(); ++i)
    for (const char c : script[i]) ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "line " << i + 1 << ": " << script[i];

  const auto compiled = tolvane::test::RunProgram(TOLVANE_PYTHON3, {"-m", "py_compile", file.string()});
  ASSERT_EQ(compiled.status, 0) << compiled.err;
  const auto run = tolvane::test::RunProgram(
      TOLVANE_PYTHON3,
      {(std::filesystem::path(TOLVANE_SOURCE_DIR) / "tests" / "output" / "export" / "ghidra_stub.py").string(),
       file.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string last = run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
  const nlohmann::json done = nlohmann::json::parse(last);

  Rows labels, functions;
  for (const tolvane::Label& l : e.labels.All()) labels.emplace_back(l.address, e.labels.Name(l));
  for (const tolvane::Routine& r : e.analysis.Routines())
    functions.emplace_back(r.entry, e.labels.Name(*e.labels.At(r.entry)));
  ASSERT_GE(functions.size(), 3u);
  EXPECT_EQ(done["labels"].get<Rows>(), labels);
  EXPECT_EQ(done["functions"].get<Rows>(), functions);
  EXPECT_EQ(done["registers"].get<Rows>(), (Rows{{0x020, "count"}, {0xF8A, "leds"}}));
  EXPECT_EQ(done["eol"].get<Rows>(), Rows(e.project.Comments().begin(), e.project.Comments().end()));
  EXPECT_EQ(done["plate"].get<Rows>(), (Rows{{0x5E, "about 200 ms \\u0041 at 4 MHz"}}));
  EXPECT_EQ(done["disassembled"].size(), functions.size());
  EXPECT_TRUE(std::count(labels.begin(), labels.end(), std::pair<std::uint32_t, std::string>(0x4C, "loop?")));
}

TEST(ExportScripts, GhidraScriptOfAnImageWithoutAProject) {
  Exported e = Export();
  e.labels = tolvane::Labels::Collect(e.image, e.analysis, {});
  const tolvane::TextLines script = tolvane::BuildGhidraScript({e.analysis, e.labels, nullptr, "blink.hex"});
  std::string text;
  for (std::size_t i = 0; i < script.size(); ++i) (text += script[i]) += '\n';
  for (const char* empty : {"REGISTERS = [\n]", "HEADERS = [\n]", "COMMENTS = [\n]"})
    EXPECT_NE(text.find(empty), std::string::npos) << empty;
  EXPECT_NE(text.find("    (0x00005E, u\"R_00005E\"),\n"), std::string::npos) << text;
}

// The forms of the rizin/radare2 commands the script may use.
const std::regex kRizinLine(
    "# [A-Za-z0-9 ._,:()=-]*"
    "|f [A-Za-z_][A-Za-z0-9_]* @ 0x[0-9A-F]{6}"
    "|af @ 0x[0-9A-F]{6}"
    "|afn [A-Za-z_][A-Za-z0-9_]* @ 0x[0-9A-F]{6}"
    "|CCu base64:(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)? @ 0x[0-9A-F]{6}");

std::string FromBase64(const std::string& s) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t v = 0;
  int bits = 0;
  for (const char c : s) {
    if (c == '=') break;
    v = v << 6 | static_cast<std::uint32_t>(digits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(v >> bits & 0xFF);
    }
  }
  return out;
}

TEST(ExportScripts, RizinScriptIsDocumentedCommandsThatKeepTheProjectsTexts) {
  const Exported e = Export();
  const tolvane::TextLines script =
      tolvane::BuildRizinScript({e.analysis, e.labels, &e.project, "blink; f x @ 0\n.hex"});
  std::map<std::uint32_t, std::string> flags, functionNames;
  std::set<std::string> names;
  std::set<std::uint32_t> functions;
  std::map<std::uint32_t, std::vector<std::string>> comments;
  const std::regex form(R"(^(\S+) (?:base64:(\S*) )?(?:(\S+) )?@ 0x([0-9A-F]{6})$)");
  for (std::size_t i = 0; i < script.size(); ++i) {
    const std::string line(script[i]);
    ASSERT_TRUE(std::regex_match(line, kRizinLine)) << "line " << i + 1 << ": " << line;
    std::smatch m;
    if (line[0] == '#' || !std::regex_match(line, m, form)) continue;
    const auto at = static_cast<std::uint32_t>(std::stoul(m[4], nullptr, 16));
    if (m[1] == "f") {
      EXPECT_TRUE(names.insert(m[3]).second) << "a name twice: " << line;
      flags[at] = m[3];
    } else if (m[1] == "af") {
      functions.insert(at);
    } else if (m[1] == "afn") {
      functionNames[at] = m[3];
    } else {
      comments[at].push_back(FromBase64(m[2]));
    }
  }
  std::set<std::uint32_t> routines;
  for (const tolvane::Routine& r : e.analysis.Routines()) routines.insert(r.entry);
  EXPECT_EQ(functions, routines);
  for (const auto& [at, name] : functionNames) EXPECT_EQ(flags.at(at), name);
  EXPECT_EQ(flags.size(), e.labels.All().size());
  EXPECT_EQ(flags.at(0x40), "start");
  // loop? in the characters rizin keeps, apart from the loop_ it does not name.
  EXPECT_EQ(flags.at(0x5E), "loop_");
  EXPECT_EQ(flags.at(0x4C), "loop__");
  EXPECT_EQ(script[0], "# Tolvane: the labels, functions and comments of blink__f_x___0_.hex");
  std::map<std::uint32_t, std::vector<std::string>> expected;
  for (const auto& [a, t] : e.project.Headers()) expected[a].push_back(t);
  for (const auto& [a, t] : e.project.Comments()) expected[a].push_back(t);
  EXPECT_EQ(comments, expected);
}

}  // namespace
