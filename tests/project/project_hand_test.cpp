// What the reader wrote by hand in a project file: its '#' comments survive a
// save by the entries they stood by, edits or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project/project.h"
#include "support/test_support.h"
#include "text/textfile.h"

using tolvane::NameKind;
using tolvane::Project;
using tolvane::ProjectEdit;

namespace {

// The line of `text` that holds `piece` (0-based), or -1.
int LineWith(const std::string& text, const std::string& piece) {
  const std::vector<std::string> lines = tolvane::SplitLines(text).ToStrings();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(piece) != std::string::npos) return static_cast<int>(i);
  return -1;
}

// A file as a reader keeps it: comments on lines of their own and after
// entries, in every table, in lists, in ranges and at the end.
const char kHandWritten[] = R"(# My notes on the blink firmware.
# Second line of the file's heading.
format = 1
device = "18F452"  # the board's part
entries = [
  0x000100,  # the timer's handler, found by hand
  0x000200,
  0x000300,
  0x000400,
  0x000500,
  0x000600,
  0x000700,
  0x000800,
  0x000900,
]

# What the program calls its routines.
[names.code]
0x000040 = "main"  # where it all starts
# the delay loop, 3 cycles a turn
0x000080 = "delay"
0x0000C0 = "blink"

[names.registers]
0x020 = "count"  # loop counter "with # inside"

[comments]
0x000046 = "toggles the LED # not a comment"

# The font.
[[ranges]]
start = 0x000200
end = 0x000210  # sixteen bytes
mark = "text"
# trailing notes of the file
)";

const char* const kComments[] = {
    "# My notes on the blink firmware.",
    "# Second line of the file's heading.",
    "# the board's part",
    "# the timer's handler, found by hand",
    "# What the program calls its routines.",
    "# where it all starts",
    "# the delay loop, 3 cycles a turn",
    "# loop counter \"with # inside\"",
    "# The font.",
    "# sixteen bytes",
    "# trailing notes of the file",
};

}  // namespace

TEST(ProjectHandWritten, CommentsSurviveASaveByTheirEntries) {
  const Project p = tolvane::ParseProject(kHandWritten, "hand.tolvane");
  const std::string saved = tolvane::test::JoinedLines(tolvane::FormatProject(p));
  for (const char* comment : kComments) EXPECT_EQ(LineWith(saved, comment) >= 0, true) << comment << "\n" << saved;
  // Where they stood: on the entry's line, or on the lines before it.
  EXPECT_EQ(LineWith(saved, "# the board's part"), LineWith(saved, "device = \"18F452\""));
  EXPECT_EQ(LineWith(saved, "# the timer's handler"), LineWith(saved, "0x000100,"));
  EXPECT_EQ(LineWith(saved, "# where it all starts"), LineWith(saved, "0x000040 = \"main\""));
  EXPECT_EQ(LineWith(saved, "# the delay loop"), LineWith(saved, "0x000080 = \"delay\"") - 1);
  EXPECT_EQ(LineWith(saved, "# What the program calls"), LineWith(saved, "[names.code]") - 1);
  EXPECT_EQ(LineWith(saved, "# The font."), LineWith(saved, "[[ranges]]") - 1);
  EXPECT_EQ(LineWith(saved, "# sixteen bytes"), LineWith(saved, "end = 0x000210"));
  EXPECT_LT(LineWith(saved, "# My notes"), LineWith(saved, "format = 1"));
  EXPECT_GT(LineWith(saved, "# trailing notes"), LineWith(saved, "mark = \"text\""));
  // A '#' inside a string is no comment.
  EXPECT_EQ(LineWith(saved, "# not a comment"), LineWith(saved, "0x000046 = \"toggles the LED # not a comment\""));

  // Saved again, the same text: the program's own heading is not taken for
  // the reader's, nothing doubles.
  const Project again = tolvane::ParseProject(saved, "saved.tolvane");
  EXPECT_TRUE(again == p);
  EXPECT_EQ(tolvane::test::JoinedLines(tolvane::FormatProject(again)), saved);
}

TEST(ProjectHandWritten, CommentsOfEntriesRemovedStayBeforeTheNextOne) {
  Project p = tolvane::ParseProject(kHandWritten, "hand.tolvane");
  p.Apply(ProjectEdit::RemoveName(NameKind::kCode, 0x40));
  p.Apply(ProjectEdit::RemoveName(NameKind::kCode, 0x80));
  p.Apply(ProjectEdit::RemoveName(NameKind::kRegister, 0x20));
  p.Apply(ProjectEdit::Unmark(0x200, 0x210));
  p.Apply(ProjectEdit::SetName(NameKind::kCode, 0xC0, "blink_led"));
  p.device.clear();
  const std::string saved = tolvane::test::JoinedLines(tolvane::FormatProject(p));
  for (const char* comment : kComments) EXPECT_EQ(LineWith(saved, comment) >= 0, true) << comment << "\n" << saved;
  EXPECT_LT(LineWith(saved, "# where it all starts"), LineWith(saved, "0x0000C0 = \"blink_led\""));
  EXPECT_LT(LineWith(saved, "# the delay loop"), LineWith(saved, "0x0000C0 = \"blink_led\""));
  // The comment of a table left empty stands before the next table.
  EXPECT_EQ(LineWith(saved, "[names.registers]"), -1);
  EXPECT_EQ(LineWith(saved, "# loop counter"), LineWith(saved, "[comments]") - 1) << saved;
  const Project back = tolvane::ParseProject(saved, "saved.tolvane");
  EXPECT_TRUE(back == p);
  EXPECT_EQ(tolvane::test::JoinedLines(tolvane::FormatProject(back)), saved);
}

TEST(ProjectHandWritten, CommentsSurviveWriteAndReadOfTheFile) {
  tolvane::test::TempDir tmp;
  const auto path = tmp.path() / "blink.hex.tolvane";
  tmp.Write("blink.hex.tolvane", kHandWritten);
  Project p = tolvane::ReadProject(path);
  p.Apply(ProjectEdit::SetName(NameKind::kCode, 0x100, "timer_isr"));
  tolvane::WriteProject(path, p);
  const std::string written = tolvane::test::ReadFile(path);
  for (const char* comment : kComments) EXPECT_NE(written.find(comment), std::string::npos) << comment;
  EXPECT_NE(written.find("0x000100 = \"timer_isr\""), std::string::npos);
}
