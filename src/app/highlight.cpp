#include "highlight.h"

namespace tolvane::gui {

namespace {

int Int(std::size_t v) { return static_cast<int>(v); }

}  // namespace

ListingColours ListingColours::For(const QPalette& palette) {
  const bool dark = palette.color(QPalette::Base).lightnessF() < 0.5;
  if (dark)
    return {QColor(0x82, 0xAA, 0xFF), QColor(0xE0, 0x9C, 0xF0), QColor(0x9A, 0xA5, 0xB1), QColor(0xFF, 0xB8, 0x6C),
            QColor(0x5F, 0xD7, 0xAF), QColor(0xB0, 0xB0, 0xB0), QColor(0x7F, 0xD8, 0xE8)};
  return {QColor(0x00, 0x3D, 0xB8), QColor(0x8A, 0x16, 0x8F), QColor(0x5F, 0x67, 0x70), QColor(0xA8, 0x4A, 0x00),
          QColor(0x00, 0x73, 0x55), QColor(0x55, 0x55, 0x55), QColor(0x00, 0x6A, 0x80)};
}

std::vector<Span> ListingSpans(LineKind kind, std::string_view text, const QPalette& palette) {
  const ListingColours c = ListingColours::For(palette);
  std::vector<Span> spans;
  if (text.empty()) return spans;
  const auto whole = [&](const QColor& colour) { spans.push_back({0, Int(text.size()), colour}); };
  switch (kind) {
    case LineKind::kComment: whole(c.comment); break;
    case LineKind::kWarning: whole(c.warning); break;
    case LineKind::kHeading: whole(c.heading); break;
    case LineKind::kAddress: whole(c.label); break;
    case LineKind::kDump: whole(c.dump); break;
    case LineKind::kConfig: {
      // A register's line names it before its value; its options follow
      // indented, uncoloured.
      if (text.front() == ' ') break;
      const std::size_t colon = text.find(':');
      spans.push_back({0, Int(colon == std::string_view::npos ? text.size() : colon), c.config});
      break;
    }
    case LineKind::kLabel: {
      std::size_t end = text.find_first_of(" \t");
      if (end == std::string_view::npos) end = text.size();
      spans.push_back({0, Int(end), c.label});
      if (end < text.size()) spans.push_back({Int(end), Int(text.size() - end), c.comment});
      break;
    }
    case LineKind::kInstruction: {
      const std::size_t start = text.find_first_not_of(" \t");
      if (start == std::string_view::npos) break;
      const std::size_t comment = text.find(';');
      if (comment == start) {  // a word that cannot be shown as an instruction
        whole(c.warning);
        break;
      }
      std::size_t end = text.find_first_of(" \t", start);
      if (end == std::string_view::npos) end = text.size();
      spans.push_back({Int(start), Int(end - start), c.mnemonic});
      const std::size_t operandsEnd = comment == std::string_view::npos ? text.size() : comment;
      for (std::size_t at = text.find("L_", end); at < operandsEnd; at = text.find("L_", at)) {
        std::size_t to = at;
        while (to < operandsEnd && text[to] != ' ' && text[to] != '\t' && text[to] != ',') ++to;
        spans.push_back({Int(at), Int(to - at), c.label});
        at = to;
      }
      if (comment != std::string_view::npos) spans.push_back({Int(comment), Int(text.size() - comment), c.comment});
      break;
    }
  }
  return spans;
}

}  // namespace tolvane::gui
