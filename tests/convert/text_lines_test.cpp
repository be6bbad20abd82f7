#include "convert/text_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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

}  // namespace
}  // namespace tolvane
