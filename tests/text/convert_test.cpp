#include "text/convert.h"

#include <gtest/gtest.h>

#include <climits>

using namespace tolvane;

TEST(HexToInt, Values) {
  const std::pair<const char*, std::int32_t> cases[] = {{"", 0},
                                                        {"7F", 127},
                                                        {"7f", 127},
                                                        {"1f", 31},
                                                        {"0100", 256},
                                                        {"FFFF", 65535},
                                                        {"FFFFFFFF", -1},
                                                        {"7FFFFFFF", INT32_MAX},
                                                        {"80000000", INT32_MIN},
                                                        // More than eight digits keep the value of the last eight.
                                                        {"123456789", 0x23456789},
                                                        {"1FFFFFFFF", -1}};
  for (auto [text, value] : cases) EXPECT_EQ(HexToInt(text), value) << text;
}

TEST(HexToInt, NonDigitsThrow) {
  for (const char* bad : {"G1", "..", "1 2", " 1", "-1", "$1F", "0x1F"}) {
    try {
      HexToInt(bad);
      ADD_FAILURE() << bad << " gave no error";
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.text(), bad);
      EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a hexadecimal number");
    }
  }
}

TEST(ParseHexLiteral, Forms) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"$1F", 31},       {"0x1f", 31}, {"$ 1F ", 31}, {" $1F", 0}, {"1F", 0},  {"$1 F", 0},      {"$", 0},   {"0X", 0},
      {"$FFFFFFFF", -1}, {"", 0},      {"   ", 0},    {"$-1", 0},  {"$1G", 0}, {"$0F80", 0xF80}, {"$1\t", 1}};
  for (auto [text, value] : cases) EXPECT_EQ(ParseHexLiteral(text), value) << "[" << text << "]";
}

TEST(TextHelpers, UpperCaseTrimSlice) {
  EXPECT_EQ(UpperCase("porta_1\xe4z"), "PORTA_1\xe4Z");  // only a-z change
  EXPECT_EQ(Trim("\t  a b \r\n"), "a b");
  EXPECT_EQ(Trim("\xa0x\xa0"), "\xa0x\xa0");  // bytes above 127 are not blanks
  EXPECT_EQ(Slice("abcdef", 2, 2), "cd");
  EXPECT_EQ(Slice("abc", 1, 10), "bc");
  EXPECT_EQ(Slice("abc", 1), "bc");
  EXPECT_EQ(Slice("abc", 3), "");
  EXPECT_EQ(Slice("abc", 5, 1), "");
}
