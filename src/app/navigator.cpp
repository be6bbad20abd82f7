/*
 * Keeps the places left and gone back from on two stacks and announces each move by signal. Go and
 * Step change the stacks before they emit, and HistoryChanged comes before Moved, so a slot finds
 * the history up to date. A new Go empties the Forward stack.
 */
#include "navigator.h"

#include <QRegularExpression>

namespace tolvane::gui {

void Navigator::Go(Location from, Location to) {
  back_.push_back(from);
  forward_.clear();
  emit HistoryChanged();
  emit Moved(to);
}

bool Navigator::Step(std::vector<Location>& from, std::vector<Location>& to, Location current) {
  if (from.empty()) return false;
  const Location place = from.back();
  from.pop_back();
  to.push_back(current);
  emit HistoryChanged();
  emit Moved(place);
  return true;
}

bool Navigator::Back(Location current) { return Step(back_, forward_, current); }

bool Navigator::Forward(Location current) { return Step(forward_, back_, current); }

void Navigator::Clear() {
  back_.clear();
  forward_.clear();
  emit HistoryChanged();
}

std::optional<std::uint32_t> ParseAddress(const QString& typed) {
  QString text = typed.trimmed();
  if (text.startsWith("0x", Qt::CaseInsensitive))
    text = text.mid(2);
  else if (text.startsWith('$'))
    text = text.mid(1);
  static const QRegularExpression hex("^[0-9A-Fa-f]{1,8}$");
  if (!hex.match(text).hasMatch()) return std::nullopt;
  // The pattern allows at most eight hex digits, so the value fits in 32 bits.
  return static_cast<std::uint32_t>(text.toULongLong(nullptr, 16));
}

QString AddressText(std::int64_t address) {
  return "$" + QString("%1").arg(address, 4, 16, QLatin1Char('0')).toUpper();
}

}  // namespace tolvane::gui
