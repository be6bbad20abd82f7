// The output-target guard over every spelling of a kept file: the HEX file
// and the project (there or not yet), through links, ./ and ../,
// /proc/self/cwd and a linked folder; other files are free to write.
#include "text/output_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "project/project.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using tolvane::test::TempDir;

namespace {

// The test's folder as the current one while alive, for spellings relative
// to it (/proc/self/cwd, ./).
class InFolder {
 public:
  explicit InFolder(const fs::path& dir) : before_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path before_;
};

struct Scene {
  TempDir tmp;
  fs::path dir = tmp.path();
  fs::path hex = tmp.Write("blink.hex", ":00000001FF\n");
  fs::path project = dir / "blink.hex.tolvane";  // not there: no project yet
  std::vector<tolvane::KeptFile> kept = tolvane::KeptFilesOf(hex, project);
};

}  // namespace

TEST(OutputGuard, EverySpellingOfAKeptFileIsRefused) {
  struct Case {
    const char* what;
    std::function<fs::path(Scene&)> target;
    const char* refusal;  // the start of the reason; empty: may be written
  };
  const Case cases[] = {
      {"the HEX file", [](Scene& s) { return s.hex; }, "is the HEX file being listed"},
      {"./ and ../",
       [](Scene& s) {
         fs::create_directory(s.dir / "sub");
         return s.dir / "." / "sub" / ".." / "blink.hex";
       },
       "is the HEX file being listed"},
      {"relative to the current folder", [](Scene&) { return fs::path("./blink.hex"); }, "is the HEX file"},
      {"/proc/self/cwd", [](Scene&) { return fs::path("/proc/self/cwd/blink.hex"); }, "is the HEX file"},
      {"a symbolic link to it",
       [](Scene& s) {
         fs::create_symlink("blink.hex", s.dir / "link.hex");
         return s.dir / "link.hex";
       },
       "is the HEX file being listed (/"},  // named as it is kept
      {"a link to a link to it",
       [](Scene& s) {
         fs::create_symlink("blink.hex", s.dir / "a.hex");
         fs::create_symlink(s.dir / "a.hex", s.dir / "b.hex");
         return s.dir / "b.hex";
       },
       "is the HEX file"},
      {"a hard link to it",
       [](Scene& s) {
         fs::create_hard_link(s.hex, s.dir / "hard.hex");
         return s.dir / "hard.hex";
       },
       "is the HEX file"},
      {"through a linked folder",
       [](Scene& s) {
         fs::create_directory_symlink(s.dir, s.dir / "again");
         return s.dir / "again" / "blink.hex";
       },
       "is the HEX file"},
      {"the project, not there yet", [](Scene& s) { return s.project; }, "is the project file"},
      {"the project through ../, not there yet",
       [](Scene& s) {
         fs::create_directory(s.dir / "sub");
         return s.dir / "sub" / ".." / "blink.hex.tolvane";
       },
       "is the project file"},
      {"the project through /proc/self/cwd", [](Scene&) { return fs::path("/proc/self/cwd/blink.hex.tolvane"); },
       "is the project file"},
      {"a dangling link to the project's place",
       [](Scene& s) {
         fs::create_symlink("blink.hex.tolvane", s.dir / "p.link");
         return s.dir / "p.link";
       },
       "is the project file"},
      {"the project, there, through a link",
       [](Scene& s) {
         tolvane::WriteProject(s.project, tolvane::Project());
         fs::create_symlink(s.project, s.dir / "p.link");
         return s.dir / "p.link";
       },
       "is the project file"},
      {"the project's lock", [](Scene& s) { return s.dir / "blink.hex.tolvane.lock"; }, "is the project file's lock"},
      {"the listing beside it", [](Scene& s) { return s.dir / "blink.hex.disasm.txt"; }, ""},
      {"another case", [](Scene& s) { return s.dir / "BLINK.HEX"; }, ""},
      {"the same name elsewhere",
       [](Scene& s) {
         fs::create_directory(s.dir / "other");
         return s.dir / "other" / "blink.hex";
       },
       ""},
      {"a copy of it",
       [](Scene& s) {
         fs::copy_file(s.hex, s.dir / "copy.hex");
         return s.dir / "copy.hex";
       },
       ""},
      {"a link to another file",
       [](Scene& s) {
         fs::create_symlink("copy.hex", s.dir / "l.hex");
         return s.dir / "l.hex";
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    const InFolder here(s.dir);
    const fs::path target = c.target(s);
    const std::string why = tolvane::OutputTargetRefusal(target, s.kept);
    if (*c.refusal == '\0')
      EXPECT_EQ(why, "");
    else
      EXPECT_EQ(why.rfind(c.refusal, 0), 0u) << why;
  }
}

TEST(OutputGuard, SameFileOrPlaceIsSymmetric) {
  Scene s;
  fs::create_symlink("blink.hex.tolvane", s.dir / "p.link");
  for (const auto& [a, b, same] :
       std::vector<std::tuple<fs::path, fs::path, bool>>{{s.hex, s.dir / "." / "blink.hex", true},
                                                         {s.project, s.dir / "p.link", true},
                                                         {s.hex, s.project, false},
                                                         {s.dir / "missing", s.dir / "also_missing", false},
                                                         {s.dir, s.dir / ".", true}}) {
    EXPECT_EQ(tolvane::SameFileOrPlace(a, b), same) << a << " " << b;
    EXPECT_EQ(tolvane::SameFileOrPlace(b, a), same) << b << " " << a;
  }
}
