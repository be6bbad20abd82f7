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
  // A record with a wrong checksum is listed all the same; one of an unknown
  // type is passed over, and what follows the end-of-file record left out,
  // each with a word.
  EXPECT_EQ(r.err, hex.string() + ":5: checksum is 88, the record sums to 7C\n" + hex.string() +
                       ":9: record type 06 is none of Intel HEX's (00 to 05); the record is passed over\n" +
                       hex.string() +
                       ":11: 1 record stands after the end-of-file record, from this line on; left out, as a "
                       "device programmer leaves them\n");
  EXPECT_EQ(r.out,
            ">>04 00000000\n"
            "_lbl_000000\t; 0000\n"
            "0E41\n6E81\nD7FE\n"
            "_lbl_000016\t; 0010\n"
            "_lbl_000032\t; 0020\n"
            "0E41\n12..\n"
            ">>02 Extended Segment Address Record\n"
            ">>03 Start Segment Address Record\n"
            ">>05 Start Linear Address Record\n"
            ">>01 EOF Record\n");
}

TEST(CliWords, AFileWithoutRecordsIsRefused) {
  TempDir d;
  for (const char* content : {"", "Hello, world\n",
                              "\x7F"
                              "ELF\x02\x01\x01"}) {
    const auto file = d.Write("none.hex", content);
    for (const char* mode : {"--words", "--source", ""}) {
      std::vector<std::string> args{file.string()};
      if (*mode) args.push_back(mode);
      const auto r = RunCli(args);
      EXPECT_EQ(r.status, 1) << mode;
      EXPECT_EQ(r.err, file.string() + ": no Intel HEX records found\n") << mode;
      EXPECT_EQ(r.out, "") << mode;
    }
  }
}

TEST(CliErrors, SayWhatAndWhere) {
  TempDir d;
  const auto bad = d.Write("bad.hex", ":020000040000FA\n:0200G00041420B\n:00000001FF\n");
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
