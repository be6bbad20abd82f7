// What a line is about and who else refers to it, on examples/blink.hex: the
// call of a routine, a branch target, a table with its reads and address
// loads, access-bank registers.
#include "names/referents.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "session/outputs.h"
#include "session/session.h"

namespace tolvane {

void PrintTo(const Referrer& r, std::ostream* os) { *os << std::hex << "{0x" << r.from << " " << r.kind << "}"; }
void PrintTo(const Referent& r, std::ostream* os) {
  *os << (r.kind == Referent::Kind::kCode ? "code 0x" : "register 0x") << std::hex << r.address;
}

namespace {

class ReferentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core.LoadHexFile(std::string(TOLVANE_SOURCE_DIR) + "/examples/blink.hex");
    core.Analyze();
  }
  std::optional<Referent> At(std::uint32_t address, bool label = false) const {
    return ReferentAt(core.image(), core.analysis(), DecodeOptions{}, address, label);
  }
  Session core;
};

constexpr Referent Code(std::uint32_t a) { return {Referent::Kind::kCode, a}; }
constexpr Referent Register(std::uint32_t a) { return {Referent::Kind::kRegister, a}; }

TEST_F(ReferentsTest, WhatALineIsAbout) {
  struct Case {
    std::uint32_t address;
    bool label;
    std::optional<Referent> expected;
    const char* what;
  };
  const std::vector<Case> cases = {
      {0x58, false, Code(0x6E), "CALL show: the routine"},
      {0x56, false, Code(0x4C), "BNZ loop: the target"},
      {0x4C, false, Register(0xF8A), "BTG LATB: the register"},
      {0x50, false, Register(0x020), "INCF count: access RAM"},
      {0x6E, false, Code(0x200), "MOVLW UPPER msg: the table"},
      {0x6E, true, Code(0x6E), "the label line of show"},
      {0x5E, false, Code(0x5E), "MOVLW .200 names nothing; the routine starts here"},
      {0x42, false, std::nullopt, "MOVLW b'11111110': nothing, and nobody refers here"},
      {0x7A, false, Register(0x020), "MOVFF count, PRODL: the register read"},
      {0x200, false, Code(0x200), "the table's first word"},
      {0x202, false, std::nullopt, "inside the table"},
  };
  for (const Case& c : cases) EXPECT_EQ(At(c.address, c.label), c.expected) << c.what;
}

TEST_F(ReferentsTest, WhoRefersToIt) {
  const Analysis& a = core.analysis();
  EXPECT_EQ(ReferrersOf(a, Code(0x6E)), (std::vector<Referrer>{{0x58, "call"}}));
  EXPECT_EQ(ReferrersOf(a, Code(0x4C)), (std::vector<Referrer>{{0x56, "branch"}, {0x5C, "branch"}}));
  EXPECT_EQ(
      ReferrersOf(a, Code(0x200)),
      (std::vector<Referrer>{{0x6E, "table load"}, {0x72, "table load"}, {0x76, "table load"}, {0x7E, "table read"}}));
  EXPECT_EQ(ReferrersOf(a, Register(0x020)),
            (std::vector<Referrer>{{0x46, "write"}, {0x50, "read-modify-write"}, {0x52, "read"}, {0x7A, "read"}}));
  EXPECT_EQ(ReferrersOf(a, Register(0xF8A)), (std::vector<Referrer>{{0x40, "write"}, {0x4C, "read-modify-write"}}));
  EXPECT_TRUE(ReferrersOf(a, Code(0x42)).empty());
}

TEST_F(ReferentsTest, NamesAsTheSourceWritesThem) {
  const Labels labels = Labels::Collect(core.image(), core.analysis(), DecodeOptions{});
  const auto name = [&](const Referent& r) { return ReferentName(r, labels, core.sfrTable(), false); };
  EXPECT_EQ(name(Code(0x6E)), "R_00006E");
  EXPECT_EQ(name(Code(0x200)), "T_000200");
  EXPECT_EQ(name(Code(0x42)), "0x000042");
  EXPECT_EQ(name(Register(0xF8A)), "LATB");
  EXPECT_EQ(name(Register(0x020)), "0x020");
  // The reader's register names come first, an SFR's too.
  Project project;
  project.Apply(ProjectEdit::SetName(NameKind::kRegister, 0x020, "count"));
  project.Apply(ProjectEdit::SetName(NameKind::kRegister, 0xF8A, "leds"));
  const auto named = [&](const Referent& r) { return ReferentName(r, labels, core.sfrTable(), false, &project); };
  EXPECT_EQ(named(Register(0x020)), "count");
  EXPECT_EQ(named(Register(0xF8A)), "leds");
  EXPECT_EQ(named(Register(0x021)), "0x021");
}

TEST_F(ReferentsTest, TheRoutineThatHoldsAnInstruction) {
  const auto entry = [&](std::uint32_t a) -> std::optional<std::uint32_t> {
    const Routine* r = RoutineHolding(core.analysis(), a);
    return r ? std::optional(r->entry) : std::nullopt;
  };
  EXPECT_EQ(entry(0x5E), 0x5Eu) << "the entry itself";
  EXPECT_EQ(entry(0x66), 0x5Eu) << "delay's inner loop";
  EXPECT_EQ(entry(0x6C), 0x5Eu) << "delay's RETURN";
  EXPECT_EQ(entry(0x72), 0x6Eu) << "show";
  EXPECT_EQ(entry(0x4C), 0x00u) << "the main loop, reached from the reset vector";
  EXPECT_EQ(entry(0x202), std::nullopt) << "the table";
}

}  // namespace
}  // namespace tolvane
