#include "gutter.h"

#include <QPainter>

#include "lineview.h"

namespace tolvane::gui {

Gutter::Gutter(LineView& view) : QWidget(&view), view_(view) {
  setObjectName("gutter");
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void Gutter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = view_.palette();
  p.fillRect(rect(), pal.color(QPalette::AlternateBase));
  p.setPen(pal.color(QPalette::Mid));
  p.drawLine(width() - 1, 0, width() - 1, height());
  p.setFont(view_.font());
  p.setPen(pal.color(view_.isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::PlaceholderText));
  const std::size_t top = view_.TopLine();
  const std::size_t count = view_.LineCount();
  const int rows = height() / view_.lineHeight_ + 2;
  for (int r = 0; r < rows && top + static_cast<std::size_t>(r) < count; ++r) {
    const QString text = view_.GutterTextOf(top + static_cast<std::size_t>(r));
    if (!text.isEmpty()) p.drawText(QPointF(4, r * view_.lineHeight_ + view_.ascent_), text);
  }
}

}  // namespace tolvane::gui
