#include "memorymap.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "document.h"

namespace tolvane::gui {

namespace {

constexpr int kBlockWidth = 64;  // width of the ID, configuration and EEPROM blocks
constexpr int kGap = 6;          // between areas
constexpr MemoryKind kKinds[] = {MemoryKind::Code, MemoryKind::Data,   MemoryKind::Erased,
                                 MemoryKind::Id,   MemoryKind::Config, MemoryKind::Eeprom};

QString Hex(std::uint32_t v) { return QString("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); }

// The core's name of a kind of memory ("code", "EEPROM data"), for
// translation.
QString Name(MemoryKind kind) { return QCoreApplication::translate("MemoryKind", KindName(kind)); }

}  // namespace

const DockPanel::Placement MemoryMapStrip::kPlacement{"memoryMapDock",
                                                      "showMemoryMap",
                                                      QT_TRANSLATE_NOOP("DockPanel", "Memory map"),
                                                      QT_TRANSLATE_NOOP("DockPanel", "&Memory map"),
                                                      Qt::TopDockWidgetArea,
                                                      Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea};

MemoryMapStrip::MemoryMapStrip(const Document& document, const DockHost& host, QWidget* parent)
    : DockPanel(document, host, parent) {
  setObjectName("memoryMap");
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

void MemoryMapStrip::Loaded() { SetMap(document().Map()); }

void MemoryMapStrip::SetMap(MemoryMap map) {
  map_ = std::move(map);
  update();
}

QColor MemoryMapStrip::Colour(MemoryKind kind) {
  // Middle tones that stand out on light and dark window colours alike.
  switch (kind) {
    case MemoryKind::Code: return QColor(0x3B, 0x7D, 0xD8);
    case MemoryKind::Data: return QColor(0xE0, 0x8A, 0x28);
    case MemoryKind::Erased: return QColor(0x9A, 0x9A, 0x9A);
    case MemoryKind::Config: return QColor(0x9C, 0x5B, 0xD1);
    case MemoryKind::Id: return QColor(0x2A, 0xA3, 0x9A);
    case MemoryKind::Eeprom: return QColor(0x4C, 0xAF, 0x50);
  }
  return {};
}

int MemoryMapStrip::BarHeight() const { return 16; }

QSize MemoryMapStrip::sizeHint() const {
  return {400, compact_ ? BarHeight() + 4 : BarHeight() + fontMetrics().height() + 8};
}

void MemoryMapStrip::SetCompact(bool compact) {
  if (compact_ == compact) return;
  compact_ = compact;
  updateGeometry();
  update();
}
QSize MemoryMapStrip::minimumSizeHint() const { return {120, sizeHint().height()}; }

std::vector<MemoryMapStrip::Area> MemoryMapStrip::Areas() const {
  std::vector<Area> areas;
  if (map_.ranges.empty()) return areas;
  std::uint32_t programEnd = 0;
  bool program = false;
  struct Span {
    std::uint32_t start = UINT32_MAX, end = 0;
  } blocks[3];  // ID, configuration, EEPROM
  for (const MemoryRange& r : map_.ranges) {
    if (r.start < kIdAddress) {
      program = true;
      programEnd = std::max(programEnd, r.end);
      continue;
    }
    const int b = r.start >= kEepromAddress ? 2 : r.start >= kConfigAddress ? 1 : 0;
    blocks[b].start = std::min(blocks[b].start, r.start);
    blocks[b].end = std::max(blocks[b].end, r.end);
  }
  int right = width() - 1;
  // The blocks from the right edge, the program memory in what is left.
  for (int b = 2; b >= 0; --b) {
    if (blocks[b].end == 0) continue;
    areas.insert(areas.begin(), {blocks[b].start, blocks[b].end, right - kBlockWidth, right});
    right -= kBlockWidth + kGap;
  }
  if (program && right > 8) areas.insert(areas.begin(), {0, programEnd, 0, right});
  return areas;
}

long long MemoryMapStrip::AddressAt(int x) const {
  for (const Area& a : Areas()) {
    if (x < a.left || x >= a.right) continue;
    const double f = static_cast<double>(x - a.left) / std::max(1, a.right - a.left);
    return a.start + static_cast<long long>(f * (a.end - a.start));
  }
  return -1;
}

int MemoryMapStrip::XOf(std::uint32_t address) const {
  for (const Area& a : Areas()) {
    if (address < a.start || address >= a.end) continue;
    const double f = static_cast<double>(address - a.start) / std::max<std::uint32_t>(1, a.end - a.start);
    return a.left + static_cast<int>(f * (a.right - a.left));
  }
  return -1;
}

void MemoryMapStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int bar = BarHeight();
  const QColor frame = palette().color(QPalette::Mid);
  for (const Area& a : Areas()) {
    const QRect area(a.left, 2, a.right - a.left, bar);
    // Not loaded: hatched.
    p.fillRect(area, QBrush(palette().color(QPalette::Mid), Qt::BDiagPattern));
    const double scale = static_cast<double>(a.right - a.left) / std::max<std::uint32_t>(1, a.end - a.start);
    for (const MemoryRange& r : map_.ranges) {
      if (r.end <= a.start || r.start >= a.end) continue;
      const int x0 = a.left + static_cast<int>((std::max(r.start, a.start) - a.start) * scale);
      const int x1 = a.left + static_cast<int>((std::min(r.end, a.end) - a.start) * scale);
      p.fillRect(QRect(x0, 2, std::max(1, x1 - x0), bar), Colour(r.kind));
    }
    p.setPen(frame);
    p.drawRect(area.adjusted(0, 0, -1, -1));
  }
  if (compact_) return;
  // The legend: the kinds the image has, and the hatching.
  bool has[6] = {};
  for (const MemoryRange& r : map_.ranges) has[static_cast<int>(r.kind)] = true;
  int x = 0;
  const int y = bar + 4;
  const int box = fontMetrics().ascent() - 2;
  p.setPen(palette().color(QPalette::WindowText));
  auto entry = [&](const QBrush& brush, const QString& name) {
    p.fillRect(QRect(x, y + 2, box, box), brush);
    x += box + 4;
    p.drawText(QPoint(x, y + fontMetrics().ascent()), name);
    x += fontMetrics().horizontalAdvance(name) + 12;
  };
  for (const MemoryKind k : kKinds)
    if (has[static_cast<int>(k)]) entry(Colour(k), Name(k));
  if (!map_.ranges.empty()) entry(QBrush(palette().color(QPalette::Mid), Qt::BDiagPattern), tr("not loaded"));
}

void MemoryMapStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || event->position().y() > BarHeight() + 2) return;
  const long long address = AddressAt(static_cast<int>(event->position().x()));
  if (address >= 0) emit AddressShown(static_cast<std::uint32_t>(address));
}

bool MemoryMapStrip::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const long long address = AddressAt(help->pos().x());
    if (address < 0) {
      QToolTip::hideText();
      return true;
    }
    const MemoryRange* r = map_.At(static_cast<std::uint32_t>(address));
    const QString text = r ? tr("%1: $%2 to $%3").arg(Name(r->kind), Hex(r->start), Hex(r->end - 1))
                           : tr("not loaded: $%1").arg(Hex(static_cast<std::uint32_t>(address)));
    QToolTip::showText(help->globalPos(), text, this);
    return true;
  }
  return QWidget::event(event);
}

}  // namespace tolvane::gui
