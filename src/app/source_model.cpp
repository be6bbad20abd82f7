#include "source_model.h"

#include <algorithm>

namespace tolvane::gui {

namespace {

// The longest run of label rows that can stand before one line of code.
constexpr std::size_t kLabelRun = 64;

LineKind KindOf(SourceLineKind kind) {
  switch (kind) {
    case SourceLineKind::kLabel: return LineKind::kLabel;
    case SourceLineKind::kInstruction: return LineKind::kInstruction;
    case SourceLineKind::kData: return LineKind::kDump;
    case SourceLineKind::kConfig: return LineKind::kConfig;
    case SourceLineKind::kOther: break;
  }
  return LineKind::kComment;
}

}  // namespace

void SourceModel::Set(TextLines lines, std::vector<SourceLineRef> refs) {
  lines_ = std::move(lines);
  refs_ = std::move(refs);
  refs_.resize(lines_.size());
  byteRows_.clear();
  byteRows_.reserve(refs_.size());
  for (std::size_t row = 0; row < refs_.size(); ++row)
    if (refs_[row].size > 0) byteRows_.push_back(static_cast<std::uint32_t>(row));
  // The source writes the image in address order; the word list keeps the
  // file's, which is most often the same: sorted only where it is not.
  const auto byAddress = [&](std::uint32_t a, std::uint32_t b) { return refs_[a].address < refs_[b].address; };
  if (!std::is_sorted(byteRows_.begin(), byteRows_.end(), byAddress))
    std::stable_sort(byteRows_.begin(), byteRows_.end(), byAddress);
  items_.clear();
  items_.reserve(tables_.itemAddresses.size());
  for (std::size_t i = 0; i < tables_.itemAddresses.size(); ++i)
    if (tables_.itemAddresses[i] >= 0)
      items_.emplace_back(static_cast<std::uint32_t>(tables_.itemAddresses[i]), static_cast<std::uint32_t>(i));
  const auto first = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(items_.begin(), items_.end(), first)) std::stable_sort(items_.begin(), items_.end(), first);
}

void SourceModel::Adopt(SourceModel&& other) {
  lines_ = std::move(other.lines_);
  refs_ = std::move(other.refs_);
  byteRows_ = std::move(other.byteRows_);
  items_ = std::move(other.items_);
  other.Clear();
}

void SourceModel::Release() {
  lines_ = TextLines();
  std::vector<SourceLineRef>().swap(refs_);
  std::vector<std::uint32_t>().swap(byteRows_);
  std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(items_);
}

TextLines SourceModel::TakeLines() {
  TextLines lines = std::move(lines_);
  Clear();
  return lines;
}

RowInfo SourceModel::Info(std::size_t row) const {
  if (row >= refs_.size()) return {};
  const SourceLineRef& ref = refs_[row];
  RowInfo info{KindOf(ref.kind), ref.address, ref.target, -1};
  if (ref.size > 0)
    if (const auto item = ItemHolding(static_cast<std::uint32_t>(ref.address)))
      info.item = static_cast<std::int64_t>(*item);
  return info;
}

std::optional<std::size_t> SourceModel::RowHolding(std::uint32_t address) const {
  const auto after = std::upper_bound(byteRows_.begin(), byteRows_.end(), address,
                                      [&](std::uint32_t a, std::uint32_t row) { return a < refs_[row].address; });
  if (after == byteRows_.begin()) return std::nullopt;
  const SourceLineRef& ref = refs_[*(after - 1)];
  if (address >= ref.address + std::int64_t{ref.size}) return std::nullopt;
  return *(after - 1);
}

std::optional<std::size_t> SourceModel::ItemHolding(std::uint32_t address) const {
  const auto after = std::upper_bound(items_.begin(), items_.end(), address,
                                      [](std::uint32_t a, const auto& item) { return a < item.first; });
  if (after == items_.begin()) return std::nullopt;
  const auto& [start, item] = *(after - 1);
  if (address > start + 1) return std::nullopt;  // past the word
  return item;
}

std::optional<std::size_t> SourceModel::FirstRowAt(std::uint32_t address) const {
  const auto row = RowHolding(address);
  if (!row || refs_[*row].address != address) return std::nullopt;
  // The labels in front of it.
  std::size_t first = *row;
  while (first > 0 && refs_[first - 1].address == address) --first;
  return first;
}

std::optional<std::size_t> SourceModel::RowNear(std::uint32_t address) const {
  if (const auto exact = FirstRowAt(address)) return exact;
  const auto after = std::upper_bound(byteRows_.begin(), byteRows_.end(), address,
                                      [&](std::uint32_t a, std::uint32_t row) { return a < refs_[row].address; });
  if (after == byteRows_.begin()) return std::nullopt;
  return *(after - 1);
}

std::optional<std::size_t> SourceModel::RowOfItem(std::size_t item) const {
  const auto& addresses = tables_.itemAddresses;
  // An item without bytes (a record's label, a section's marker): the next
  // item that has them.
  while (item < addresses.size() && addresses[item] < 0) ++item;
  if (item >= addresses.size()) return std::nullopt;
  return RowHolding(static_cast<std::uint32_t>(addresses[item]));
}

std::optional<std::size_t> SourceModel::WordRow(std::size_t row) const {
  if (row >= refs_.size()) return std::nullopt;
  if (refs_[row].size > 0) return row;
  if (refs_[row].kind != SourceLineKind::kLabel) return std::nullopt;
  for (std::size_t r = row + 1; r < refs_.size() && r <= row + kLabelRun; ++r) {
    if (refs_[r].kind == SourceLineKind::kLabel) continue;
    if (refs_[r].size > 0 && refs_[r].address == refs_[row].address) return r;
    break;
  }
  return std::nullopt;
}

std::optional<ItemRange> SourceModel::ItemsOf(std::size_t row) const {
  const auto wordRow = WordRow(row);
  if (!wordRow) return std::nullopt;
  const SourceLineRef& ref = refs_[*wordRow];
  const auto first = ItemHolding(static_cast<std::uint32_t>(ref.address));
  const auto last = ItemHolding(static_cast<std::uint32_t>(ref.address + ref.size - 1));
  if (!first || !last) return std::nullopt;
  return ItemRange{std::min(*first, *last), std::max(*first, *last)};
}

std::optional<std::size_t> SourceModel::LabelRowNamed(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  for (std::size_t row = 0; row < refs_.size(); ++row) {
    if (refs_[row].kind != SourceLineKind::kLabel) continue;
    const std::string_view text = lines_[row];
    if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == ':') return row;
  }
  return std::nullopt;
}

std::int64_t SourceModel::TargetAt(std::size_t row, std::size_t column) const {
  if (row >= refs_.size()) return -1;
  const SourceLineRef& ref = refs_[row];
  // Only a table's line that names a label has words that do.
  if (ref.kind != SourceLineKind::kData || ref.target < 0) return ref.target;
  for (const SourceWordRef& word : AddressTableWords(core_.image(), core_.analysis(), labels_, ref))
    if (word.target >= 0 && column >= word.begin && column <= word.end) return word.target;
  return ref.target;
}

}  // namespace tolvane::gui
