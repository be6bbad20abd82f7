#include "listing/summary.h"

#include <string_view>

namespace tolvane {

namespace {
// The line that opens each load-address warning block.
constexpr std::string_view kWarningLine = "; Non-consecutive load address change detected";
}  // namespace

ListingSummary Summarize(const WordList& slWords, const TextLines& slListing) {
  ListingSummary s;
  for (const std::string_view item : slWords.items) {
    // Markers, label items and the odd byte of a record ("0E..") are not words.
    if (item.size() == 4 && item[0] != '>' && item[0] != '_' && item[0] != '@' && item[2] != '.')
      ++s.words;
  }
  for (const std::string_view line : slListing) {
    if (line.size() > 1 && line[0] == '\t' && line[1] != ';')
      ++s.instructions;
    else if (line.starts_with("L_"))
      ++s.labels;
    else if (line.starts_with(kWarningLine))
      ++s.warnings;
  }
  return s;
}

}  // namespace tolvane
