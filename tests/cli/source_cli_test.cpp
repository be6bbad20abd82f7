#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace fs = std::filesystem;
using tolvane::test::ReadFile;
using tolvane::test::RunCli;
using tolvane::test::TempDir;

namespace {

// MOVLW 'A', BRA to the MOVWF, MOVWF PORTB, BRA to the MOVWF, RETFIE FAST.
const std::string kHex =
    ":020000040000FA\n"
    ":0A000000410E00D0816EFED7110002\n"
    ":00000001FF\n";

}  // namespace

// Standard output, -o and --save carry the same text, LF line ends; --save
// never takes the name of the user's own FILE.asm.
TEST(SourceCli, OutputPlaces) {
  TempDir tmp;
  const auto hex = tmp.Write("prog.hex", kHex);
  const auto own = tmp.Write("prog.asm", "; the user's own source\n");

  const auto shown = RunCli({hex.string(), "--source"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("\tmovwf\tPORTB, ACCESS\n"), std::string::npos);
  EXPECT_NE(shown.out.find("\tbra\tL_000004\n"), std::string::npos);
  EXPECT_EQ(shown.out.find('\r'), std::string::npos);

  const auto out = tmp.path() / "out.asm";
  ASSERT_EQ(RunCli({hex.string(), "--source", "-o", out.string()}).status, 0);
  EXPECT_EQ(ReadFile(out), shown.out);

  ASSERT_EQ(RunCli({hex.string(), "--source", "--save"}).status, 0);
  EXPECT_EQ(ReadFile(tmp.path() / "prog.hex.disasm.asm"), shown.out);
  EXPECT_EQ(ReadFile(own), "; the user's own source\n");
}

TEST(SourceCli, InstructionSetAndBadInput) {
  TempDir tmp;
  const auto hex = tmp.Write("ext.hex", ":02000000C5E851\n:00000001FF\n");  // E8C5
  EXPECT_NE(RunCli({hex.string(), "--source"}).out.find("\tdw\t0xE8C5\t; ADDULNK of the extended"), std::string::npos);
  EXPECT_NE(RunCli({hex.string(), "--source", "--extended"}).out.find("\taddulnk\t0x05\n"), std::string::npos);
  EXPECT_NE(RunCli({hex.string(), "--source", "--extended", "--standard"}).status, 0);

  // A damaged checksum is warned of, and the bytes are taken as the record gives them.
  const auto bad = tmp.Write("bad.hex", ":020000040000FA\n:02000000C5E850\n");
  const auto r = RunCli({bad.string(), "--source"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("bad.hex:2: checksum is 50, the record sums to 51"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("\tdw\t0xE8C5"), std::string::npos) << r.out;

  // A record cut short is read as far as it goes, and warned of.
  const auto cut = tmp.Write("cut.hex", ":020000040000FA\n:02000000C5E8\n");
  const auto c = RunCli({cut.string(), "--source"});
  EXPECT_EQ(c.status, 0);
  EXPECT_NE(c.err.find("cut.hex:2: the record is cut short: its byte count says 2 bytes, the line holds 1"),
            std::string::npos)
      << c.err;

  const auto broken = tmp.Write("broken.hex", ":020000040000FA\n:02000000C5EG\n");
  const auto b = RunCli({broken.string(), "--source"});
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(b.err, broken.string() + ":2: 'EG' is not a hexadecimal number\n");
}
