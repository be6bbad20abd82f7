// Writers of one project file at once: each update runs under the file's
// lock on what the one before wrote, so no name is lost; a window can tell
// that the file changed since it read it before it saves over it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "project/project.h"
#include "reliability/reliability_support.h"
#include "support/test_support.h"
#include "text/errors.h"
#include "text/file_lock.h"
#include "text/textfile.h"

namespace fs = std::filesystem;
using tolvane::FileLock;
using tolvane::FileStamp;
using tolvane::InputError;
using tolvane::NameKind;
using tolvane::Project;
using tolvane::ProjectEdit;
using tolvane::test::TempDir;

namespace {

constexpr int kWriters = 10;

// Adds writer i's name, slowly, so that the writers' reads and writes would
// interleave if nothing kept them apart.
bool AddName(const fs::path& path, int i) {
  tolvane::UpdateProject(path, [&](Project& p) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    p.Apply(ProjectEdit::SetName(NameKind::kCode, 0x100 + 2 * static_cast<std::uint32_t>(i),
                                 "writer_" + std::to_string(i)));
    return true;
  });
  return true;
}

Project OneName() {
  Project p;
  p.Apply(ProjectEdit::SetName(NameKind::kCode, 0x40, "main"));
  return p;
}

}  // namespace

class TenWriters : public ::testing::TestWithParam<bool> {};  // processes, else threads

TEST_P(TenWriters, EveryNameKept) {
  TempDir tmp;
  const fs::path path = tmp.path() / "blink.hex.tolvane";
  tolvane::WriteProject(path, OneName());
  if (GetParam()) {
    std::vector<pid_t> children;
    for (int i = 0; i < kWriters; ++i) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        bool ok = false;
        try {
          ok = AddName(path, i);
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
      }
      children.push_back(pid);
    }
    for (const pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
  } else {
    std::vector<std::thread> threads;
    std::vector<int> ok(kWriters, 0);
    for (int i = 0; i < kWriters; ++i)
      threads.emplace_back([&, i] { ok[static_cast<std::size_t>(i)] = AddName(path, i); });
    for (std::thread& t : threads) t.join();
    for (const int o : ok) EXPECT_TRUE(o);
  }
  const Project after = tolvane::ReadProject(path);
  EXPECT_EQ(after.Names(NameKind::kCode).size(), static_cast<std::size_t>(kWriters) + 1);
  for (int i = 0; i < kWriters; ++i) {
    const std::string* name = after.NameAt(NameKind::kCode, 0x100 + 2 * static_cast<std::uint32_t>(i));
    EXPECT_TRUE(name && *name == "writer_" + std::to_string(i)) << i;
  }
  // Nothing left behind but the project and its lock.
  EXPECT_EQ(tolvane::reliability::FolderEntries(tmp.path()),
            (std::vector<std::string>{"blink.hex.tolvane", "blink.hex.tolvane.lock"}));
}

INSTANTIATE_TEST_SUITE_P(Project, TenWriters, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& test) {
                           return test.param ? "Processes" : "Threads";
                         });

TEST(ProjectLock, HeldLockMakesTheNextWriterWaitThenGiveUp) {
  TempDir tmp;
  const fs::path path = tmp.path() / "p.tolvane";
  {
    const FileLock held(path);
    EXPECT_THROW(FileLock(path, std::chrono::milliseconds(50)), InputError);
    // The update does not run: the file is not made.
    EXPECT_THROW(tolvane::UpdateProject(
                     path, [](Project&) { return true; }, std::chrono::milliseconds(50)),
                 InputError);
    EXPECT_FALSE(fs::exists(path));
  }
  EXPECT_NO_THROW(FileLock(path, std::chrono::milliseconds(50)));
  // A change that throws leaves the file as it was, and the lock free.
  tolvane::WriteProject(path, OneName());
  const std::string before = tolvane::test::ReadFile(path);
  EXPECT_THROW(tolvane::UpdateProject(path,
                                      [](Project& p) -> bool {
                                        p.Apply(ProjectEdit::RemoveName(NameKind::kCode, 0x40));
                                        throw InputError("refused");
                                      }),
               InputError);
  EXPECT_EQ(tolvane::test::ReadFile(path), before);
  EXPECT_NO_THROW(FileLock(path, std::chrono::milliseconds(50)));
}

TEST(ProjectLock, LinkAtTheLocksNameIsNotFollowed) {
  TempDir tmp;
  const fs::path path = tmp.path() / "p.tolvane";
  fs::create_symlink(tmp.path() / "elsewhere", tolvane::LockPathOf(path));
  try {
    FileLock lock(path);
    ADD_FAILURE() << "locked through a link";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("a symbolic link stands there"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "elsewhere"));
}

TEST(ProjectStamp, ChangedSinceTellsByTheBytes) {
  struct Case {
    const char* what;
    void (*change)(const fs::path&);
    bool changed;
  };
  const Case cases[] = {
      {"nothing done", [](const fs::path&) {}, false},
      {"written again, the same", [](const fs::path& p) { tolvane::WriteProject(p, OneName()); }, false},
      {"touched", [](const fs::path& p) { fs::last_write_time(p, fs::last_write_time(p) + std::chrono::hours(1)); },
       false},
      {"a name added",
       [](const fs::path& p) {
         Project q = OneName();
         q.Apply(ProjectEdit::SetName(NameKind::kCode, 0x80, "loop"));
         tolvane::WriteProject(p, q);
       },
       true},
      // The same size and, on a coarse clock, the same time: the bytes differ.
      {"one letter, in place",
       [](const fs::path& p) {
         std::string text = tolvane::test::ReadFile(p);
         text[text.find("main")] = 'n';
         const auto time = fs::last_write_time(p);
         std::ofstream(p, std::ios::binary | std::ios::in) << text;
         fs::last_write_time(p, time);
       },
       true},
      {"removed", [](const fs::path& p) { fs::remove(p); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const fs::path path = tmp.path() / "p.tolvane";
    tolvane::WriteProject(path, OneName());
    FileStamp stamp;
    const Project read = tolvane::ReadProject(path, &stamp);
    EXPECT_TRUE(stamp.exists);
    EXPECT_EQ(stamp, tolvane::StampOf(path));
    c.change(path);
    EXPECT_EQ(tolvane::ChangedSince(path, stamp), c.changed);
  }
  // A file that was not there when read, and is now.
  TempDir tmp;
  const fs::path path = tmp.path() / "new.tolvane";
  FileStamp none;
  EXPECT_TRUE(tolvane::ReadProject(path, &none).Empty());
  EXPECT_FALSE(none.exists);
  EXPECT_FALSE(tolvane::ChangedSince(path, none));
  tolvane::WriteProject(path, OneName());
  EXPECT_TRUE(tolvane::ChangedSince(path, none));
}

// A window reads the project; meanwhile the command line adds a name. The
// window's save does not write over it; read again and merged, it does.
TEST(ProjectStamp, SaveOverAChangedFileIsRefusedUntilMerged) {
  TempDir tmp;
  const fs::path path = tmp.path() / "p.tolvane";
  tolvane::WriteProject(path, OneName());
  FileStamp read;
  Project window = tolvane::ReadProject(path, &read);
  window.Apply(ProjectEdit::SetComment(0x40, "the start"));

  tolvane::UpdateProject(path, [](Project& p) {
    p.Apply(ProjectEdit::SetName(NameKind::kCode, 0x80, "added_by_cli"));
    return true;
  });
  EXPECT_FALSE(tolvane::SaveProjectIfUnchanged(path, window, read));
  EXPECT_NE(tolvane::ReadProject(path).NameAt(NameKind::kCode, 0x80), nullptr);

  Project merged = tolvane::ReadProject(path, &read);
  merged.Apply(ProjectEdit::SetComment(0x40, "the start"));
  EXPECT_TRUE(tolvane::SaveProjectIfUnchanged(path, merged, read));
  EXPECT_TRUE(tolvane::ReadProject(path) == merged);
  // The stamp is now that of the file written: a second save goes through.
  EXPECT_FALSE(tolvane::ChangedSince(path, read));
  EXPECT_TRUE(tolvane::SaveProjectIfUnchanged(path, merged, read));
}
