#include "text/convert.h"

#include <charconv>
#include <cstdint>

namespace tolvane {

namespace {

std::int32_t Wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }

bool IsControlOrBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

std::int32_t HexToInt(std::string_view s) {
  std::uint32_t value = 0;
  for (char c : s) {
    const int d = HexDigitValue(c);
    if (d < 0) throw ConversionError(std::string(s), "'" + std::string(s) + "' is not a hexadecimal number");
    value = value * 16u + static_cast<std::uint32_t>(d);
  }
  return Wrap(value);
}

std::int32_t ParseHexLiteral(std::string_view s) {
  const std::string u = UpperCase(s);
  if (Trim(u).empty()) return 0;
  std::string digits;
  if (u[0] == '$')
    digits = Trim(Slice(u, 1));
  else if (u.size() >= 2 && u[0] == '0' && u[1] == 'X')
    digits = Trim(Slice(u, 2));
  else
    return 0;
  std::uint32_t value = 0;
  for (char c : digits) {
    const int d = HexDigitValue(c);
    if (d < 0) return 0;  // upper-cased already, so only 0-9 and A-F pass
    value = value * 16u + static_cast<std::uint32_t>(d);
  }
  return Wrap(value);
}

std::string UpperCase(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = UpperCaseChar(c);
  return u;
}

std::string_view TrimView(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsControlOrBlank(s[b])) ++b;
  while (e > b && IsControlOrBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::size_t FindUpperCase(std::string_view s, std::string_view upper) {
  if (upper.size() > s.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + upper.size() <= s.size(); ++i) {
    std::size_t k = 0;
    while (k < upper.size() && UpperCaseChar(s[i + k]) == upper[k]) ++k;
    if (k == upper.size()) return i;
  }
  return std::string_view::npos;
}

std::string_view Slice(std::string_view s, std::size_t pos, std::size_t count) {
  if (pos > s.size()) return {};
  return s.substr(pos, count);
}

void AppendDecimal(std::string& out, long long v) {
  char buf[24];
  out.append(buf, PutDecimal(buf, v));
}

void AppendHex(std::string& out, std::uint32_t v, int minDigits) {
  char buf[16];
  out.append(buf, PutHex(buf, v, minDigits));
}

void AppendSixDigits(std::string& out, std::uint32_t v) {
  char buf[6];
  out.append(buf, PutSixDigits(buf, v));
}

std::string WithSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace tolvane
