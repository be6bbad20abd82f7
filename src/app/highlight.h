#pragma once
// Colours for the listing pane. The listing is plain text; this only tells its
// kinds of line and their parts apart by their look (an instruction line starts
// with a TAB, a label line with "L_", comments with ";", address lines with
// "@ ") and picks a colour for each part, from a set for light backgrounds or
// one for dark backgrounds, whichever the palette's base colour asks for.
#include <QColor>
#include <QPalette>
#include <string_view>
#include <vector>

#include "lineview.h"

namespace tolvane::gui {

struct ListingColours {
  QColor mnemonic, label, comment, warning, heading, dump, config;
  static ListingColours For(const QPalette& palette);
};

class ListingHighlighter {
 public:
  // The header: the run of comment lines at the top of the listing. Comment
  // lines further down belong to warning blocks.
  void SetHeaderLines(std::size_t lines) { header_ = lines; }
  static std::size_t HeaderLines(const LineView& pane);

  std::vector<Span> Spans(std::size_t line, std::string_view text, const QPalette& palette) const;

 private:
  std::size_t header_ = 0;
};

}  // namespace tolvane::gui
