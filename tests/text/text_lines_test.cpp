#include "text/text_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace {

TEST(TextLines, KeepsEachLineWithItsOwnBoundsEmptyLinesIncluded) {
  TextLines lines;
  lines.push_back("one");
  lines.emplace_back();
  lines.push_back("");
  lines.push_back("three\tTAB");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines.back(), "three\tTAB");
  EXPECT_EQ(lines.ToStrings(), (std::vector<std::string>{"one", "", "", "three\tTAB"}));

  lines.append_to_last(" more");
  EXPECT_EQ(lines[3], "three\tTAB more");
  lines.pop_back();
  lines.push_back("x");
  EXPECT_EQ(lines.ToStrings(), (std::vector<std::string>{"one", "", "", "x"}));
  EXPECT_EQ(lines.chars(), "onex");
}

TEST(TextLines, IteratesInOrderAndComparesByContent) {
  const std::vector<std::string> v{"a", "bb", "", "ccc"};
  const TextLines lines(v);
  EXPECT_TRUE(std::equal(lines.begin(), lines.end(), v.begin(), v.end()));
  EXPECT_EQ(lines.end() - lines.begin(), 4);
  EXPECT_EQ(lines, (TextLines{"a", "bb", "", "ccc"}));
  EXPECT_FALSE(lines == (TextLines{"a", "b", "b", "ccc"}));  // same characters, other lines
  TextLines cleared = lines;
  cleared.clear();
  EXPECT_TRUE(cleared.empty());
  EXPECT_EQ(cleared, TextLines{});
}

TEST(TextLines, InsertBeforePutsEachTextInFrontOfItsLine) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::uint32_t> before;
    std::vector<std::string> texts;
    std::vector<std::string> result;
  };
  const Case cases[] = {
      {{"a", "bb", "ccc"}, {0, 2, 3}, {"X", "YY", "Z"}, {"X", "a", "bb", "YY", "ccc", "Z"}},
      // several texts for one line keep their order; empty texts and lines
      {{"a", "", "c"}, {1, 1, 1}, {"1", "", "3"}, {"a", "1", "", "3", "", "c"}},
      {{}, {0, 0}, {"only", "two"}, {"only", "two"}},
      {{"a", "b"}, {}, {}, {"a", "b"}},
  };
  for (const Case& c : cases) {
    TextLines lines(c.lines);
    lines.insert_before(c.before, c.texts);
    EXPECT_EQ(lines, c.result);
    EXPECT_EQ(lines.size(), c.result.size());
  }
}

TEST(TextLines, ReplaceLinesPutsEachTextInPlaceOfItsLine) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::uint32_t> rows;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {{"a", "bb", "ccc", "d"}, {1, 3}, {"BBBB", "DD"}},       // only longer: moved from the back
      {{"aaaa", "bb", "ccc", "d"}, {0, 2}, {"", "c"}},         // only shorter: moved from the front
      {{"aaaa", "bb", "ccc", "d"}, {0, 1}, {"A", "BBBBBBB"}},  // shorter, then longer in sum
      {{"a", "bb", "ccc", "d"}, {0, 3}, {"AAAAAA", ""}},       // longer, then shorter in sum
      {{"a", "b"}, {0, 1}, {"x", "y"}},                        // the same lengths
      {{"a", "", "c"}, {1}, {"middle"}},
      {{"a", "b"}, {}, {}},
  };
  for (const Case& c : cases) {
    TextLines lines(c.lines);
    lines.replace_lines(c.rows, c.texts);
    std::vector<std::string> expected = c.lines;
    for (std::size_t j = 0; j < c.rows.size(); ++j) expected[c.rows[j]] = c.texts[j];
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(lines, TextLines(expected));  // the same characters and line ends
    lines.push_back("after");               // the text's end is where it should be
    EXPECT_EQ(lines.back(), "after");
  }
  TextLines lines{"a", "b"};
  EXPECT_THROW(lines.replace_lines({2}, std::vector<std::string>{"x"}), std::out_of_range);
  EXPECT_THROW(lines.replace_lines({1, 1}, std::vector<std::string>{"x", "y"}), std::out_of_range);
  EXPECT_EQ(lines, (TextLines{"a", "b"}));
}

TEST(TextLines, LineWrittenInPlaceSurvivesTheBufferGrowing) {
  TextLines lines;
  lines.push_back("first");
  // Half a line, then room for far more than the buffer holds: what was
  // written stays in front of the new room, and copies and moves keep it all.
  char* p = lines.Room(3);
  std::copy_n("abc", 3, p);
  char* q = lines.Room(3 + 1'000'000) + 3;
  std::fill_n(q, 1'000'000, 'x');
  lines.EndLine(q + 1'000'000);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "first");
  EXPECT_EQ(lines[1].size(), 1'000'003u);
  EXPECT_EQ(lines[1].substr(0, 5), "abcxx");
  const TextLines copy = lines;
  TextLines moved = std::move(lines);
  EXPECT_EQ(copy, moved);
  moved.push_back("third");
  EXPECT_EQ(moved.back(), "third");
  EXPECT_EQ(moved[1].back(), 'x');
}

TEST(TextLines, ShownLinesInBlocksMatchTheLineByLineRule) {
  // A return line carries CR LF (shown as an empty line after it); a lone CR
  // stays; lines longer than a block are written on their own.
  const TextLines lines{"\tRETURN, 0\r\n", "a\rb", "", std::string(40, 'L'), "\tNOP", "x\r\ny\r\n"};
  std::string expected;
  for (const std::string_view line : lines) AppendShownLine(expected, line);
  EXPECT_EQ(expected.substr(0, 12), "\tRETURN, 0\n\n");
  for (const std::size_t room : {std::size_t{8}, std::size_t{16}, std::size_t{41}, std::size_t{1000}}) {
    std::string shown, block(room, '\0');
    for (std::size_t next = 0; next < lines.size();) {
      const std::size_t before = next;
      std::size_t n = PutShownLines(lines, next, block.data(), block.size());
      if (n == 0) {  // the line alone needs a larger block
        std::string big(lines[next].size() + 1, '\0');
        n = PutShownLines(lines, next, big.data(), big.size());
        shown.append(big, 0, n);
      } else {
        shown.append(block, 0, n);
      }
      ASSERT_GT(next, before) << room;
    }
    EXPECT_EQ(shown, expected) << room;
  }
}

}  // namespace
}  // namespace tolvane
