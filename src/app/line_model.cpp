#include "line_model.h"

#include <algorithm>
#include <cstring>

namespace tolvane::gui {

int DisplayColumns(std::string_view text) {
  int column = 0;
  for (const char c : text) column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
  return column;
}

PaneIndex PaneIndex::Of(const LineModel& model) {
  PaneIndex index;
  std::size_t display = 0;
  const std::size_t rows = model.Rows();
  for (std::size_t i = 0; i < rows; ++i) {
    const std::string_view row = model.Text(i);
    if (std::memchr(row.data(), '\n', row.size()) == nullptr) {
      index.widestColumns = std::max(index.widestColumns, DisplayColumns(row));
      ++display;
      continue;
    }
    std::uint32_t parts = 0;
    ForEachPart(row, [&](std::string_view part) {
      index.widestColumns = std::max(index.widestColumns, DisplayColumns(part));
      ++parts;
    });
    index.splits.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(display), parts});
    display += parts;
  }
  index.displayLines = display;
  return index;
}

}  // namespace tolvane::gui
