// Every word of gpasm's that a name may not be, proved with gpasm itself: as
// a code label, a data label or a register name in source shaped as the
// program writes it, each breaks the assembly (an error, or other bytes than
// a plain name gives). Names that only look like them are taken and assemble.
#include "project/gpasm_words.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "project/project.h"
#include "support/gpasm.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using tolvane::GpasmWord;
using tolvane::test::TempDir;

namespace {

enum class Use { kCodeLabel, kDataLabel, kRegister };
constexpr Use kUses[] = {Use::kCodeLabel, Use::kDataLabel, Use::kRegister};

// A small program using `name` as the source does: a label branched to, a
// label of data, or a register named by EQU. The source defines ACCESS,
// BANKED and FAST itself, or (with a device) takes them from the include file.
std::string Snippet(const std::string& name, Use use, bool include, const std::string& part) {
  std::string s = "\tprocessor\t" + part + "\n";
  if (include)
    s += "\t#include\t<" + part + ".inc>\n";
  else
    s += "ACCESS\tEQU\t0\nBANKED\tEQU\t1\nFAST\tEQU\t1\n";
  if (use == Use::kRegister) s += name + "\tEQU\t0x020\n";
  s += "\torg\t0x000000\n";
  s += use == Use::kCodeLabel   ? "\tbra\t" + name + "\n"
       : use == Use::kDataLabel ? "\tmovlw\tlow " + name + "\n"
                                : "\tclrf\t" + name + ", ACCESS\n";
  s += "\tincf\t0x21, F, ACCESS\n\tmovf\t0x22, W, BANKED\n\tretfie\tFAST\n";
  if (use == Use::kCodeLabel) s += name + ":\n\tnop\n";
  if (use == Use::kDataLabel) s += name + ":\n\tdb\t0x12, 0x34\n";
  return s + "\tend\n";
}

class Gpasm {
 public:
  // The HEX text gpasm makes of the source, or empty when it refuses it.
  std::string Assembled(const std::string& source) {
    const fs::path asmFile = tmp_.Write("t" + std::to_string(n_) + ".asm", source);
    const fs::path hex = tmp_.path() / ("t" + std::to_string(n_++) + ".hex");
    const auto r = tolvane::test::RunProgram("gpasm", {"-a", "inhx32", "-o", hex.string(), asmFile.string()});
    return r.status == 0 ? tolvane::test::ReadFile(hex) : std::string();
  }

  // Whether `name` makes the snippets assemble otherwise than a plain name.
  bool Breaks(const std::string& name, const std::string& part = "p18f452") {
    for (const bool include : {false, true})
      for (const Use use : kUses) {
        std::string& plain = plain_[{part, include, static_cast<int>(use)}];
        if (plain.empty()) plain = Assembled(Snippet("plain_name", use, include, part));
        EXPECT_FALSE(plain.empty()) << "the plain snippet does not assemble";
        if (Assembled(Snippet(name, use, include, part)) != plain) return true;
      }
    return false;
  }

 private:
  TempDir tmp_;
  int n_ = 0;
  std::map<std::tuple<std::string, bool, int>, std::string> plain_;
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "ClRc": another case, as gpasm takes directives in any.
std::string Mixed(std::string_view s) {
  std::string out = Lower(s);
  for (std::size_t i = 0; i < out.size(); i += 2)
    if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
  return out;
}

}  // namespace

TEST(GpasmWords, EachRefusedWordBreaksTheSource) {
  ASSERT_TRUE(tolvane::test::HaveGpasm()) << tolvane::test::kNoGputils;
  Gpasm gpasm;
  for (const GpasmWord& w : tolvane::GpasmWords()) {
    const std::string word(w.word);
    SCOPED_TRACE(word);
    EXPECT_NE(tolvane::NameRefusal(word), "");
    // F is a bit's name in some include files (the PIC18F2580's, CAN's).
    EXPECT_TRUE(gpasm.Breaks(word, word == "F" ? "p18f2580" : "p18f452")) << "gpasm takes it as a plain name";
    switch (w.kind) {
      case GpasmWord::Kind::kDirective:
      case GpasmWord::Kind::kPseudoInstruction:
        // Read in any case: in any case refused, and breaking.
        for (const std::string& other : {Lower(word), Mixed(word)}) {
          EXPECT_NE(tolvane::NameRefusal(other), "") << other;
          EXPECT_TRUE(gpasm.Breaks(other)) << other;
        }
        break;
      case GpasmWord::Kind::kOperand:
        // Symbols: the source and the include files spell them in upper
        // case; refused in any case all the same, as gpasm -i reads them.
        EXPECT_NE(tolvane::NameRefusal(Lower(word)), "");
        break;
      case GpasmWord::Kind::kSymbol:
        // gpasm's own symbols: in their own case only.
        EXPECT_EQ(tolvane::NameRefusal(Lower(word)), "");
        break;
    }
  }
  // A processor's symbol, for the processor gpasm assembles for.
  for (const auto& [name, part] : std::vector<std::pair<std::string, std::string>>{
           {"__18F452", "p18f452"}, {"__18F4550", "p18f4550"}, {"__18LF46K22", "p18lf46k22"}}) {
    SCOPED_TRACE(name);
    EXPECT_NE(tolvane::NameRefusal(name).find("symbol of a processor"), std::string::npos);
    EXPECT_TRUE(gpasm.Breaks(name, part));
  }
}

TEST(GpasmWords, NamesThatOnlyLookLikeThemAreTakenAndAssemble) {
  ASSERT_TRUE(tolvane::test::HaveGpasm()) << tolvane::test::kNoGputils;
  Gpasm gpasm;
  // gpasm's symbols are case-sensitive: its own are in upper case.
  for (const char* name : {"_18F452", "__18f452", "__CODE_STARTED", "CODE_START", "__code_start", "clrc_1", "skpz2",
                           "expanded", "my_trap", "Accessed", "tgcx", "__sdcc_gsinit_startup", "elif"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(tolvane::NameRefusal(name), "");
    EXPECT_FALSE(gpasm.Breaks(name));
  }
}

TEST(GpasmWords, ReasonSaysWhatTheWordIs) {
  const std::pair<const char*, const char*> cases[] = {
      {"Clrc", "a pseudo-instruction of gpasm's"},    {"trap", "a pseudo-instruction of gpasm's"},
      {"noexpand", "a word of gpasm's (a directive"}, {"IDATA_ACS", "a word of gpasm's (a directive"},
      {"fast", "an operand the source uses"},         {"__CODE_END", "a symbol gpasm defines itself"},
      {"__18F2550", "symbol of a processor"},
  };
  for (const auto& [name, why] : cases) EXPECT_NE(tolvane::NameRefusal(name).find(why), std::string::npos) << name;
}
