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

int PaneIndex::Width(std::string_view row) {
  return std::memchr(row.data(), '\n', row.size()) ? -1 : DisplayColumns(row);
}

void PaneIndex::Rewritten(const LineModel& model, const std::vector<std::uint32_t>& rows,
                          const std::vector<int>& before) {
  int widest = 0;
  bool narrower = false;  // a row as wide as the widest became narrower
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const int now = Width(model.Text(rows[j]));
    if (before[j] < 0 || now < 0) {
      *this = Of(model);  // display lines come or go
      return;
    }
    widest = std::max(widest, now);
    narrower = narrower || (before[j] == widestColumns && now < widestColumns);
  }
  if (narrower && widest < widestColumns)
    *this = Of(model);  // whether another row is as wide only the whole model says
  else
    widestColumns = std::max(widestColumns, widest);
}

}  // namespace tolvane::gui
