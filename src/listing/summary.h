#pragma once
// Counts that describe a finished listing: how many program words the word
// list holds, and how many instruction lines, label lines and load-address
// warnings the listing has.
#include <cstddef>
#include "convert/text_lines.h"
#include "hex/hex_records.h"

namespace tolvane {

struct ListingSummary {
  std::size_t words = 0;         // word items of the word list
  std::size_t instructions = 0;  // instruction lines
  std::size_t labels = 0;        // label lines
  std::size_t warnings = 0;      // load-address change warnings
};

ListingSummary Summarize(const WordList& slWords, const TextLines& slListing);

}  // namespace tolvane
