#pragma once
// The three panes' models over the core's lists: the HEX file's lines, the
// word list and the listing. Each row says what the core's tables say about
// it: the listing's line table, the word list's HEX lines, and the address of
// every word-list item.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "line_model.h"

namespace tolvane::gui {

// What a load makes beside the core's lists, for moving between the panes.
struct LoadTables {
  std::vector<std::int64_t> itemAddresses;  // of every word-list item (ItemAddresses)
  std::vector<std::uint32_t> rowsWithItem;  // listing rows that show a word-list item, in order
  // The first listing row of each address, by address: made when first asked
  // for (on the user-interface thread), gone with the next load.
  mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> firstRows;
};

// A first and last word-list item, both included.
using ItemRange = std::pair<std::size_t, std::size_t>;

// The rows of a view of the program's code (the listing, the source) as the
// reader moves in them: by address, by word-list item, by label.
class CodeModel : public LineModel {
 public:
  // The first row that shows `address` (a label's row comes before its
  // instruction's).
  virtual std::optional<std::size_t> FirstRowAt(std::uint32_t address) const = 0;
  // That row, or else the row of the instruction or data with the highest
  // address below it.
  virtual std::optional<std::size_t> RowNear(std::uint32_t address) const = 0;
  // The row that shows a word-list item: its own; for the second word of an
  // instruction the instruction's; for an item no row shows (the label of a
  // record in the code) the next row that shows one.
  virtual std::optional<std::size_t> RowOfItem(std::size_t item) const = 0;
  // The row whose words a row stands for: itself, and for a label the
  // instruction it stands before.
  virtual std::optional<std::size_t> WordRow(std::size_t row) const = 0;
  // The word-list items a row shows: an instruction's one or two words, data
  // words, a section's marker or record label.
  virtual std::optional<ItemRange> ItemsOf(std::size_t row) const = 0;
  // The label row whose name is `name`.
  virtual std::optional<std::size_t> LabelRowNamed(std::string_view name) const = 0;
  // What the row's text refers to at a column (in characters): the row's
  // target, unless a part of the row there names another.
  virtual std::int64_t TargetAt(std::size_t row, std::size_t /*column*/) const { return Info(row).target; }
};

class ListingModel : public CodeModel {
 public:
  ListingModel(const Session& core, const LoadTables& tables) : core_(core), tables_(tables) {}

  std::size_t Rows() const override { return core_.listing().size(); }
  std::string_view Text(std::size_t row) const override { return core_.listing()[row]; }
  RowInfo Info(std::size_t row) const override;

  std::optional<std::size_t> FirstRowAt(std::uint32_t address) const override;
  std::optional<std::size_t> RowNear(std::uint32_t address) const override;
  std::optional<std::size_t> RowOfItem(std::size_t item) const override;
  std::optional<std::size_t> WordRow(std::size_t row) const override;
  std::optional<ItemRange> ItemsOf(std::size_t row) const override;
  std::optional<std::size_t> LabelRowNamed(std::string_view name) const override;

 private:
  bool IsByte(std::size_t item) const {
    return item < tables_.itemAddresses.size() && tables_.itemAddresses[item] >= 0;
  }
  const Session& core_;
  const LoadTables& tables_;
};

class WordModel : public LineModel {
 public:
  WordModel(const Session& core, const LoadTables& tables) : core_(core), tables_(tables) {}

  std::size_t Rows() const override { return core_.words().size(); }
  std::string_view Text(std::size_t row) const override { return core_.words().items[row]; }
  RowInfo Info(std::size_t row) const override;

  // The item of the word (or odd byte) that holds `address`.
  std::optional<std::size_t> ItemAt(std::uint32_t address) const;

 private:
  const Session& core_;
  const LoadTables& tables_;
};

class HexModel : public LineModel {
 public:
  HexModel(const Session& core, const LoadTables& tables) : core_(core), tables_(tables) {}

  std::size_t Rows() const override { return core_.hexLines().size(); }
  std::string_view Text(std::size_t row) const override { return core_.hexLines()[row]; }
  // The first word-list item the line made, and the address of its first byte.
  RowInfo Info(std::size_t row) const override;

  // The word-list items made of a HEX line: [first, second) (the word list
  // keeps the file's order, so they stand together); empty for none.
  std::pair<std::size_t, std::size_t> ItemsOfLine(std::size_t row) const;
  // The HEX line an item came from.
  std::optional<std::size_t> LineOfItem(std::size_t item) const;

 private:
  const Session& core_;
  const LoadTables& tables_;
};

}  // namespace tolvane::gui
