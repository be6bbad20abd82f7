#include "highlight.h"

#include <cctype>

namespace tolvane::gui {

namespace {

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// "FFFF : ..." or "FF : ...": a line of a data dump.
bool IsDumpLine(std::string_view text) {
  for (const std::size_t digits : {4u, 2u}) {
    if (text.size() < digits + 3 || text.substr(digits, 3) != " : ") continue;
    bool hex = true;
    for (std::size_t i = 0; i < digits; ++i) hex = hex && IsHexDigit(text[i]);
    if (hex) return true;
  }
  return false;
}

int Int(std::size_t v) { return static_cast<int>(v); }

}  // namespace

ListingColours ListingColours::For(const QPalette& palette) {
  const bool dark = palette.color(QPalette::Base).lightnessF() < 0.5;
  if (dark)
    return {QColor(0x82, 0xAA, 0xFF), QColor(0xE0, 0x9C, 0xF0), QColor(0x9A, 0xA5, 0xB1),
            QColor(0xFF, 0xB8, 0x6C), QColor(0x5F, 0xD7, 0xAF), QColor(0xB0, 0xB0, 0xB0),
            QColor(0x7F, 0xD8, 0xE8)};
  return {QColor(0x00, 0x3D, 0xB8), QColor(0x8A, 0x16, 0x8F), QColor(0x5F, 0x67, 0x70),
          QColor(0xA8, 0x4A, 0x00), QColor(0x00, 0x73, 0x55), QColor(0x55, 0x55, 0x55),
          QColor(0x00, 0x6A, 0x80)};
}

std::size_t ListingHighlighter::HeaderLines(const LineView& pane) {
  std::size_t n = 0;
  while (n < pane.LineCount() && pane.Line(n).starts_with(';')) ++n;
  return n;
}

std::vector<Span> ListingHighlighter::Spans(std::size_t line, std::string_view text,
                                            const QPalette& palette) const {
  const ListingColours c = ListingColours::For(palette);
  std::vector<Span> spans;
  if (text.empty()) return spans;
  const auto whole = [&](const QColor& colour) { spans.push_back({0, Int(text.size()), colour}); };
  if (text.starts_with(';')) {
    whole(line < header_ ? c.comment : c.warning);
  } else if (text.starts_with('\t')) {
    const std::size_t comment = text.find(';');
    if (comment == 1) {  // a word that cannot be shown as an instruction
      whole(c.warning);
      return spans;
    }
    std::size_t end = text.find_first_of(" \t", 1);
    if (end == std::string_view::npos) end = text.size();
    spans.push_back({1, Int(end - 1), c.mnemonic});
    const std::size_t operandsEnd = comment == std::string_view::npos ? text.size() : comment;
    for (std::size_t at = text.find("L_", end); at < operandsEnd; at = text.find("L_", at)) {
      std::size_t to = at;
      while (to < operandsEnd && text[to] != ' ' && text[to] != '\t' && text[to] != ',') ++to;
      spans.push_back({Int(at), Int(to - at), c.label});
      at = to;
    }
    if (comment != std::string_view::npos)
      spans.push_back({Int(comment), Int(text.size() - comment), c.comment});
  } else if (text.starts_with("L_")) {
    std::size_t end = text.find_first_of(" \t");
    if (end == std::string_view::npos) end = text.size();
    spans.push_back({0, Int(end), c.label});
    if (end < text.size()) spans.push_back({Int(end), Int(text.size() - end), c.comment});
  } else if (text.starts_with("@ ")) {
    whole(c.label);
  } else if (IsDumpLine(text)) {
    whole(c.dump);
  } else if (text.starts_with("CONFIG")) {
    const std::size_t colon = text.find(':');
    spans.push_back({0, Int(colon == std::string_view::npos ? text.size() : colon), c.config});
  } else if (text.front() != ' ') {
    whole(c.heading);
  }
  return spans;
}

}  // namespace tolvane::gui
