// A project in use through tolvane-cli: its names in the source at definition
// and every reference (and gpasm gives back the image), its names beside the
// listing's label lines (and no other byte of the listing changes), its
// damage refused, another image warned of, gpdasm's label files written (and
// read back by gpdasm -k) and taken in; and the file name of the image, which
// reaches the source's heading, unable to add a line to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hex/memory_image.h"
#include "project/project.h"
#include "support/gpasm.h"
#include "support/test_support.h"
#include "text/textfile.h"

namespace fs = std::filesystem;
using tolvane::NameKind;
using tolvane::Project;
using tolvane::ProjectEdit;
using tolvane::test::ReadFile;
using tolvane::test::RunCli;
using tolvane::test::TempDir;

namespace {

const fs::path kBlink = fs::path(TOLVANE_SOURCE_DIR) / "examples" / "blink.hex";

// blink.asm's own names for what tolvane-cli finds in blink.hex.
Project BlinkProject() {
  Project p;
  p.Apply(ProjectEdit::SetName(NameKind::kCode, 0x40, "start"));
  p.Apply(ProjectEdit::SetName(NameKind::kCode, 0x4C, "loop"));
  p.Apply(ProjectEdit::SetName(NameKind::kCode, 0x5E, "delay"));
  p.Apply(ProjectEdit::SetName(NameKind::kCode, 0x6E, "show"));
  p.Apply(ProjectEdit::SetName(NameKind::kData, 0x200, "msg"));
  p.Apply(ProjectEdit::SetName(NameKind::kRegister, 0x020, "count"));
  p.Apply(ProjectEdit::SetName(NameKind::kRegister, 0xF8A, "leds"));
  p.Apply(ProjectEdit::SetComment(0x4C, "toggle the LED; then wait"));
  p.Apply(ProjectEdit::SetHeader(0x5E, "about 200 ms at 4 MHz"));
  return p;
}

// Assembles the source and compares it with the image: empty when they agree.
std::string Reassembled(const fs::path& source, const fs::path& hex, const std::vector<std::string>& gpasmArgs) {
  const tolvane::test::Assembled back = tolvane::test::Assemble(source, gpasmArgs);
  if (!back.problem.empty()) return back.problem;
  return tolvane::test::CompareImages(tolvane::MemoryImage::FromHexLines(tolvane::ReadTextLines(hex)), back.image);
}

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    out.push_back(text.substr(at, nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return out;
}

}  // namespace

TEST(ProjectUse, SourceTakesTheReadersNamesAndComments) {
  ASSERT_TRUE(tolvane::test::HaveGpasm()) << tolvane::test::kNoGputils;
  TempDir tmp;
  const fs::path hex = tmp.path() / "blink.hex";
  fs::copy_file(kBlink, hex);
  tolvane::WriteProject(tolvane::ProjectPath(hex), BlinkProject());  // found beside the image
  for (const bool device : {true, false}) {
    SCOPED_TRACE(device ? "--device 18F452" : "no device");
    const fs::path source = tmp.path() / (device ? "dev.asm" : "plain.asm");
    std::vector<std::string> args = {hex.string(), "--source", "-o", source.string()};
    if (device) args.insert(args.end(), {"--device", "18F452"});
    const auto r = RunCli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadFile(source);
    // Definitions and every kind of reference.
    for (const char* piece :
         {"\nstart:", "\tgoto\tstart", "\nloop:", "\tbnz\tloop", "\tbra\tloop", "\ndelay:", "\trcall\tdelay",
          "\tcall\tshow", "\nmsg:", "UPPER(msg)", "HIGH(msg)", "LOW(msg)", "\tclrf\tcount, ACCESS", "\tbtg\tleds, ",
          "count\tEQU\t0x020", "leds\tEQU\t0xF8A", "\n; about 200 ms at 4 MHz\n", "; toggle the LED; then wait\n"})
      EXPECT_TRUE(Has(text, piece)) << piece;
    for (const char* generated : {"L_00004C", "R_00005E", "R_00006E", "T_000200", "L_000040"})
      EXPECT_FALSE(Has(text, generated)) << generated;
    EXPECT_EQ(Reassembled(source, hex, device ? std::vector<std::string>{} : std::vector<std::string>{"-p", "p18f452"}),
              "");
  }
  // --no-project: the program's own names.
  const auto plain = RunCli({hex.string(), "--source", "--no-project"});
  EXPECT_TRUE(Has(plain.out, "\tbnz\tL_00004C")) << plain.out;
}

TEST(ProjectUse, ListingShowsNamesBesideItsOwnLabelsAndNothingElse) {
  TempDir tmp;
  const fs::path hex = tmp.path() / "blink.hex";
  fs::copy_file(kBlink, hex);
  const fs::path project = tmp.path() / "other.tolvane";
  tolvane::WriteProject(project, BlinkProject());
  const auto named = RunCli({hex.string(), "--project", project.string()});
  const auto plain = RunCli({hex.string()});
  ASSERT_EQ(named.status, 0) << named.err;
  const std::vector<std::string> a = Lines(named.out), b = Lines(plain.out);
  ASSERT_EQ(a.size(), b.size());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    ++changed;
    // Only label lines change, and only by the name behind the address their comment shows.
    EXPECT_EQ(b[i].rfind("L_", 0), 0u) << b[i];
    EXPECT_EQ(a[i].rfind(b[i] + " ", 0), 0u) << a[i];
    EXPECT_EQ(a[i].find(';'), b[i].find(';')) << a[i];
  }
  EXPECT_GT(changed, 0u);
  // The label at 0x4C (76: "L_000076_...") is loop's.
  bool loop = false;
  for (const std::string& line : a) loop = loop || line == "L_000076_BNZ     ; $004C loop";
  EXPECT_TRUE(loop) << named.out;
}

TEST(ProjectUse, DamagedProjectRefusedOtherImageWarned) {
  TempDir tmp;
  const fs::path hex = tmp.path() / "blink.hex";
  fs::copy_file(kBlink, hex);
  const fs::path file = tolvane::ProjectPath(hex);
  tmp.Write("blink.hex.tolvane", "format = 1\n[names.code]\n0x000040 = \"start\"\n0x00004C = \"bad name\"\n");
  const auto damaged = RunCli({hex.string(), "--source"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.err, file.string() +
                             ":4: names.code 0x00004C = \"bad name\": a name holds only letters, "
                             "digits, '_' and '?' (not ' ')\n");
  EXPECT_EQ(damaged.out, "");
  EXPECT_EQ(RunCli({hex.string(), "--source", "--no-project"}).status, 0);

  // A project named on purpose must be there (a label file taken in creates it).
  const fs::path missing = tmp.path() / "missing.tolvane";
  const auto absent = RunCli({hex.string(), "--source", "--project", missing.string()});
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(absent.err, missing.string() + ": no such project file\n");
  EXPECT_EQ(absent.out, "");

  // A name the device's include file defines (a bit of INTCON2) is refused with that device only.
  tmp.Write("blink.hex.tolvane", "format = 1\n[names.code]\n0x000040 = \"RBPU\"\n");
  EXPECT_EQ(RunCli({hex.string(), "--source"}).status, 0);
  const auto clash = RunCli({hex.string(), "--source", "--device", "18F452"});
  EXPECT_EQ(clash.status, 1);
  EXPECT_TRUE(Has(clash.err, ":3: names.code 0x000040 = \"RBPU\": 'RBPU' is a mnemonic or a symbol")) << clash.err;

  // Made for another image: warned of, and used. A name inside an
  // instruction (the LFSR's second word) is warned of and not used.
  Project other = BlinkProject();
  other.identity = tolvane::ImageIdentity{12, std::string(64, '0')};
  other.Apply(ProjectEdit::SetName(NameKind::kCode, 0x4A, "inside"));
  tolvane::WriteProject(file, other);
  const auto warned = RunCli({hex.string(), "--source"});
  EXPECT_EQ(warned.status, 0);
  EXPECT_TRUE(Has(warned.err, file.string() + ": warning: made for another image")) << warned.err;
  EXPECT_TRUE(Has(warned.err, file.string() + ":10: warning: names.code 0x00004A = \"inside\": no line of the "
                                              "source starts there"))
      << warned.err;
  EXPECT_TRUE(Has(warned.out, "\nstart:"));
  EXPECT_FALSE(Has(warned.out, "inside"));
}

TEST(ProjectUse, UlistExportReadByGpdasmAndImported) {
  if (tolvane::test::RunProgram("gpdasm", {"-v"}).status != 0) GTEST_FAIL() << tolvane::test::kNoGputils;
  TempDir tmp;
  const fs::path hex = tmp.path() / "blink.hex";
  fs::copy_file(kBlink, hex);
  Project p = BlinkProject();
  p.Apply(ProjectEdit::Mark(0x200, 0x208, tolvane::RangeMark::kText));
  const fs::path project = tmp.path() / "p.tolvane";
  tolvane::WriteProject(project, p);
  const fs::path ulist = tmp.path() / "blink.ulist";
  const auto exported = RunCli({hex.string(), "--project", project.string(), "--export-ulist", ulist.string()});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, "");

  const auto gpdasm =
      tolvane::test::RunProgram("gpdasm", {"-p", "p18f452", "-k", ulist.string(), "-s", "-n", hex.string()});
  ASSERT_EQ(gpdasm.status, 0) << gpdasm.err << ReadFile(ulist);
  for (const char* piece : {"\nstart ", "; address: 0x000040", "goto    start", "rcall   delay", "bnz     loop",
                            "\nmsg ", "; address: 0x000200", "count           equ     0x000020"})
    EXPECT_TRUE(Has(gpdasm.out, piece)) << piece << "\n" << gpdasm.out;

  // Taken in by a project that has none of these: the names, and msg's range as data.
  const fs::path fresh = tmp.path() / "fresh.tolvane";
  const auto imported = RunCli({hex.string(), "--project", fresh.string(), "--import-ulist", ulist.string()});
  ASSERT_EQ(imported.status, 0) << imported.err;
  const Project back = tolvane::ReadProject(fresh);
  for (const NameKind kind : {NameKind::kCode, NameKind::kData, NameKind::kRegister})
    EXPECT_EQ(back.Names(kind), p.Names(kind));
  ASSERT_EQ(back.Ranges().size(), 1u);
  EXPECT_EQ(back.Ranges()[0].end, 0x208u);
  ASSERT_TRUE(back.identity.has_value());
  EXPECT_EQ(*back.identity, tolvane::IdentityOf(tolvane::MemoryImage::FromHexLines(tolvane::ReadTextLines(hex))));

  // A label file with a fault is refused with its line, and the project stays as it was.
  const fs::path bad = tmp.path() / "bad.ulist";
  tmp.Write("bad.ulist", "[CODE]\nmain2 = 0x000080\n1x = 0x000090\n");
  const auto refused = RunCli({hex.string(), "--project", fresh.string(), "--import-ulist", bad.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Has(refused.err, bad.string() + ":3: 1x: a name cannot start with a digit")) << refused.err;
  EXPECT_TRUE(tolvane::ReadProject(fresh) == back);
}

// A HEX file named with line ends and an org and dw after them: the source's
// heading shows the name on its one comment line, and gpasm gives back the
// image's bytes and no others.
TEST(ProjectUse, FileNameCannotAddLinesToTheSource) {
  ASSERT_TRUE(tolvane::test::HaveGpasm()) << tolvane::test::kNoGputils;
  TempDir tmp;
  for (const std::string& name :
       {std::string("nl\n\torg 0x7000\n\tdw 0x1234 ; .hex"), std::string("cr\r\torg 0x7000\r\tdw 0x1234\r.hex"),
        std::string("nul\x01\x1b[2J;\x7f.hex")}) {
    SCOPED_TRACE(name);
    const fs::path hex = tmp.path() / name;
    fs::copy_file(kBlink, hex);
    const fs::path source = tmp.path() / "named.asm";
    const auto r = RunCli({hex.string(), "--source", "-o", source.string(), "--device", "18F452"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadFile(source);
    EXPECT_FALSE(Has(text, "\n\torg 0x7000")) << text.substr(0, 300);
    EXPECT_FALSE(Has(text, "\r"));
    EXPECT_EQ(Reassembled(source, hex, {}), "");
    fs::remove(hex);
  }
}
