#include "text/textfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/file_size_limit.h"
#include "support/test_support.h"

using namespace tolvane;
using tolvane::test::FileSizeLimit;
using tolvane::test::ReadFile;
using tolvane::test::TempDir;
using Lines = std::vector<std::string>;

TEST(SplitLines, LineEnds) {
  const std::pair<std::string, Lines> cases[] = {
      {"", {""}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\n\n", {"a", ""}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\rb\n", {"a\rb"}},    // a lone CR stays in a line of a text with LF
      {"a\rb\r", {"a", "b"}},  // in a text without LF, CR ends a line
      {"a\r\rb", {"a", "", "b"}},
      {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
      {"\xff\xfe\n", {"\xff\xfe"}},  // 8-bit text is kept byte for byte
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(SplitLines(text).ToStrings(), lines);
}

TEST(ReadTextLines, ReadsFiles) {
  TempDir d;
  EXPECT_EQ(ReadTextLines(d.Write("empty.hex", "")).ToStrings(), Lines{""});
  EXPECT_EQ(ReadTextLines(d.Write("crlf.hex", ":00000001FF\r\n\r\n:x\r\n")).ToStrings(),
            (Lines{":00000001FF", "", ":x"}));
}

TEST(ReadTextLines, RefusesWhatItCannotRead) {
  TempDir d;
  auto message = [](const std::filesystem::path& p) {
    try {
      ReadTextLines(p);
    } catch (const InputError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message(d.path() / "missing.hex"), "no such file");
  EXPECT_EQ(message(d.path()), "is a folder, not a file");
  const auto big = d.path() / "big.hex";
  { std::filesystem::resize_file(d.Write("big.hex", ""), kMaxInputFileBytes + 1); }
  EXPECT_NE(message(big).find("too large"), std::string::npos);
  const auto secret = d.Write("secret.hex", ":00000001FF\n");
  std::filesystem::permissions(secret, std::filesystem::perms::none);
  if (access(secret.c_str(), R_OK) != 0) {  // root reads it anyway
    EXPECT_NE(message(secret).find("cannot open the file"), std::string::npos);
  }
}

TEST(WriteTextLinesAtomic, WritesCrLfAndReplaces) {
  TempDir d;
  const auto p = d.path() / "out.txt";
  WriteTextLinesAtomic(p, {"one", "\tRETURN, 0\r\n", ""});
  EXPECT_EQ(ReadFile(p), "one\r\n\tRETURN, 0\r\n\r\n\r\n");
  WriteTextLinesAtomic(p, {"two"});
  EXPECT_EQ(ReadFile(p), "two\r\n");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path()), std::filesystem::directory_iterator()), 1);
}

TEST(WriteTextLinesAtomic, FailedWriteKeepsTheOldFile) {
  TempDir d;
  const auto p = d.path() / "out.txt";
  WriteTextLinesAtomic(p, {"earlier"});
  // Writing into a folder that does not exist fails with a message.
  EXPECT_THROW(WriteTextLinesAtomic(d.path() / "nowhere" / "x.txt", {"x"}), InputError);
  // A disk that fills up during the write: the old file stays as it was, and
  // the half-written temporary file goes.
  {
    const FileSizeLimit full(4096);
    EXPECT_THROW(WriteTextLinesAtomic(p, std::vector<std::string>(1000, "later, and longer")), InputError);
  }
  EXPECT_EQ(ReadFile(p), "earlier\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path()), std::filesystem::directory_iterator()), 1);
}

// Lines written as they are made: every block in order; a maker that fails
// after its first block, or a disk that fills up, leaves the old file.
TEST(WriteLineBlocksAtomic, WritesBlocksInOrderOrNothing) {
  TempDir d;
  const auto p = d.path() / "out.asm";
  const auto blocks = [](int count, bool failAtEnd) {
    return [=](const std::function<void(const TextLines&)>& emit) {
      for (int i = 0; i < count; ++i) emit(TextLines{"block " + std::to_string(i), "\tnop"});
      if (failAtEnd) throw std::runtime_error("out of memory");
    };
  };
  WriteLineBlocksAtomic(p, blocks(3, false), "\n");
  EXPECT_EQ(ReadFile(p), "block 0\n\tnop\nblock 1\n\tnop\nblock 2\n\tnop\n");
  EXPECT_THROW(WriteLineBlocksAtomic(p, blocks(2, true), "\n"), std::runtime_error);
  {
    const FileSizeLimit full(4096);
    EXPECT_THROW(WriteLineBlocksAtomic(p, blocks(1000, false), "\n"), InputError);
  }
  EXPECT_EQ(ReadFile(p), "block 0\n\tnop\nblock 1\n\tnop\nblock 2\n\tnop\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path()), std::filesystem::directory_iterator()), 1);
}
