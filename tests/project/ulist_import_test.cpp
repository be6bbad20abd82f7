// gpdasm label files taken into a project: what each line adds, and the
// faults refused with their line, input quoted without its control
// characters.
#include "project/ulist.h"

#include <gtest/gtest.h>

#include <string>

#include "project/project.h"
#include "text/errors.h"
#include "text/textfile.h"

using tolvane::NameKind;
using tolvane::Project;

TEST(UlistImport, FaultsRefusedWithLineAndInputShownEscaped) {
  struct Case {
    std::string text;
    std::size_t line;
    std::string message;
  };
  const Case cases[] = {
      {"[CODE]\nmain = 0x40\nma\x1B[2Jin = 0x42\n", 3, "ma\\x1B[2Jin: a name cannot hold control characters"},
      {"[CO\x1B[0mDE\x07]\n", 1, "unknown section [CO\\x1B[0MDE]"},
      {"[CODE]\nmain = 0x4\x1B[0m\n", 2, "'0x4\\x1B[0m' is no address"},
      {"[CODE]\nmain = 0x40:0x3\x9B"
       "1m\n",
       2, "'0x40:0x3\\x9B1m' is no range"},
      {"[CODE]\nmain = 0x40\nmain = 0x42\n", 3, "main: 'main' already names code 0x000040"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Project p;
    p.Apply(tolvane::ProjectEdit::SetName(NameKind::kCode, 0x100, "kept"));
    const Project before = p;
    try {
      tolvane::ImportUlist(p, tolvane::SplitLines(c.text));
      ADD_FAILURE() << "accepted";
    } catch (const tolvane::InputError& e) {
      const std::string what = e.what();
      EXPECT_EQ(e.line(), c.line);
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
      EXPECT_EQ(what.find_first_of("\x1B\x07\x9B"), std::string::npos) << what;
    }
    EXPECT_TRUE(p == before);
  }
}
