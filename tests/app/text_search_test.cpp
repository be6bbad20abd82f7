// What the find bar looks for: text as plain text, whole words or regular
// expressions, and byte sequences in the image.
#include "text_search.h"

#include <gtest/gtest.h>

#include "hex/memory_image.h"

namespace tolvane::gui::test {
namespace {

std::vector<TextMatch> AllForward(const TextPattern& pattern, std::string_view line) {
  std::vector<TextMatch> found;
  std::size_t from = 0;
  while (const auto m = pattern.First(line, from)) {
    found.push_back(*m);
    from = m->start + 1;
  }
  return found;
}

TEST(TextPattern, WholeWordsCaseAndExpressions) {
  const std::string_view call = "\tCALL    L_000110_CALL    \t; $006E ; RCALL call";
  struct Case {
    const char* text;
    SearchOptions options;
    std::vector<TextMatch> found;
  };
  const std::vector<Case> cases = {
      {"CALL", {}, {{1, 4}, {18, 4}, {38, 4}, {43, 4}}},
      {"CALL", {true}, {{1, 4}, {18, 4}, {38, 4}}},
      // A whole word stops neither in a label nor in RCALL.
      {"CALL", {false, true}, {{1, 4}, {43, 4}}},
      {"CALL", {true, true}, {{1, 4}}},
      {"L_0001", {false, true}, {}},
      {"L_000110_CALL", {false, true}, {{9, 13}}},
      {"; $", {false, true}, {{27, 3}}},
      {"L_\\d+_CALL", {true, false, true}, {{9, 13}}},
      {"r?call", {false, true, true}, {{1, 4}, {37, 5}, {43, 4}}},
      {"x*", {false, false, true}, {}},  // empty matches are no matches
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TextPattern pattern(c.text, c.options);
    ASSERT_TRUE(pattern.IsValid()) << pattern.Error().toStdString();
    EXPECT_EQ(AllForward(pattern, call), c.found);
    // Backwards from the end: the last match.
    const auto last = pattern.Last(call, call.size());
    EXPECT_EQ(last.has_value(), !c.found.empty());
    if (last && !c.found.empty()) {
      EXPECT_EQ(*last, c.found.back());
    }
  }
  // Backwards, only what ends at or before the limit.
  EXPECT_EQ(TextPattern("CALL", {}).Last(call, 21), (TextMatch{1, 4}));
  EXPECT_EQ(TextPattern("C.LL", {false, false, true}).Last(call, 22), (TextMatch{18, 4}));

  for (const auto& bad : {TextPattern("(", {false, false, true}), TextPattern("", {})}) {
    EXPECT_FALSE(bad.IsValid());
    EXPECT_FALSE(bad.Error().isEmpty());
    EXPECT_FALSE(bad.First(call, 0));
  }
}

TEST(ParseBytes, TakesPairsOfHexDigitsInTheUsualSpellings) {
  using Bytes = std::vector<std::uint8_t>;
  for (const char* text : {"0E 41", "0e41", "0x0E, 0x41", "$0E $41", " 0E-41 "})
    EXPECT_EQ(ParseBytes(text), (Bytes{0x0E, 0x41})) << text;
  for (const char* text : {"", "0E4", "GO", "0E 4", "MOVLW"}) EXPECT_FALSE(ParseBytes(text)) << text;
}

TEST(FindBytes, FirstFromAPlaceGoingRoundAndLastBackwards) {
  MemoryImage image;
  const std::uint8_t code[] = {0x41, 0x0E, 0x81, 0x6E, 0x41, 0x0E};
  image.Write(0x0000, code, sizeof code);
  image.Write(0xF00000, code, 2);
  const std::vector<std::uint8_t> movlw = {0x41, 0x0E};
  struct Case {
    std::uint64_t from;
    bool backward;
    std::uint32_t at;
    bool wrapped;
  };
  const std::vector<Case> cases = {
      {0, false, 0x0000, false}, {1, false, 0x0004, false}, {5, false, 0xF00000, false},     {0xF00001, false, 0, true},
      {0x0004, true, 0, false},  {0, true, 0xF00000, true}, {0xF00000, true, 0x0004, false},
  };
  for (const Case& c : cases) {
    bool wrapped = !c.wrapped;
    EXPECT_EQ(FindBytes(image, movlw, c.from, c.backward, &wrapped), c.at) << c.from << " " << c.backward;
    EXPECT_EQ(wrapped, c.wrapped) << c.from << " " << c.backward;
  }
  // A sequence across two runs that do not touch is not there.
  EXPECT_FALSE(FindBytes(image, {0x0E, 0x41, 0x0E, 0x41}, 0, false));
  EXPECT_EQ(FindBytes(image, {0x6E, 0x41}, 0, false), 3u);
}

}  // namespace
}  // namespace tolvane::gui::test
