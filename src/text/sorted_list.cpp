#include "text/sorted_list.h"

#include <algorithm>
#include <array>

namespace tolvane {

namespace {

// Sort weight of one character: characters that are neither digits nor letters
// first (by code), then digits, then letters without regard to case.
constexpr std::array<int, 256> MakeWeights() {
  std::array<int, 256> w{};
  for (int c = 0; c < 256; ++c) {
    if (c >= '0' && c <= '9')
      w[static_cast<std::size_t>(c)] = 256 + c;
    else if (c >= 'A' && c <= 'Z')
      w[static_cast<std::size_t>(c)] = 512 + c;
    else if (c >= 'a' && c <= 'z')
      w[static_cast<std::size_t>(c)] = 512 + (c - 'a' + 'A');
    else
      w[static_cast<std::size_t>(c)] = c;
  }
  return w;
}

constexpr std::array<int, 256> kWeights = MakeWeights();

int Weight(char c) { return kWeights[static_cast<unsigned char>(c)]; }

}  // namespace

int CompareText(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int d = Weight(a[i]) - Weight(b[i]);
    if (d != 0) return d;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void SortedTextList::Add(std::string item) {
  // Items that arrive in order (the common case for a table filled from a
  // sorted source) keep the list sorted without any later work.
  if (sorted_ && !items_.empty() && CompareText(items_.back(), item) > 0) sorted_ = false;
  items_.push_back(std::move(item));
}

void SortedTextList::Clear() {
  items_.clear();
  sorted_ = true;
}

const std::vector<std::string>& SortedTextList::Items() const {
  if (!sorted_) {
    std::stable_sort(items_.begin(), items_.end(),
                     [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    sorted_ = true;
  }
  return items_;
}

}  // namespace tolvane
