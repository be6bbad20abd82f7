#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using tolvane::test::RunCli;
using tolvane::test::TempDir;

namespace {

const std::string kIncDir = std::string(TOLVANE_TEST_DATA) + "/inc";

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines from the one equal to `from` on, up to the next empty or comment line.
std::vector<std::string> Block(const std::vector<std::string>& lines, const std::string& from) {
  std::vector<std::string> out;
  bool in = false;
  for (const auto& l : lines) {
    if (l == from) in = true;
    if (!in) continue;
    if (l.empty() || l[0] == ';') break;
    out.push_back(l);
  }
  return out;
}

bool HasLineWith(const std::vector<std::string>& lines, const std::vector<std::string>& parts) {
  for (const auto& l : lines) {
    bool all = true;
    for (const auto& p : parts) all = all && l.find(p) != std::string::npos;
    if (all) return true;
  }
  return false;
}

// Code using PORTB, INTCON, TRISB and PORTA, and a configuration section:
// 300000-300007 = FF 22 0E 0E FF 01 81 FF, and 30000D = 40 alone.
const char* const kHex =
    ":020000040000FA\n"
    ":08000000818EF29E936E80B820\n"  // BSF PORTB,7  BCF INTCON,7  MOVWF TRISB  BTFSC PORTA,4
    ":020000040030CA\n"
    ":08000000FF220E0EFF0181FF3B\n"
    ":01000D0040B2\n"
    ":00000001FF\n";

}  // namespace

// Include files that name no device (one that includes the others, a set of
// macros, an empty file) are not listed.
TEST(CliDevices, ListsTheDevicesOfAFolder) {
  TempDir d;
  const std::string device = ";----- Register Files ---\nPORTA EQU H'0F80'\n";
  for (const char* name : {"p18f452.inc", "P18F4550.INC", "p16f84.inc", "p18f452.inc.bak"}) d.Write(name, device);
  d.Write("p18cxxx.inc", "  IFDEF __18F452\n     INCLUDE <p18f452.inc>\n  ENDIF\n");
  d.Write("p18macro.inc", "StkPush macro\n movwf POSTINC1\n endm\n");
  d.Write("p18empty.inc", "");
  const auto r = RunCli({"--list-devices", "--inc-dir", d.path().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "18f452\n18F4550\n");
  EXPECT_EQ(r.err, "");
}

TEST(CliDevices, ListsGputilsDevicesByDefault) {
  ASSERT_FALSE(tolvane::test::GputilsHeaderDir().empty()) << tolvane::test::kNoGputils;
  const auto r = RunCli({"--list-devices"});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto names = SplitLines(r.out);
  // 296 p18*.inc files; p18cxxx.inc and p18macro.inc name no device.
  EXPECT_EQ(names.size(), 294u);
  EXPECT_TRUE(HasLineWith(names, {"18f452"}));
  EXPECT_FALSE(HasLineWith(names, {"18cxxx"}));
  EXPECT_FALSE(HasLineWith(names, {"18macro"}));
}

// The configuration bytes checked against the PIC18FXX2 data sheet:
//   CONFIG1H 22: FOSC2:0 = 010 is HS, OSCSEN (bit 5) = 1 is switching disabled.
//   CONFIG2L 0E: PWRTEN = 0 is PWRT on, BOREN = 1 is BOR on, BORV1:0 = 11 is 2.0 V.
//   CONFIG2H 0E: WDTEN = 0 is WDT off, WDTPS2:0 = 111 is 1:128.
//   CONFIG3H 01: CCP2MX = 1 is CCP2 on RC1.
//   CONFIG4L 81: STVREN = 1 resets on stack full, LVP = 0 off, DEBUG (bit 7) = 1 off.
//   CONFIG7H 40: EBTRB (bit 6) = 1 is the boot block not protected.
TEST(CliDevices, ListsWithTheDevicesNames) {
  const fs::path gputils = tolvane::test::GputilsHeaderDir();
  ASSERT_FALSE(gputils.empty()) << tolvane::test::kNoGputils;
  TempDir d;
  const auto hex = d.Write("cfg.hex", kHex);
  const auto r = RunCli({hex.string(), "--device", "18F452"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = SplitLines(r.out);

  EXPECT_TRUE(HasLineWith(lines, {"; The selected device is 18F452."}));
  EXPECT_TRUE(HasLineWith(lines, {"BSF", "PORTB", "RB7"}));
  EXPECT_TRUE(HasLineWith(lines, {"BCF", "INTCON", "GIE_GIEH"}));
  EXPECT_TRUE(HasLineWith(lines, {"MOVWF", "DDRB"}));  // F93: DDRB and TRISB, DDRB sorts first
  EXPECT_TRUE(HasLineWith(lines, {"BTFSC", "PORTA", "RA4"}));

  const std::vector<std::string> config = {
      "Configuration Bits",
      "CONFIG1H: $22 (00100010)",
      " HS oscillator",
      " Oscillator system clock switch option is disabled (main oscillator is source)",
      "CONFIG2L: $0E (00001110)",
      " PWRT enabled",
      " Brown-out Reset enabled",
      " VBOR set to 2.0V",
      "CONFIG2H: $0E (00001110)",
      " WDT disabled (control is placed on the SWDTEN bit)",
      " 1:128",
      "CONFIG3H: $01 (00000001)",
      " CCP2 input/output is multiplexed with RC1",
      "CONFIG4L: $81 (10000001)",
      " Stack Full/Underflow will cause RESET",
      " Low Voltage ICSP disabled",
      " Background Debugger disabled. RB6 and RB7 configured as general purpose I/O pins.",
      "CONFIG7H: $40 (01000000)",
      " Boot Block (000000-0001FFh) not protected from Table Reads executed in other blocks",
  };
  EXPECT_EQ(Block(lines, "Configuration Bits"), config);
}

TEST(CliDevices, HandWrittenIncludeFolder) {
  TempDir d;
  const auto hex = d.Write("cfg.hex", kHex);
  const auto r = RunCli({hex.string(), "--device", "18cfg", "--inc-dir", kIncDir});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = SplitLines(r.out);
  EXPECT_TRUE(HasLineWith(lines, {"; The selected device is 18cfg."}));
  // The device's own names only: it names PORTA, not PORTB.
  EXPECT_TRUE(HasLineWith(lines, {"BSF", "81, 7, 0"}));
  EXPECT_TRUE(HasLineWith(lines, {"BTFSC", "PORTA", "4"}));
  EXPECT_EQ(
      Block(lines, "Configuration Bits"),
      (std::vector<std::string>{"Configuration Bits", "CONFIG1H: $22 (00100010)", " HS oscillator",
                                " Oscillator switching enabled", "CONFIG2L: $0E (00001110)", " PWRT enabled",
                                "CONFIG3L: $FF (11111111)", " Flag off", " Top off", "CONFIG7H: $40 (01000000)"}));
}

TEST(CliDevices, ErrorsNameWhatAndWhere) {
  TempDir d;
  const auto hex = d.Write("cfg.hex", kHex);
  const std::string missing = (d.path() / "nowhere").string();

  // An unknown device is a usage error that says how to see the known ones,
  // for the listing and the source alike.
  tolvane::test::RunResult r;
  for (const char* mode : {"--standard", "--source"}) {
    r = RunCli({hex.string(), "--device", "18F9999", "--inc-dir", kIncDir, mode});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unknown device '18F9999'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(kIncDir), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--list-devices"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }

  for (const auto& args : {std::vector<std::string>{hex.string(), "--device", "18F452", "--inc-dir", missing},
                           std::vector<std::string>{"--list-devices", "--inc-dir", missing}}) {
    r = RunCli(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not found"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}
