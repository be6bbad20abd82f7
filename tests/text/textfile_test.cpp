#include "text/textfile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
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
      // CR line ends with a CR LF among them: lines by CR, the CR LF one end.
      {"a\rb\rc\r\n", {"a", "b", "c"}},
      {"a\rb\r\nc\rd", {"a", "b", "c", "d"}},
      {"a\rb\rc\nd\r", {"a", "b", "c", "d"}},
      {"a\r\nb\rc\n", {"a", "b\rc"}},  // as many CR LF as lone CR: by LF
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

// A symbolic link at the name is replaced by the file; what it led to is left
// as it was. Links to devices and the system's links to descriptors are
// written through.
TEST(WriteTextLinesAtomic, LinkAtTheNameIsReplacedNotItsTarget) {
  TempDir tmp;
  const auto elsewhere = tmp.Write("elsewhere.txt", "precious\n");
  struct Case {
    const char* what;
    std::filesystem::path target;  // what the link leads to
    bool replaced;                 // the link gives way to the written file
  };
  const Case cases[] = {
      {"to a file elsewhere", elsewhere, true},
      {"dangling", tmp.path() / "missing.txt", true},
      {"to /dev/null", "/dev/null", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto link = tmp.path() / "out.txt";
    std::filesystem::remove(link);
    std::filesystem::create_symlink(c.target, link);
    WriteTextLinesAtomic(link, {"written"}, "\n");
    EXPECT_EQ(std::filesystem::is_symlink(link), !c.replaced);
    if (c.replaced) {
      EXPECT_EQ(ReadFile(link), "written\n");
    }
  }
  EXPECT_EQ(ReadFile(elsewhere), "precious\n");
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "missing.txt"));
  // Nothing left behind but the files.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tmp.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Lines{"elsewhere.txt", "out.txt"}));
}

// A signal that ends the program while several threads save at once
// removes every temporary file, not only the last one made.
TEST(WriteTextLinesAtomic, SignalDuringSavesFromManyThreadsLeavesNoTemporaryFile) {
  TempDir tmp;
  const auto temporaries = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
      n += e.path().filename().string().rfind(".tv", 0) == 0;
    return n;
  };
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGTERM, SIG_DFL);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        const Lines lines(100000, std::string(100, static_cast<char>('a' + t)));
        for (;;) WriteTextLinesAtomic(tmp.path() / (std::to_string(t) + ".txt"), lines);
      });
    for (std::thread& th : threads) th.join();
    ::_exit(0);
  }
  // Once several saves are under way at once: the signal.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (temporaries() < 4 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  const int under = temporaries();
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_GE(under, 4) << "the saves never ran together";
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(temporaries(), 0);
}
