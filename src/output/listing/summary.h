#pragma once
// Counts that describe a finished listing.
#include <cstddef>

namespace tolvane {

struct ListingSummary {
  std::size_t words = 0;         // whole program words the image's records hold
  std::size_t instructions = 0;  // instruction lines
  std::size_t labels = 0;        // label lines
  std::size_t warnings = 0;      // load-address change warnings
  friend bool operator==(const ListingSummary&, const ListingSummary&) = default;
};

}  // namespace tolvane
