#pragma once
// The one place that keeps the panes in step. The line moved to in one pane
// selects what belongs to it in the others: a listing line its words and the
// HEX lines they came from; a word its listing line and HEX line; a HEX line
// its words and the listing line of its first byte. Where nothing belongs,
// the others select nothing. Places (Location) are told and shown here too.
#include <QObject>
#include <cstdint>
#include <optional>

#include "navigator.h"

namespace tolvane::gui {

class Document;
class LineView;

class PaneSync : public QObject {
  Q_OBJECT

 public:
  PaneSync(const Document& document, LineView& hex, LineView& words, LineView& listing, QObject* parent = nullptr);

  // The place a listing line shows; a line without an address takes the next
  // address below it (the code a warning or heading stands before).
  Location LocationOf(std::size_t listingLine) const;
  // The listing line of a place; none when no line shows its address.
  std::optional<std::size_t> LineOf(Location location) const;
  // Puts the listing's caret on the place's line; the others follow. False
  // when no line shows it.
  bool Show(Location location);
  // Shows the line of the instruction or data word that holds `address`, or
  // the nearest below it. False when there is none.
  bool ShowAddress(std::uint32_t address);

  // Moves the others to what belongs to a pane's line.
  void FromListing(std::size_t line);
  void FromWords(std::size_t line);
  void FromHex(std::size_t line);

 private:
  void SelectWords(std::size_t first, std::size_t last);  // and their HEX lines
  void SelectListingRow(std::optional<std::size_t> row);

  const Document& document_;
  LineView& hex_;
  LineView& words_;
  LineView& listing_;
  bool busy_ = false;  // a selection made here is not followed again
};

}  // namespace tolvane::gui
