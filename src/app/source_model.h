#pragma once
// The source view's rows: the image as gpasm source, made by the core with
// what each line gives back (its address and size, what its operand names),
// so that the reader moves in it by address as in the listing, and its lines
// find their words in the word pane.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models.h"
#include "names/labels.h"
#include "output/source/source_printer.h"
#include "session/outputs.h"
#include "session/session.h"
#include "text/text_lines.h"

namespace tolvane::gui {

class SourceModel : public CodeModel {
 public:
  // The source is made of the core's image and analysis, with these labels.
  SourceModel(const Session& core, const Labels& labels, const LoadTables& tables)
      : core_(core), labels_(labels), tables_(tables) {}

  // The source's lines and what each gives back (one entry a line).
  void Set(TextLines lines, std::vector<SourceLineRef> refs);
  void Clear() { Set({}, {}); }
  // Takes the rows of a model made elsewhere (on a load's thread) over the
  // same session, labels and tables as this one will be; `other` is left
  // empty.
  void Adopt(SourceModel&& other);
  // Hands over the lines (to be freed elsewhere) and leaves none.
  TextLines TakeLines();
  // Shows no rows, and gives back the memory of the rows it had.
  void Release();
  // Puts lines written again in place of theirs (what they give back stays).
  void Replace(const std::vector<std::uint32_t>& rows, const std::vector<std::string>& texts) {
    lines_.replace_lines(rows, texts);
  }
  const std::vector<SourceLineRef>& Refs() const { return refs_; }

  std::size_t Rows() const override { return lines_.size(); }
  std::string_view Text(std::size_t row) const override { return lines_[row]; }
  RowInfo Info(std::size_t row) const override;

  std::optional<std::size_t> FirstRowAt(std::uint32_t address) const override;
  std::optional<std::size_t> RowNear(std::uint32_t address) const override;
  std::optional<std::size_t> RowOfItem(std::size_t item) const override;
  std::optional<std::size_t> WordRow(std::size_t row) const override;
  std::optional<ItemRange> ItemsOf(std::size_t row) const override;
  std::optional<std::size_t> LabelRowNamed(std::string_view name) const override;
  // On a line of a table of addresses, the label the word at the column
  // names; elsewhere on it (a number, the mnemonic), what its first word that
  // names a label names.
  std::int64_t TargetAt(std::size_t row, std::size_t column) const override;

 private:
  // The row whose bytes hold `address`.
  std::optional<std::size_t> RowHolding(std::uint32_t address) const;
  // The word-list item that holds the byte at `address`.
  std::optional<std::size_t> ItemHolding(std::uint32_t address) const;

  const Session& core_;
  const Labels& labels_;
  const LoadTables& tables_;
  TextLines lines_;
  std::vector<SourceLineRef> refs_;
  std::vector<std::uint32_t> byteRows_;                         // rows that give back bytes, by address
  std::vector<std::pair<std::uint32_t, std::uint32_t>> items_;  // word-list items' addresses, by address
};

}  // namespace tolvane::gui
