#pragma once
// Conversions between digit texts and numbers, and small text helpers.
// Integers are 32-bit and wrap modulo 2^32 like the rest of the program expects.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "text/errors.h"

namespace tolvane {

// Hexadecimal digit text (either case) to integer, wrapping past 8 digits.
// Any non-hex character throws ConversionError. "" gives 0.
std::int32_t HexToInt(std::string_view s);

// "$1F" or "0x1F" (after trimming the digits) to its value; anything else 0.
std::int32_t ParseHexLiteral(std::string_view s);

// Upper-cases the letters a-z only.
std::string UpperCase(std::string_view s);
// One character in upper case (ASCII letters only).
constexpr char UpperCaseChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Removes characters of code 32 or below from both ends.
std::string Trim(std::string_view s);
// The same as a view of s.
std::string_view TrimView(std::string_view s);
// Position of the first occurrence of `upper` (upper-case letters) in s
// without regard to the case of s's letters, or npos.
std::size_t FindUpperCase(std::string_view s, std::string_view upper);

// Up to count characters of s from position pos (0-based), clipped to what
// exists: empty when pos is past the end.
std::string_view Slice(std::string_view s, std::size_t pos, std::size_t count = std::string_view::npos);

// --- Small helpers shared by the core and the front ends ---

// Value of a hexadecimal digit (either case), or -1.
inline constexpr auto kHexDigitValues = [] {
  std::array<std::int8_t, 256> values{};
  for (int c = 0; c < 256; ++c)
    values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                                                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                                                          : -1);
  return values;
}();
constexpr int HexDigitValue(char c) { return kHexDigitValues[static_cast<unsigned char>(c)]; }
// For reading many digits with one look-up each: the digit's value in the
// low four bits, kLowerHexDigit added for 'a'-'f'; kNoHexDigit for any other
// character. OR-ing the entries of several characters tells whether all are
// digits, and whether all are upper case.
inline constexpr std::uint8_t kLowerHexDigit = 0x10, kNoHexDigit = 0x80;
inline constexpr auto kHexDigitInfo = [] {
  std::array<std::uint8_t, 256> info{};
  for (int c = 0; c < 256; ++c) {
    const int v = kHexDigitValues[static_cast<std::size_t>(c)];
    info[static_cast<std::size_t>(c)] =
        static_cast<std::uint8_t>(v < 0 ? kNoHexDigit : v | (c >= 'a' && c <= 'f' ? kLowerHexDigit : 0));
  }
  return info;
}();
constexpr unsigned HexDigitInfo(char c) { return kHexDigitInfo[static_cast<unsigned char>(c)]; }

// The four binary digits of each value 0-15, one after the other: the digits
// of v start at kQuartetBits + 4 * v.
inline constexpr char kQuartetBits[] = "0000000100100011010001010110011110001001101010111100110111101111";
inline std::string_view Quartet(int v) { return std::string_view(kQuartetBits + 4 * (v & 15), 4); }

// The value of a text of one to eight hex digits (either case), or nothing.
constexpr std::optional<std::uint32_t> HexDigitsValue(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t v = 0;
  for (const char c : digits) {
    const int d = HexDigitValue(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return v;
}

// Writers into a buffer that has room; each returns the end of what it wrote.
// v in decimal (at most 20 characters).
inline char* PutDecimal(char* out, long long v) { return std::to_chars(out, out + 20, v).ptr; }
// v in upper-case hex digits, with leading zeros to at least minDigits (at
// most 16 characters).
inline char* PutHex(char* out, std::uint32_t v, int minDigits) {
  int n = 1;
  while (n < 8 && (v >> (4 * n)) != 0) ++n;
  n = std::min(std::max(n, minDigits), 16);
  for (int i = n - 1; i >= 0; --i, v >>= 4) out[i] = "0123456789ABCDEF"[v & 15u];
  return out + n;
}
// The three decimal digits of every number below 1000, by number.
inline constexpr auto kThreeDigits = [] {
  std::array<std::array<char, 3>, 1000> t{};
  for (unsigned v = 0; v < 1000; ++v)
    t[v] = {static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
  return t;
}();
// A label's six decimal digits: leading zeros, and of a larger number the last six.
inline char* PutSixDigits(char* out, std::uint32_t v) {
  v %= 1000000;
  std::memcpy(out, kThreeDigits[v / 1000].data(), 3);
  std::memcpy(out + 3, kThreeDigits[v % 1000].data(), 3);
  return out + 6;
}

// v in decimal.
void AppendDecimal(std::string& out, long long v);
// v in upper-case hex digits, with leading zeros to at least minDigits.
void AppendHex(std::string& out, std::uint32_t v, int minDigits);
// A label's six decimal digits: leading zeros, and of a larger number the last six.
void AppendSixDigits(std::string& out, std::uint32_t v);

// sub occurs in s (an empty sub never does).
inline bool Contains(std::string_view s, std::string_view sub) {
  return !sub.empty() && s.find(sub) != std::string_view::npos;
}

// A folder name with its trailing '/', unless it is empty.
std::string WithSeparator(std::string dir);

}  // namespace tolvane
