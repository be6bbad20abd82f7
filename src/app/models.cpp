/*
 * Tells what a row of the listing, the word list or the HEX file stands for, and finds the row for
 * an address, an item or a label. Listing rows lead to word-list items through WordRow and
 * ItemsOf, and RowOfItem leads back; HexModel links items and file lines by the line numbers kept
 * with the words. The models hold references to the core and the tables, so both must outlive them
 * and come from the same load. FirstRowAt fills the shared firstRows table when it is first
 * needed.
 */
#include "models.h"

#include <algorithm>

namespace tolvane::gui {

namespace {

// The longest run of label rows that can stand before one instruction.
constexpr std::size_t kLabelRun = 64;

}  // namespace

RowInfo ListingModel::Info(std::size_t row) const {
  const auto& table = core_.lineTable();
  if (row >= table.size()) return {};
  const ListingLineRef& ref = table[row];
  return {ref.kind, ref.address, ref.target, ref.item};
}

std::optional<std::size_t> ListingModel::FirstRowAt(std::uint32_t address) const {
  const auto& table = core_.lineTable();
  auto& firstRows = tables_.firstRows;
  if (firstRows.empty() && !table.empty()) {
    for (std::size_t i = 0; i < table.size(); ++i)
      if (table[i].address >= 0) firstRows.emplace_back(static_cast<std::uint32_t>(table[i].address), i);
    // The listing keeps the file's order: by address, the first row of each.
    std::stable_sort(firstRows.begin(), firstRows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The stable sort left rows of equal address in listing order, so the lowest survives: of a
    // label in row 5 and its instruction in row 6, both at $0008, row 5 is kept.
    firstRows.erase(std::unique(firstRows.begin(), firstRows.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    firstRows.end());
  }
  const auto at = std::lower_bound(firstRows.begin(), firstRows.end(), address,
                                   [](const auto& entry, std::uint32_t a) { return entry.first < a; });
  if (at == firstRows.end() || at->first != address) return std::nullopt;
  return at->second;
}

std::optional<std::size_t> ListingModel::RowNear(std::uint32_t address) const {
  if (const auto exact = FirstRowAt(address)) return exact;
  const auto& table = core_.lineTable();
  std::optional<std::size_t> best;
  std::int64_t bestAddress = -1;
  // These rows need not ascend by address, so all of them are looked at. For $0101 with rows at
  // $00FE, $0100 and $0104 the one at $0100 wins; of rows with equal addresses the first is kept.
  for (const std::uint32_t row : tables_.rowsWithItem) {
    const std::int64_t a = table[row].address;
    if (a >= 0 && a < address && a > bestAddress) {
      best = row;
      bestAddress = a;
    }
  }
  return best;
}

std::optional<std::size_t> ListingModel::RowOfItem(std::size_t item) const {
  const auto& rows = tables_.rowsWithItem;
  const auto& table = core_.lineTable();
  // Needs rowsWithItem to ascend by item. If neighbouring rows show items 4 and 7, then item 5
  // with an address is a second word and gives the row of 4, while item 6 without one is a record
  // label and gives the row of 7.
  const auto next = std::upper_bound(rows.begin(), rows.end(), item, [&](std::size_t i, std::uint32_t row) {
    return i < static_cast<std::size_t>(table[row].item);
  });
  if (next != rows.begin()) {
    const std::uint32_t before = *(next - 1);
    if (static_cast<std::size_t>(table[before].item) == item || IsByte(item)) return before;
  }
  if (next != rows.end()) return *next;
  return std::nullopt;
}

std::optional<std::size_t> ListingModel::WordRow(std::size_t row) const {
  const auto& table = core_.lineTable();
  if (row >= table.size()) return std::nullopt;
  if (table[row].item >= 0) return row;
  if (table[row].kind != LineKind::kLabel) return std::nullopt;
  for (std::size_t r = row + 1; r < table.size() && r <= row + kLabelRun; ++r) {
    if (table[r].kind == LineKind::kLabel) continue;
    // The address must match, so a label with nothing at its own address gets no row rather than
    // that of the code after it.
    if (table[r].item >= 0 && table[r].address == table[row].address) return r;
    break;
  }
  return std::nullopt;
}

std::optional<ItemRange> ListingModel::ItemsOf(std::size_t row) const {
  const auto wordRow = WordRow(row);
  if (!wordRow) return std::nullopt;
  const auto& table = core_.lineTable();
  const auto first = static_cast<std::size_t>(table[*wordRow].item);
  if (table[*wordRow].kind != LineKind::kInstruction) return ItemRange{first, first};
  // The second word of an instruction: the next word before the next row's
  // first (record labels may stand between).
  const auto& rows = tables_.rowsWithItem;
  // Searched by row number here and by item in RowOfItem, so the list must ascend in both.
  const auto next = std::upper_bound(rows.begin(), rows.end(), static_cast<std::uint32_t>(*wordRow));
  const std::size_t end = next == rows.end() ? core_.words().size() : static_cast<std::size_t>(table[*next].item);
  // Items without an address are passed over. If the instruction is item 10, item 11 a record
  // label, item 12 a word and the next row shows item 13, the range is 10 to 12.
  for (std::size_t i = first + 1; i < end; ++i)
    if (IsByte(i)) return ItemRange{first, i};
  return ItemRange{first, first};
}

std::optional<std::size_t> ListingModel::LabelRowNamed(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  const auto& table = core_.lineTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].kind != LineKind::kLabel) continue;
    const std::string_view text = Text(i);
    if (!text.starts_with(name)) continue;
    // The name must end here, or L_1 would match the row of L_10.
    if (text.size() == name.size() || text[name.size()] == ' ' || text[name.size()] == '\t') return i;
  }
  return std::nullopt;
}

RowInfo WordModel::Info(std::size_t row) const {
  RowInfo info;
  info.item = static_cast<std::int64_t>(row);
  if (row < tables_.itemAddresses.size()) info.address = tables_.itemAddresses[row];
  return info;
}

std::optional<std::size_t> WordModel::ItemAt(std::uint32_t address) const {
  const auto& addresses = tables_.itemAddresses;
  std::optional<std::size_t> before;  // a word whose second byte it may be
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (addresses[i] == address) return i;
    // Only remembered, as an item that starts exactly at the address comes first: $0101 gives the
    // word at $0100 unless some item starts at $0101 itself.
    if (addresses[i] >= 0 && addresses[i] + 1 == address && !before) before = i;
  }
  return before;
}

std::pair<std::size_t, std::size_t> HexModel::ItemsOfLine(std::size_t row) const {
  const auto& lines = core_.words().lines;
  const auto [from, to] = std::equal_range(lines.begin(), lines.end(), static_cast<std::uint32_t>(row + 1));
  return {static_cast<std::size_t>(from - lines.begin()), static_cast<std::size_t>(to - lines.begin())};
}

std::optional<std::size_t> HexModel::LineOfItem(std::size_t item) const {
  const auto& lines = core_.words().lines;
  // 0 means no line, and has to be caught before the subtraction below, which would wrap.
  if (item >= lines.size() || lines[item] == 0) return std::nullopt;
  return lines[item] - 1;
}

RowInfo HexModel::Info(std::size_t row) const {
  RowInfo info;
  const auto [from, to] = ItemsOfLine(row);
  if (from == to) return info;
  info.item = static_cast<std::int64_t>(from);
  for (std::size_t i = from; i < to && i < tables_.itemAddresses.size(); ++i) {
    // The item stays the line's first even when the address comes from a later one.
    if (tables_.itemAddresses[i] < 0) continue;
    info.address = tables_.itemAddresses[i];
    break;
  }
  return info;
}

}  // namespace tolvane::gui
