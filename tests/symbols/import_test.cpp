// What a project and the analysis take from symbol files: names a project
// allows (others in a gpasm form, or left out with a warning naming them;
// the reader's own names winning), the function starts, the source lines
// as comments; and a symbol file that cannot put any text of its own into
// the source Tolvane writes.
#include <gtest/gtest.h>

#include <regex>

#include "analysis/analysis.h"
#include "output/source/source_printer.h"
#include "support/gpasm.h"
#include "support/test_support.h"
#include "symbols/import.h"
#include "symbols/symbols_test_support.h"
#include "text/textfile.h"

namespace {

using tolvane::ImportedName;
using tolvane::NameKind;
using tolvane::ParseSymbolFile;
using tolvane::Project;
using tolvane::ProjectEdit;
using tolvane::ReadSymbolFile;
using tolvane::SymbolFile;
using tolvane::test::Built;
using tolvane::test::ImageOf;

using Name = std::tuple<NameKind, std::uint32_t, std::string>;
std::vector<Name> Names(const tolvane::ImportedNames& in) {
  std::vector<Name> out;
  for (const ImportedName& n : in.names) out.emplace_back(n.kind, n.address, n.name);
  return out;
}
std::string Messages(const tolvane::ImportedNames& in) {
  std::string s;
  for (const auto& m : in.messages) s += m.Format() + "\n";
  return s;
}

// XC8 symbols with names gpasm has no use for, and some a project refuses.
const std::string kAwkward =
    "_main 100 0 CODE 0\n"
    "__end_of_main 10E 0 CODE 0\n"
    "x;org 120 0 CODE 0\n"
    "a\"b 104 0 CODE 0\n"
    "end 108 0 CODE 0\n"
    "L_000122 122 0 CODE 0\n"
    "a_name_of_seventy_characters_is_longer_than_any_name_a_project_holds_ 126 0 CODE 0\n"
    "9lives 128 0 CODE 0\n"
    "dup 10A 0 CODE 0\n"
    "dup 10C 0 CODE 0\n"
    "_odd 103 0 CODE 0\n"
    "_counter 60 0 COMRAM 1\n"
    "x\x1b[2J 61 0 COMRAM 1\n"
    "_PORTB F81 0 COMRAM 1\n"
    "_far 1000 0 BANK16 1\n"
    "_eeval F00000 0 EEDATA 0\n";

TEST(SymbolImport, NamesComeInAsGpasmNamesOrAreLeftOutWithAWarning) {
  const std::vector<SymbolFile> files{ParseSymbolFile(kAwkward, "fw.sym")};
  const auto in = tolvane::NamesForProject(files, Project{});
  EXPECT_EQ(Names(in), (std::vector<Name>{{NameKind::kCode, 0x100, "_main"},
                                          {NameKind::kCode, 0x104, "a_b"},
                                          {NameKind::kCode, 0x10A, "dup"},
                                          {NameKind::kCode, 0x10C, "dup_00010C"},
                                          {NameKind::kCode, 0x120, "x_org"},
                                          {NameKind::kCode, 0x128, "_9lives"},
                                          {NameKind::kRegister, 0x060, "_counter"},
                                          {NameKind::kRegister, 0x061, "x__2J"},
                                          {NameKind::kRegister, 0xF81, "_PORTB"}}));
  const std::string messages = Messages(in);
  for (const char* left : {"fw.sym:5: warning: 'end' is left out: 'end' is a word of gpasm's",
                           "fw.sym:6: warning: 'L_000122' is left out: 'L_000122' has the form of the program's own",
                           "fw.sym:7: warning: 'a_name_of_seventy", "is left out: a name has at most 64 characters"})
    EXPECT_NE(messages.find(left), std::string::npos) << left << "\n" << messages;
  EXPECT_NE(messages.find("fw.sym: warning: 5 names are taken in another form"), std::string::npos) << messages;
  // A name's bytes that could act on a terminal are shown as escapes.
  EXPECT_NE(messages.find("'x;org' as 'x_org', '9lives' as '_9lives', 'x\\x1B[2J' as 'x__2J'"), std::string::npos)
      << messages;
  EXPECT_EQ(in.names[4].original, "x;org");
  EXPECT_EQ(in.names[4].origin, "fw.sym:3");

  // The edits make a project that holds just these names.
  Project p;
  for (const ProjectEdit& e : tolvane::NameEdits(in)) {
    ASSERT_EQ(p.Refusal(e), "") << *e.text;
    p.Apply(e);
  }
  EXPECT_EQ(p.Names(NameKind::kCode).size(), 6u);
  EXPECT_EQ(p.Names(NameKind::kRegister).size(), 3u);
}

TEST(SymbolImport, TheReadersNamesAndTheDevicesRegistersWin) {
  Project p;
  p.Apply(ProjectEdit::SetName(NameKind::kCode, 0x100, "entry"));
  p.Apply(ProjectEdit::SetName(NameKind::kData, 0x120, "text"));  // a data name: no code name beside it
  p.Apply(ProjectEdit::SetName(NameKind::kRegister, 0x060, "cnt"));
  p.Apply(ProjectEdit::SetName(NameKind::kCode, 0x200, "a_b"));
  tolvane::SfrTable sfr;
  sfr.AddDeviceEntry("F81 PORTB");
  const auto in = tolvane::NamesForProject({ParseSymbolFile(kAwkward, "fw.sym")}, p, nullptr, &sfr);
  EXPECT_EQ(Names(in), (std::vector<Name>{{NameKind::kCode, 0x104, "a_b_000104"},
                                          {NameKind::kCode, 0x10A, "dup"},
                                          {NameKind::kCode, 0x10C, "dup_00010C"},
                                          {NameKind::kCode, 0x128, "_9lives"},
                                          {NameKind::kRegister, 0x061, "x__2J"}}));
  // A mnemonic or a symbol of the device's include file is a reserved name.
  tolvane::ReservedNames reserved;
  reserved.upper = {"DUP"};
  const auto strict = tolvane::NamesForProject({ParseSymbolFile(kAwkward, "fw.sym")}, Project{}, &reserved);
  for (const auto& n : strict.names) EXPECT_NE(n.name.rfind("dup", 0), 0u) << n.name;
  EXPECT_NE(Messages(strict).find("fw.sym:9: warning: 'dup' is left out: 'dup' is a mnemonic"), std::string::npos)
      << Messages(strict);
}

// One name an address: a function before a label, an exported symbol before
// a local one, a name taken as it is before one changed, then the earlier file.
TEST(SymbolImport, TheBestSymbolOfAnAddressNamesIt) {
  const std::string map =
      "gplink-1.4.0\n\n"
      "                              Symbols\n"
      "                     Name    Address   Location    Storage File\n"
      "                ---------  ---------  ---------  --------- ---------\n"
      "                     loop   0x000100    program     static a.asm\n"
      "                   helper   0x000200    program     static a.c\n"
      "                    entry   0x000200    program     extern a.c\n"
      "                  first@1   0x000300    program     extern a.c\n"
      "                   second   0x000300    program     extern a.c\n"
      "                    early   0x000400    program     extern a.c\n";
  const std::string sym = "_main 100 0 CODE 0\n__end_of_main 110 0 CODE 0\n";
  const std::string later =
      map.substr(0, map.find("     loop")) + "                     late   0x000400    program     extern b.c\n";
  const auto in = tolvane::NamesForProject(
      {ParseSymbolFile(map, "a.map"), ParseSymbolFile(sym, "a.sym"), ParseSymbolFile(later, "b.map")}, Project{});
  EXPECT_EQ(Names(in), (std::vector<Name>{{NameKind::kCode, 0x100, "_main"},
                                          {NameKind::kCode, 0x200, "entry"},
                                          {NameKind::kCode, 0x300, "second"},
                                          {NameKind::kCode, 0x400, "early"}}));
}

TEST(SymbolImport, ThreeFilesOfOneBuildGiveEachPlaceOneName) {
  std::vector<SymbolFile> files;
  for (const char* f : {"fw.cod", "fw.map", "fw.cof"}) files.push_back(ReadSymbolFile(Built(f)));
  const auto in = tolvane::NamesForProject(files, Project{});
  EXPECT_EQ(Names(in), (std::vector<Name>{{NameKind::kCode, 0x04, "start"},
                                          {NameKind::kCode, 0x06, "main_loop"},
                                          {NameKind::kCode, 0x10, "delay_ms"},
                                          {NameKind::kCode, 0x12, "inner?"},
                                          {NameKind::kCode, 0x18, "uart_send"},
                                          {NameKind::kCode, 0x1E, "message"},
                                          {NameKind::kRegister, 0x00, "flags"},
                                          {NameKind::kRegister, 0x80, "counter"},
                                          {NameKind::kRegister, 0x81, "scratch"}}));
  EXPECT_EQ(Messages(in), "");
  EXPECT_EQ(tolvane::FunctionStarts(files), (std::vector<std::uint32_t>{0x06, 0x10, 0x18}));
}

// Constants in program memory are data names; what the image does not hold is left out.
TEST(SymbolImport, FunctionStartsAndNamesOnlyWhereTheImageHoldsThem) {
  SymbolFile elf = ReadSymbolFile(Built("prog.elf"));
  SymbolFile sym = ReadSymbolFile(tolvane::test::SymbolData("prog_xc8.sym"));
  const auto image = ImageOf(Built("prog.hex"));
  tolvane::CheckAgainstImage(elf, image);
  tolvane::CheckAgainstImage(sym, image);
  const std::vector<SymbolFile> files{elf, sym};
  EXPECT_EQ(tolvane::FunctionStarts(files), (std::vector<std::uint32_t>{0x008, 0x100, 0x120, 0x128}));
  const auto in = tolvane::NamesForProject(files, Project{});
  std::vector<Name> code;
  for (const Name& n : Names(in))
    if (std::get<0>(n) != NameKind::kRegister) code.push_back(n);
  EXPECT_EQ(code, (std::vector<Name>{{NameKind::kCode, 0x000, "start"},
                                     {NameKind::kCode, 0x008, "_isr"},
                                     {NameKind::kCode, 0x100, "_main"},
                                     {NameKind::kCode, 0x104, "l_loop"},
                                     {NameKind::kCode, 0x120, "_delay"},
                                     {NameKind::kCode, 0x128, "helper"},
                                     {NameKind::kData, 0x200, "_message"}}));
}

// The source lines as comments: the file by the last part of its path,
// the line's text where the source is found, always a comment a project
// allows (no control characters, at most its length, whole UTF-8).
TEST(SymbolImport, SourceLinesBecomeCommentsAProjectAllows) {
  tolvane::test::TempDir tmp;
  std::string source;
  for (int i = 1; i <= 12; ++i) source += "line " + std::to_string(i) + "\n";
  source.replace(source.find("line 10"), 7, "\tPORTB = 0;\t// start\r");
  source.replace(source.find("line 11"), 7, std::string(300, 'x') + "\xC3\xA9");
  source.replace(source.find("line 12"), 7, "bad \xFF byte \x1B[2J");
  tmp.Write("main.c", source);
  SymbolFile cof = ReadSymbolFile(Built("prog.cof"));  // names C:\project\main.c
  tolvane::FillSourceText(cof, tmp.path());
  const auto comments = tolvane::SourceLineComments({cof, ReadSymbolFile(Built("prog.elf"))});
  EXPECT_EQ(comments.at(0x100), "main.c:10: PORTB = 0; // start");
  EXPECT_EQ(comments.at(0x108), "main.c:12: bad ? byte  [2J");
  EXPECT_EQ(comments.at(0x000), "main.c:3: line 3");
  EXPECT_EQ(comments.at(0x008), "main.c:5");  // only the ELF knows it, and its source is not there
  const std::string& long_ = comments.at(0x104);
  EXPECT_EQ(long_.rfind("main.c:11: xxx", 0), 0u);
  EXPECT_LE(long_.size(), tolvane::kMaxCommentLength);
  for (const auto& [a, text] : comments) EXPECT_EQ(tolvane::CommentRefusal(text), "") << text;
}

// Names and source lines of a hostile symbol file in a project: the source
// Tolvane writes holds them only as gpasm names and inside comments, and
// gpasm gives back the image.
TEST(SymbolImport, NothingOfASymbolFileGetsIntoTheSourceButNamesAndComments) {
  const std::string sym =
      "_main 100 0 CODE 0\n__end_of_main 10E 0 CODE 0\n"
      "x\r\v\forg 120 0 CODE 0\n"
      "dw;0x1234 128 0 CODE 0\n"
      "%segments\n%locals\nmain.c\n10 100 0 CODE 0\n11 104 0 CODE 0\n";
  tolvane::test::TempDir tmp;
  tmp.Write("main.c", std::string(9, '\n') + "\torg 0x7000\r\tdw 0x1234\n\"; end\n");
  SymbolFile f = ParseSymbolFile(sym, "evil.sym");
  tolvane::FillSourceText(f, tmp.path());
  const auto image = ImageOf(Built("prog.hex"));
  tolvane::CheckAgainstImage(f, image);
  Project p;
  const auto in = tolvane::NamesForProject({f}, p);
  for (const ProjectEdit& e : tolvane::NameEdits(in)) p.Apply(e);
  for (const auto& [a, text] : tolvane::SourceLineComments({f})) p.Apply(ProjectEdit::SetComment(a, text));
  ASSERT_EQ(p.Comments().size(), 2u);
  const std::regex name("^[A-Za-z_?][A-Za-z0-9_?]*$");
  for (const auto& [a, n] : p.Names(NameKind::kCode)) EXPECT_TRUE(std::regex_match(n, name)) << n;

  tolvane::AnalysisOptions analysisOptions;
  analysisOptions.hints = p.Hints();
  const tolvane::Analysis analysis = tolvane::Analysis::Run(image, analysisOptions);
  tolvane::SourceOptions options;
  options.project = &p;
  const tolvane::TextLines source = tolvane::BuildSource(image, analysis, options, {});
  std::size_t named = 0;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const std::string_view code = source[i].substr(0, source[i].find(';'));
    EXPECT_EQ(code.find("org 0x7000"), std::string_view::npos) << source[i];
    EXPECT_EQ(code.find("dw 0x1234"), std::string_view::npos) << source[i];
    named += source[i].rfind("x___org:", 0) == 0 || source[i].rfind("dw_0x1234:", 0) == 0;
  }
  EXPECT_EQ(named, 2u);
  const std::filesystem::path asmFile = tmp.path() / "evil.asm";
  tolvane::WriteLinesAtomic(asmFile, source, "\n");
  const auto back = tolvane::test::Assemble(asmFile, {"-p", "p18f452"});
  EXPECT_EQ(back.problem, "");
  EXPECT_EQ(tolvane::test::CompareImages(image, back.image), "");
}

}  // namespace
