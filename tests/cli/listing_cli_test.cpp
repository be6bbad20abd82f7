#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace fs = std::filesystem;
using tolvane::test::ReadFile;
using tolvane::test::RunCli;
using tolvane::test::TempDir;

namespace {

const std::string kHeader =
    ";\n"
    "; Disclaimer\n"
    "; This disassembler only handles the standard PIC 18F code (75 instructions)\n"
    "; (a next version might also handle the extended instructions).\n"
    ";\n"
    "; Please note that data residing in program memory can not be detected 100% accurately.\n"
    "; If a load address change of more than 16 bytes is detected a message will be inserted,\n"
    "; but this is no guarantee since compilers and programmers may behave in mysterious ways,\n"
    "; ...unknown to me. ;-)\n"
    "; \n"
    "; If you find any TBLxxx statement, be sure that there will be data somewhere in program memory,\n"
    "; even if not declared. If you are lucky, a load address change will be detected.\n"
    ";\n"
    "; No device was selected.\n"
    "; This means no .inc file was read.\n"
    "; The names of the SFRs and SFR-bits are generic.\n"
    "; No attempt was made to figure out the configuration.\n"
    ";\n";

// MOVLW 'A', RETURN 0, MOVWF PORTB, BRA to the MOVWF, RETFIE FAST.
const std::string kHex =
    ":020000040000FA\n"
    ":0A000000410E1200816EFED71100C0\n"
    ":00000001FF\n";

const std::string kBody =
    "\tMOVLW   b'01000001'\t; 65 ; $41 ; 'A'\n"
    "\tRETURN, 0\n"
    "\n"
    "L_000004_BRA     ; $0004\n"
    "\tMOVWF   PORTB, 0\n"
    "\tBRA     L_000004_BRA     \t; $0004\n"
    "\tRETFIE, 1\n"
    "\n"
    ";\n";

// The same listing as written to a file: CR LF after each line, and the
// CR LF that RETURN and RETFIE carry themselves.
std::string Crlf(const std::string& lfText) {
  std::string out;
  for (char c : lfText) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

TEST(CliListing, PrintsTheListing) {
  TempDir d;
  const auto r = RunCli({d.Write("small.hex", kHex).string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kHeader + kBody);
}

TEST(CliListing, OutputFileHasCrLfLines) {
  TempDir d;
  const auto hex = d.Write("small.hex", kHex);
  const auto out = d.path() / "listing.txt";
  const auto r = RunCli({hex.string(), "-o", out.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(out), Crlf(kHeader + kBody));
}

TEST(CliListing, SaveWritesBesideTheHexFile) {
  TempDir d;
  const auto hex = d.Write("small.hex", kHex);
  const auto r = RunCli({hex.string(), "--save"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(d.path() / "small.hex.disasm.txt"), Crlf(kHeader + kBody));
}

TEST(CliListing, GoldenListingByteForByte) {
  TempDir d;
  const fs::path golden = fs::path(TOLVANE_TEST_DATA) / "golden";
  const auto out = d.path() / "adclog.txt";
  const auto r = RunCli({(golden / "adclog.hex").string(), "-o", out.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(out), ReadFile(golden / "adclog.lst"));
}

TEST(CliListing, FailedSaveKeepsTheEarlierListing) {
  TempDir d;
  const auto dir = d.path() / "locked";
  fs::create_directory(dir);
  const auto hex = dir / "small.hex";
  {
    TempDir src;
    fs::copy_file(src.Write("small.hex", kHex), hex);
  }
  const auto target = dir / "small.hex.disasm.txt";
  const std::string earlier = "an earlier listing\r\n";
  {
    TempDir src;
    fs::copy_file(src.Write("old.txt", earlier), target);
  }
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  if (access(dir.c_str(), W_OK) == 0)
    GTEST_SKIP() << tolvane::test::kRootOnlySkip << "the folder stays writable for root";

  for (const auto& args : {std::vector<std::string>{hex.string(), "--save"},
                           std::vector<std::string>{hex.string(), "-o", target.string()}}) {
    const auto r = RunCli(args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(target.string()), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(target), earlier);
  }
}

TEST(CliListing, BadDigitsInAWordNameTheLine) {
  TempDir d;
  const auto hex = d.Write("bad.hex", ":020000040000FA\n:040000000000G1E0C9\n:00000001FF\n");
  const auto r = RunCli({hex.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, hex.string() + ":2: 'G1' is not a hexadecimal number\n");
}
