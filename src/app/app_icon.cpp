#include "app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tolvane::gui {

namespace {

// The icon's picture on a 128 x 128 canvas, as the SVG file draws it: a PIC in
// its DIP package whose body shows a listing (a label, then mnemonics with
// their operands).
void Draw(QPainter& p) {
  QLinearGradient pin(0, 0, 0, 128);
  pin.setColorAt(0, QColor(0xdf, 0xe5, 0xea));
  pin.setColorAt(1, QColor(0x9a, 0xa6, 0xb1));
  p.setPen(Qt::NoPen);
  p.setBrush(pin);
  for (int y = 26; y <= 98; y += 18) {
    p.drawRoundedRect(QRectF(10, y, 22, 8), 2, 2);
    p.drawRoundedRect(QRectF(96, y, 22, 8), 2, 2);
  }
  QLinearGradient body(0, 12, 0, 118);
  body.setColorAt(0, QColor(0x3a, 0x45, 0x51));
  body.setColorAt(1, QColor(0x22, 0x2a, 0x32));
  const QColor edge(0x16, 0x1c, 0x22);
  p.setPen(QPen(edge, 2));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(24, 12, 80, 106), 9, 9);
  p.setPen(Qt::NoPen);
  p.setBrush(edge);
  p.drawChord(QRectF(55, 4, 18, 18), 180 * 16, 180 * 16);  // the notch
  p.drawEllipse(QPointF(36, 26), 3.5, 3.5);
  struct Stroke {
    int x, y, length;
    QColor colour;
  };
  const QColor label(0xff, 0xb7, 0x4d), mnemonic(0x7f, 0xd3, 0xff), operand(0xe9, 0xee, 0xf2);
  const Stroke strokes[] = {{36, 42, 22, label},    {44, 56, 12, mnemonic}, {44, 70, 12, mnemonic},
                            {44, 84, 12, mnemonic}, {44, 98, 12, mnemonic}, {67, 56, 22, operand},
                            {67, 70, 14, operand},  {67, 84, 20, operand},  {67, 98, 8, operand}};
  for (const Stroke& s : strokes) {
    p.setPen(QPen(s.colour, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s.x, s.y), QPointF(s.x + s.length, s.y));
  }
}

}  // namespace

QIcon AppIcon() {
  QIcon drawn;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 128.0, size / 128.0);
    Draw(p);
    p.end();
    drawn.addPixmap(pixmap);
  }
  return QIcon::fromTheme(kDesktopId, drawn);
}

}  // namespace tolvane::gui
