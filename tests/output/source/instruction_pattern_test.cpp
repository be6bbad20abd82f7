// Instruction patterns: the matching rule, row by row, on lines as the
// source writes them; patterns refused; and "find all" over a source.
#include "output/source/instruction_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "support/program_image.h"

namespace tolvane {
namespace {

struct MatchCase {
  const char* pattern;
  const char* line;
  bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << "'" << c.pattern << "' on '" << c.line << "'"; }

class PatternRule : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PatternRule, MatchesAsTheRuleSays) {
  const MatchCase& c = GetParam();
  const auto pattern = InstructionPattern::Parse(c.pattern);
  ASSERT_TRUE(pattern.has_value());
  EXPECT_EQ(pattern->Matches(c.line), c.matches);
}

const MatchCase kRules[] = {
    // Mnemonics without regard to case; a mnemonic alone takes any operands.
    {"MOVWF LATB", "\tmovwf\tLATB, ACCESS", true},
    {"movwf", "\tmovwf\tLATB, ACCESS", true},
    {"movwf", "\tmovf\tLATB, W, ACCESS", false},
    {"mov*", "\tmovlw\t0x12", true},
    {"movwf latb", "\tmovwf\tLATB, ACCESS", true},
    // Operands by token, in their places.
    {"movwf LATB", "\tmovwf\tLATBSET, ACCESS", false},
    {"movff PORTA, LATB", "\tmovff\tPORTA, LATB", true},
    {"movff LATB", "\tmovff\tPORTA, LATB", false},
    {"movff LATB, PORTA", "\tmovff\tPORTA, LATB", false},
    {"movwf LATB, ACCESS, 1", "\tmovwf\tLATB, ACCESS", false},
    // What gpasm lets a programmer leave out may be left out, whatever it is.
    {"addwf x", "\taddwf\tx, W, BANKED", true},
    {"addwf x, W", "\taddwf\tx, W, BANKED", true},
    {"addwf x, F", "\taddwf\tx, W, BANKED", false},
    {"bsf PORTB, 3", "\tbsf\tPORTB, 3, ACCESS", true},
    {"bsf PORTB", "\tbsf\tPORTB, 3, ACCESS", false},
    {"bsf PORTB, 4", "\tbsf\tPORTB, 3, ACCESS", false},
    {"call R_000BA8", "\tcall\tR_000BA8, FAST", true},
    {"retfie", "\tretfie\tFAST", true},
    {"goto L_000040", "\tgoto\tL_000040", true},
    {"bra L_*", "\tbra\tL_000040, 1", false},  // BRA leaves out nothing
    // Globs inside a token, and their characters escaped.
    {"call R_*", "\tcall\tR_000BA8", true},
    {"call R_*", "\tcall\tuart_putc", false},
    {"call *put?", "\tcall\tuart_putc", true},
    {"call *put?", "\tcall\tuart_put", false},
    {"call ?", "\tcall\tR_000BA8", false},
    {"tblrd\\*+", "\ttblrd*+", true},
    {"tblrd\\*+", "\ttblrd+*", false},
    {"tblrd*", "\ttblrd+*", true},
    // Numbers by value, in gpasm's forms (hexadecimal by default).
    {"movlw 0x41", "\tmovlw\t0x41\t; 'A'", true},
    {"movlw 41h", "\tmovlw\t0x41", true},
    {"movlw H'41'", "\tmovlw\t0x41", true},
    {"movlw 41", "\tmovlw\t0x41", true},
    {"movlw .65", "\tmovlw\t0x41", true},
    {"movlw D'65'", "\tmovlw\t0x41", true},
    {"movlw B'01000001'", "\tmovlw\t0x41", true},
    {"movlw 'A'", "\tmovlw\t0x41", true},
    {"movlw .41", "\tmovlw\t0x41", false},
    {"movwf 0x061", "\tmovwf\t0x61, ACCESS", true},
    {"movlw 0x4*", "\tmovlw\t0x41", true},
    {"movlw 0x4*", "\tmovlw\t0x51", false},
    // Blanks inside an operand do not count; expressions compare as text.
    {"bra $+0x04", "\tbra\t$ + 0x04", true},
    {"movlw UPPER(T_*)", "\tmovlw\tUPPER(T_000100)", true},
    {"movlw HIGH(T_*)", "\tmovlw\tUPPER(T_000100)", false},
    // Labels in the first column and comments are not the instruction.
    {"return", "main:\treturn", true},
    {"return", "main\treturn\t; back", true},
    {"main", "main:\treturn", false},
    {"movwf LATB", "\tnop\t; movwf LATB", false},
    {"movwf x", "\tmovwf\tx, ACCESS\t; x; y", true},
    // Quoted text keeps its commas and semicolons.
    {"db \"a,b;c\"", "\tdb\t\"a,b;c\"", true},
};

INSTANTIATE_TEST_SUITE_P(Rows, PatternRule, ::testing::ValuesIn(kRules));

TEST(InstructionPattern, RefusesTextThatIsNoPattern) {
  for (const char* text : {"", "   ", "movwf LATB,", "movwf ,LATB", "movff a,,b"}) {
    std::string problem;
    EXPECT_FALSE(InstructionPattern::Parse(text, &problem).has_value()) << text;
    EXPECT_FALSE(problem.empty()) << text;
  }
}

TEST(InstructionPattern, FindAllGivesTheInstructionLinesWithTheirAddresses) {
  // GOTO 0x40; at 0x40: CALL 0x60, MOVWF LATB (0xF8A), CALL 0x60, BRA $; at 0x60: RETURN.
  const MemoryImage image = test::ImageOf(
      {{0x0000, {0xEF20, 0xF000}}, {0x0040, {0xEC30, 0xF000, 0x6E8A, 0xEC30, 0xF000, 0xD7FF}}, {0x0060, {0x0012}}});
  const Analysis analysis = Analysis::Run(image, {});
  std::vector<SourceLineRef> refs;
  const TextLines lines = BuildSource(image, analysis, {}, {}, nullptr, &refs);
  const auto calls = InstructionPattern::Parse("call R_*");
  ASSERT_TRUE(calls.has_value());
  const std::vector<PatternMatch> found = FindAllInstructions(*calls, lines, refs);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].address, 0x40u);
  EXPECT_EQ(found[1].address, 0x46u);
  for (const PatternMatch& m : found) {
    EXPECT_EQ(m.line, std::string(lines[m.row]));
    EXPECT_EQ(m.line, "\tcall\tR_000060");
  }
  const auto store = InstructionPattern::Parse("movwf LATB");
  ASSERT_TRUE(store.has_value());
  const std::vector<PatternMatch> stores = FindAllInstructions(*store, lines, refs);
  ASSERT_EQ(stores.size(), 1u);
  EXPECT_EQ(stores[0].address, 0x44u);
  // The routine's label line names R_000060 too, and is no instruction.
  const auto name = InstructionPattern::Parse("R_000060*");
  ASSERT_TRUE(name.has_value());
  EXPECT_TRUE(FindAllInstructions(*name, lines, refs).empty());
}

}  // namespace
}  // namespace tolvane
