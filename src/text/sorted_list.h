#pragma once
// A list of texts kept in ascending order, as the program's sorted lists need:
// letters compare without regard to case; characters that are neither digits nor
// letters sort before digits, digits before letters, and among themselves by
// character code; a text sorts before every longer text that begins with it;
// texts that compare equal keep the order in which they were added.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// <0, 0 or >0 as a sorts before, with or after b.
int CompareText(std::string_view a, std::string_view b);

class SortedTextList {
 public:
  // Adds in O(1); the order is restored (stably) on the next read.
  void Add(std::string item);
  void Clear();
  std::size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  // The items in sorted order.
  const std::vector<std::string>& Items() const;
  const std::string& operator[](std::size_t i) const { return Items()[i]; }
  // Removes every item for which pred is true.
  template <class Pred>
  void RemoveIf(Pred pred) {
    std::vector<std::string> kept;
    for (auto& s : items_)
      if (!pred(s)) kept.push_back(std::move(s));
    items_ = std::move(kept);
  }

 private:
  mutable std::vector<std::string> items_;
  mutable bool sorted_ = true;
};

}  // namespace tolvane
