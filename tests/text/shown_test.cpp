// Text from input files as messages quote it: nothing that acts on a terminal
// (escape sequences, line ends, NUL) gets through, and a cut never splits a
// character.
#include "text/shown.h"

#include <gtest/gtest.h>

#include <string>

using tolvane::CountChars;
using tolvane::DecodeUtf8;
using tolvane::ShownText;

namespace {

// Whether every byte of s is part of well-formed UTF-8.
bool WellFormed(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = DecodeUtf8(s, i).length;
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

TEST(ShownText, ControlsAndHiddenCharactersAreEscaped) {
  struct Case {
    std::string in, shown;
  };
  const Case cases[] = {
      {"main_loop", "main_loop"},
      {"\x1B[2J\x1B]0;owned\x07", "\\x1B[2J\\x1B]0;owned\\x07"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"line\nend\r", "line\\x0Aend\\x0D"},
      {"tab\there\x7F", "tab\\x09here\\x7F"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE6\x97\xA5 \xF0\x9F\x98\x80",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE6\x97\xA5 \xF0\x9F\x98\x80"},
      {"cut \xC3", "cut \\xC3"},            // a sequence cut short
      {"\xC0\xAF", "\\xC0\\xAF"},           // an overlong '/'
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate
      {"\xC2\x9B"
       "31m",
       "\\u009B31m"},  // C1 CSI
      {"abc\xE2\x80\xAE"
       "cba",
       "abc\\u202Ecba"},  // right-to-left override
      {"a\xE2\x80\x8B"
       "b\xEF\xBB\xBF",
       "a\\u200Bb\\uFEFF"},  // zero width, byte order mark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const std::string shown = ShownText(c.in);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(shown.find('\0'), std::string::npos);
    EXPECT_TRUE(WellFormed(shown));
  }
}

TEST(ShownText, LongTextIsCutBetweenCharacters) {
  struct Case {
    const char* what;
    std::string in;
    std::size_t maxChars;
    std::string shown;
  };
  const Case cases[] = {
      {"80 characters stay", std::string(80, 'a'), 80, std::string(80, 'a')},
      {"81 are cut", std::string(81, 'a'), 80, std::string(77, 'a') + "..."},
      {"two-byte characters", Repeat("\xC3\xBC", 100), 80, Repeat("\xC3\xBC", 77) + "..."},
      {"four-byte characters", Repeat("\xF0\x9F\x98\x80", 81), 80, Repeat("\xF0\x9F\x98\x80", 77) + "..."},
      {"escapes", std::string(100, '\x1B'), 10, Repeat("\\x1B", 7) + "..."},
      {"a megabyte", std::string(1 << 20, '\x1B'), 80, Repeat("\\x1B", 77) + "..."},
      {"a tiny bound", "abcdef", 2, ".."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shown = ShownText(c.in, c.maxChars);
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(WellFormed(shown));
  }
}

TEST(ShownText, CharactersAreCountedNotBytes) {
  EXPECT_EQ(CountChars(""), 0u);
  EXPECT_EQ(CountChars("plain"), 5u);
  EXPECT_EQ(CountChars("Gr\xC3\xBC\xC3\x9F"
                       "e"),
            5u);
  EXPECT_EQ(CountChars("\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80"), 3u);
  EXPECT_EQ(CountChars("\xC3"), 1u);      // a byte that is no sequence
  EXPECT_EQ(CountChars("\xC0\xAF"), 2u);  // an overlong form: two bytes
}
