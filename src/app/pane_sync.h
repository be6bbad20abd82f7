#pragma once
// The one place that keeps the panes in step. The line moved to in one pane
// selects what belongs to it in the others: a line of code (the listing's or
// the source's, whichever is shown) its words and the HEX lines they came
// from; a word its line of code and HEX line; a HEX line its words and the
// line of code of its first byte. Where nothing belongs, the others select
// nothing. Places (Location) are told and shown here too, in the code shown.
#include <QObject>
#include <cstdint>
#include <optional>

#include "models.h"
#include "navigator.h"

namespace tolvane::gui {

class Document;
class LineView;

class PaneSync : public QObject {
  Q_OBJECT

 public:
  // The code is shown in `code`, over `model`, until SetCode.
  PaneSync(const Document& document, LineView& hex, LineView& words, LineView& code, const CodeModel& model,
           QObject* parent = nullptr);

  // The pane that shows the code now, and its model.
  void SetCode(LineView& code, const CodeModel& model);
  LineView& Code() const { return *code_; }
  const CodeModel& Model() const { return *model_; }

  // The place a line of code shows; a line without an address takes the next
  // address below it (the code a warning or heading stands before).
  Location LocationOf(std::size_t codeLine) const;
  // The line of code of a place; none when no line shows its address. An
  // address inside a line (the second word of a GOTO, a word of a line of
  // data, an odd byte) is that line's.
  std::optional<std::size_t> LineOf(Location location) const;
  // Puts the code's caret on the place's line; the others follow. A place
  // inside a line selects the word that holds it in the word pane. False
  // when no line shows it.
  bool Show(Location location);
  // Shows the line of the instruction or data word that holds `address`, or
  // the nearest below it. False when there is none.
  bool ShowAddress(std::uint32_t address);

  // Moves the others to what belongs to a pane's line.
  void FromCode(std::size_t line);
  void FromWords(std::size_t line);
  void FromHex(std::size_t line);

 private:
  void SelectWords(std::size_t first, std::size_t last);  // and their HEX lines
  void SelectCodeRow(std::optional<std::size_t> row);
  // The row of instruction or data whose bytes hold `address`, with its
  // word-list items.
  std::optional<std::pair<std::size_t, ItemRange>> RowHolding(std::uint32_t address) const;
  // Where no line starts at `address`: the word that holds it, alone.
  void SelectWordInside(std::uint32_t address);
  // Of a row's items, the word (or lone byte) that holds `address`.
  std::optional<std::size_t> ItemHolding(std::uint32_t address, ItemRange items) const;

  const Document& document_;
  LineView& hex_;
  LineView& words_;
  LineView* code_;
  const CodeModel* model_;
  bool busy_ = false;  // a selection made here is not followed again
};

}  // namespace tolvane::gui
