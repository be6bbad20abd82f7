#include "project/project_text.h"

#include <algorithm>
#include <cstdio>

#include "text/shown.h"

namespace tolvane::project_text {

std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const Utf8Char c = DecodeUtf8(s, i);
  return c.codePoint >= 0x80 && c.codePoint < 0xA0 ? 0 : c.length;
}

std::string Hex(std::uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
      ++i;
      continue;
    }
    const std::size_t n = std::max<std::size_t>(Utf8Length(s, i), 1);
    std::uint32_t cp = static_cast<unsigned char>(c) & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    char buf[16];
    std::snprintf(buf, sizeof buf, cp > 0xFFFF ? "\\U%08X" : "\\u%04X", cp);
    out += buf;
    i += n;
  }
  return out + '"';
}

}  // namespace tolvane::project_text
