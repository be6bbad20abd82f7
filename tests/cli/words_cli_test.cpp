#include <gtest/gtest.h>

#include "support/test_support.h"

using tolvane::test::RunCli;
using tolvane::test::TempDir;

TEST(CliWords, PrintsTheWordList) {
  TempDir d;
  const auto hex = d.Write("mixed.hex",
                           ":020000040000FA\r\n"
                           "\r\n"
                           ":06000000410e816efed7e7\r\n"
                           ":00001000F0\r\n"
                           ":03002000410E1288\r\n"
                           ":020000021000EC\r\n"
                           ":0400000300003800C1\r\n"
                           ":0400000500000000F7\r\n"
                           ":020000060000F8\r\n"
                           ":00000001FF\r\n"
                           ":02003000FFFF00\r\n");
  const auto r = RunCli({hex.string(), "--words"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Two records carry a wrong checksum: they are listed all the same.
  EXPECT_EQ(r.err, hex.string() + ":5: checksum is 88, the record sums to 7C\n" + hex.string() +
                       ":11: checksum is 00, the record sums to D0\n");
  EXPECT_EQ(r.out,
            ">>04 00000000\n"
            "_lbl_000000\t; 0000\n"
            "0e41\n6e81\nd7fe\n"
            "_lbl_000016\t; 0010\n"
            "_lbl_000032\t; 0020\n"
            "0E41\n12..\n"
            ">>02 Extended Segment Address Record\n"
            ">>03 Start Segment Address Record\n"
            ">>05 Start Linear Address Record\n"
            ">>01 EOF Record\n"
            "_lbl_000048\t; 0030\n"
            "FFFF\n");
}

TEST(CliWords, EmptyFileGivesNoItems) {
  TempDir d;
  const auto r = RunCli({d.Write("empty.hex", "").string(), "--words"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(CliErrors, SayWhatAndWhere) {
  TempDir d;
  const auto bad = d.Write("bad.hex", ":00000001FF\n:0200G00041420B\n");
  struct Case {
    std::string file;
    std::string err;
  };
  const Case cases[] = {
      {bad.string(), bad.string() + ":2: record address '00G0' is not a hexadecimal number\n"},
      {(d.path() / "missing.hex").string(), (d.path() / "missing.hex").string() + ": no such file\n"},
      {d.path().string(), d.path().string() + ": is a folder, not a file\n"},
  };
  for (const auto& c : cases)
    for (const char* mode : {"--words", ""}) {
      std::vector<std::string> args{c.file};
      if (*mode) args.push_back(mode);
      const auto r = RunCli(args);
      EXPECT_NE(r.status, 0) << c.file;
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.out, "");
    }
}
