#include "text/convert.h"

#include <gtest/gtest.h>

#include <climits>

using namespace tolvane;

TEST(BinToInt, DigitsAtFaceValue) {
  const std::pair<const char*, int> cases[] = {{"", 0},  {"0101", 5}, {"1111", 15},
                                               {"2", 2}, {"12", 4},   {"11111111", 255}};
  for (auto [text, value] : cases) EXPECT_EQ(BinToInt(text), value) << text;
}

TEST(BinToInt, NonDigitThrowsWithTheText) {
  try {
    BinToInt("1x");
    FAIL() << "no error";
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.text(), "1x");
    EXPECT_STREQ(e.what(), "'1x' is not a binary number");
  }
}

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

TEST(HexToBin, DigitsAndLastByteValue) {
  struct Case {
    const char* in;
    const char* bits;
    std::int32_t last;
  };
  const Case cases[] = {{"3C", "00111100", 60},    {"3c", "00111100", 60},
                        {"7", "0111", 112},        {"..", "", 0},
                        {"3.", "0011", 48},        {"", "", 0},
                        {"ABCD", "10101011", 171}, {".F", "1111", 15},
                        {"FF", "11111111", 255}};
  for (const auto& c : cases) {
    std::int32_t last = -5;
    EXPECT_EQ(HexToBin(c.in, last), c.bits) << c.in;
    EXPECT_EQ(last, c.last) << c.in;
  }
}

TEST(HexToDec3, RightAlignedInThree) {
  EXPECT_EQ(HexToDec3("FF"), "255");
  EXPECT_EQ(HexToDec3("0A"), " 10");
  EXPECT_EQ(HexToDec3("00"), "  0");
  EXPECT_EQ(HexToDec3("0"), "  0");
  EXPECT_EQ(HexToDec3("3E8"), "000");  // 1000 keeps its last three digits
  EXPECT_THROW(HexToDec3("G"), ConversionError);
}

TEST(ByteToBin, LowEightBits) {
  const std::pair<std::int32_t, const char*> cases[] = {{0, "00000000"},   {128, "10000000"}, {255, "11111111"},
                                                        {256, "00000000"}, {5, "00000101"},   {259, "00000011"},
                                                        {-1, "11111111"}};
  for (auto [v, bits] : cases) EXPECT_EQ(ByteToBin(v), bits) << v;
}

TEST(ParseHexLiteral, Forms) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"$1F", 31},       {"0x1f", 31}, {"$ 1F ", 31}, {" $1F", 0}, {"1F", 0},  {"$1 F", 0},      {"$", 0},   {"0X", 0},
      {"$FFFFFFFF", -1}, {"", 0},      {"   ", 0},    {"$-1", 0},  {"$1G", 0}, {"$0F80", 0xF80}, {"$1\t", 1}};
  for (auto [text, value] : cases) EXPECT_EQ(ParseHexLiteral(text), value) << "[" << text << "]";
}

TEST(NextToken, WalksTokens) {
  struct Step {
    const char* token;
    int pos;
  };
  auto walk = [](const char* s, std::initializer_list<Step> steps) {
    int pos = 1;
    for (const auto& st : steps) {
      EXPECT_EQ(NextToken(s, pos, " "), st.token) << s;
      EXPECT_EQ(pos, st.pos) << s;
    }
  };
  walk("A B  C", {{"A", 3}, {"B", 5}, {"", 6}, {"C", -1}, {"", -1}});
  walk("A ", {{"A", 3}, {"", -1}});
  walk("", {{"", -1}});
}

TEST(NextToken, PositionOutsideAndLongDelimiter) {
  int pos = 0;
  EXPECT_EQ(NextToken("abc", pos, " "), "");
  EXPECT_EQ(pos, -1);
  pos = 4;
  EXPECT_EQ(NextToken("abc", pos, " "), "");
  EXPECT_EQ(pos, -1);
  pos = 1;  // a longer delimiter leaves pos on its second character
  EXPECT_EQ(NextToken("a::b", pos, "::"), "a");
  EXPECT_EQ(pos, 3);
  pos = 1;  // the comparison is exact
  EXPECT_EQ(NextToken("aXbxc", pos, "x"), "aXb");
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
