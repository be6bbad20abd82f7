#pragma once
// Where the reader is in the image, and where they were: places are
// addresses, so that Back and Forward lead to the same code in whichever view
// shows it, and survive edits that move lines.
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tolvane::gui {

// A place in the image: an address, and which of the lines that show it (a
// label's line comes before its instruction's). No address is the top.
struct Location {
  std::int64_t address = -1;
  std::uint32_t line = 0;
  bool operator==(const Location&) const = default;
};

class Navigator : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Goes to `to`; `from`, the place left, is kept for Back.
  void Go(Location from, Location to);
  // Back to the place left last (Forward: gone back from last); `current` is
  // kept for the way back. False when there is none.
  bool Back(Location current);
  bool Forward(Location current);
  bool CanGoBack() const { return !back_.empty(); }
  bool CanGoForward() const { return !forward_.empty(); }
  // Forgets the places (a new file).
  void Clear();

 signals:
  // The views go to `to`.
  void Moved(tolvane::gui::Location to);
  void HistoryChanged();

 private:
  // Takes the last place of `from`, keeping `current` on `to`.
  bool Step(std::vector<Location>& from, std::vector<Location>& to, Location current);

  std::vector<Location> back_, forward_;
};

// A hex address as typed: 0x4C, $004C or 4C (up to eight digits).
std::optional<std::uint32_t> ParseAddress(const QString& text);
// An address as the window writes it: "$004C" (at least four digits).
QString AddressText(std::int64_t address);

}  // namespace tolvane::gui
