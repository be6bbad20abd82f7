#include "text/shown.h"

#include <cstdio>
#include <vector>

namespace tolvane {

Utf8Char DecodeUtf8(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {1, b};
  const std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return {};
  std::uint32_t cp = b & (0x7Fu >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return {};
    cp = cp << 6 | (c & 0x3Fu);
  }
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {n, cp};
}

std::size_t CountChars(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) {
    const std::size_t n = DecodeUtf8(s, i).length;
    i += n == 0 ? 1 : n;
  }
  return count;
}

namespace {

// Characters that change how the text around them shows: C1 controls,
// zero-width characters and marks, bidirectional embeddings, overrides and
// isolates, the line and paragraph separators, the byte order mark.
bool Hides(std::uint32_t cp) {
  return (cp >= 0x80 && cp < 0xA0) || cp == 0xAD || cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2069) || cp == 0xFEFF;
}

// The pieces of the shown text: each one character as it shows, so that a
// cut falls between them.
std::vector<std::string> ShownPieces(std::string_view text) {
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8(text, i);
    char buf[12];
    if (c.length == 0 || c.codePoint < 0x20 || c.codePoint == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(text[i]));
      pieces.emplace_back(buf);
      ++i;
      continue;
    }
    if (Hides(c.codePoint)) {
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c.codePoint));
      pieces.emplace_back(buf);
    } else {
      pieces.emplace_back(text.substr(i, c.length));
    }
    i += c.length;
  }
  return pieces;
}

}  // namespace

std::string ShownText(std::string_view text, std::size_t maxChars) {
  // Most texts are short and plain: no look at each character's pieces.
  bool plain = text.size() <= maxChars;
  for (std::size_t i = 0; plain && i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    plain = b >= 0x20 && b < 0x7F;
  }
  if (plain) return std::string(text);
  // Only the first maxChars characters can be shown: a huge text is not
  // looked at beyond them (each takes at most four bytes).
  const std::vector<std::string> pieces = ShownPieces(text.substr(0, 4 * (maxChars + 1)));
  const bool cut = pieces.size() > maxChars || text.size() > 4 * (maxChars + 1);
  const std::size_t kept = cut ? (maxChars < 3 ? 0 : maxChars - 3) : pieces.size();
  std::string out;
  for (std::size_t k = 0; k < kept; ++k) out += pieces[k];
  if (cut) out += std::string_view("...").substr(0, std::min<std::size_t>(3, maxChars));
  return out;
}

}  // namespace tolvane
