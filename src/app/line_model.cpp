#include "line_model.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>

namespace tolvane::gui {

int DisplayColumns(std::string_view text) {
  int column = 0;
  for (const char c : text) column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
  return column;
}

namespace {

// The index of rows [from, to), its display lines counted from 0.
PaneIndex IndexRows(const LineModel& model, std::size_t from, std::size_t to) {
  PaneIndex index;
  std::size_t display = 0;
  for (std::size_t i = from; i < to; ++i) {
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

}  // namespace

PaneIndex PaneIndex::Of(const LineModel& model, unsigned threads) {
  const std::size_t rows = model.Rows();
  constexpr std::size_t kRowsAThread = 100000;  // fewer are not worth a thread
  const std::size_t stretches = std::clamp<std::size_t>(rows / kRowsAThread, 1, std::max(1u, threads));
  if (stretches == 1) return IndexRows(model, 0, rows);
  std::vector<std::future<PaneIndex>> parts;
  for (std::size_t k = 0; k < stretches; ++k)
    parts.push_back(
        std::async(std::launch::async, IndexRows, std::cref(model), rows * k / stretches, rows * (k + 1) / stretches));
  PaneIndex index;
  for (auto& part : parts) {
    PaneIndex p = part.get();
    for (Split& split : p.splits) split.firstDisplay += static_cast<std::uint32_t>(index.displayLines);
    index.splits.insert(index.splits.end(), p.splits.begin(), p.splits.end());
    index.displayLines += p.displayLines;
    index.widestColumns = std::max(index.widestColumns, p.widestColumns);
  }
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
