#pragma once
// Colours for the listing pane. The model says what kind of line a line is;
// this picks a colour for the line, or for its parts (an instruction's
// mnemonic, label operand and comment; a label and its comment; a
// configuration register's name), from a set for light backgrounds or one for
// dark backgrounds, whichever the palette's base colour asks for.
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

std::vector<Span> ListingSpans(LineKind kind, std::string_view text, const QPalette& palette);

}  // namespace tolvane::gui
