#include "device/pack_text.h"

#include "text/convert.h"

namespace tolvane {

std::optional<std::uint32_t> ParsePackHex(std::string_view text) {
  text = TrimView(text);
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  return HexDigitsValue(text);
}

std::optional<std::uint32_t> ParsePackDecimal(std::string_view text) {
  text = TrimView(text);
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::uint32_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return v;
}

std::optional<DeviceRange> ParsePackRange(std::string_view text) {
  const auto parts = SplitPack(text, '-');
  if (parts.size() != 2) return std::nullopt;
  const auto first = ParsePackHex(parts[0]), last = ParsePackHex(parts[1]);
  if (!first || !last || *last < *first || *last == UINT32_MAX) return std::nullopt;
  return DeviceRange{*first, *last + 1};
}

std::vector<std::string_view> SplitPack(std::string_view text, char separator, std::size_t most) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < most) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  parts.push_back(text);
  return parts;
}

}  // namespace tolvane
