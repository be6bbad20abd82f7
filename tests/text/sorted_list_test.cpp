#include "text/sorted_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace tolvane;

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

TEST(CompareText, OrderRules) {
  struct Case {
    const char* a;
    const char* b;
    int sign;  // of CompareText(a, b)
  };
  const Case cases[] = {
      // letters without regard to case
      {"abc", "ABC", 0},
      {"a", "B", -1},
      {"b", "A", 1},
      {"Zebra", "apple", 1},
      // punctuation before digits, digits before letters
      {" ", "0", -1},
      {"-", "0", -1},
      {"~", "0", -1},
      {"9", "A", -1},
      {"9", "a", -1},
      {"Z", "0", 1},
      // characters that ASCII puts between digits and letters, or between the
      // two cases, still sort before every digit
      {"_", "0", -1},
      {"[", "a", -1},
      {":", "9", -1},
      {"@", "A", -1},
      // among themselves by character code
      {"!", "-", -1},
      {"/", " ", 1},
      // bytes above 127 are no letters (only a-z change case)
      {"\xC4", "0", -1},
      {"\xC4", "\xE4", -1},
      // a text before every longer text that begins with it
      {"AB", "ABC", -1},
      {"", "A", -1},
      {"", "", 0},
      // what the SFR table relies on
      {"BB  CCPR2", "BB  CCPR2L", -1},
      {"80  PORTA", "F80 PORTA", -1},
      {"FF  TOSU", "FFF TOSU", -1},
      {"F0  INTCON3", "FF0 X", -1},
      {"F3  PROD", "F3  PRODL", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(CompareText(c.a, c.b)), c.sign) << "'" << c.a << "' vs '" << c.b << "'";
    EXPECT_EQ(Sign(CompareText(c.b, c.a)), -c.sign) << "'" << c.b << "' vs '" << c.a << "'";
  }
}

TEST(SortedTextList, KeepsItemsInOrderAndEqualItemsInAddOrder) {
  SortedTextList list;
  EXPECT_TRUE(list.Empty());
  for (const char* s : {"b", "Abc", "a", "_x", "10", "abc", "2", "ABC", "A"}) list.Add(s);
  const std::vector<std::string> expected = {"_x", "10", "2", "a", "A", "Abc", "abc", "ABC", "b"};
  EXPECT_EQ(list.Items(), expected);
  EXPECT_EQ(list.Count(), expected.size());
  EXPECT_EQ(list[0], "_x");
  EXPECT_EQ(list[8], "b");
}

TEST(SortedTextList, ItemsAddedAfterAReadSortAfterEqualEarlierOnes) {
  SortedTextList list;
  list.Add("x2");
  list.Add("X1");
  ASSERT_EQ(list.Items(), (std::vector<std::string>{"X1", "x2"}));
  list.Add("x1");
  list.Add("A");
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"A", "X1", "x1", "x2"}));
}

TEST(SortedTextList, InterleavedAddsAndReadsEqualOneStableSort) {
  // Many call-list-like entries added out of order, with reads in between:
  // the result must be the stable sort of everything in the order added.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> target(0, 500);
  const char* const kinds[] = {"\tBRA     ; $", "\tbz      ; $", "\tCALL    \t; $", "\tGOTO\t; $"};
  SortedTextList list;
  std::vector<std::string> added;
  for (int i = 0; i < 3000; ++i) {
    std::string entry = std::to_string(1000000 + target(rng)).substr(1);
    entry += kinds[i % 4];
    entry += std::to_string(i);
    list.Add(entry);
    added.push_back(entry);
    if (i % 701 == 0) (void)list.Items();
  }
  std::vector<std::string> expected = added;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  EXPECT_EQ(list.Items(), expected);
}

TEST(SortedTextList, ClearAndRemoveIf) {
  SortedTextList list;
  for (const char* s : {"c", "a", "B", "d"}) list.Add(s);
  list.RemoveIf([](const std::string& s) { return s == "a" || s == "d"; });
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"B", "c"}));
  list.Add("A");
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"A", "B", "c"}));
  list.Clear();
  EXPECT_TRUE(list.Empty());
  list.Add("z");
  list.Add("y");
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"y", "z"}));
}
