#pragma once
// A slim strip that draws the address space of the loaded image: program
// memory in proportion from address 0 to the end of the last range below the
// ID locations, then a block each for the ID locations, the configuration bytes
// and the EEPROM data when the image has them. Unloaded stretches are hatched.
// A legend names the colours (left out in a small window: the tips name
// them too); a click shows the address under the mouse (AddressShown).
#include <QColor>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "dock_panel.h"
#include "hex/memory_map.h"

namespace tolvane::gui {

class MemoryMapStrip : public DockPanel {
  Q_OBJECT

 public:
  static const Placement kPlacement;
  MemoryMapStrip(const Document& document, const DockHost& host, QWidget* parent = nullptr);

  void SetMap(MemoryMap map);
  const MemoryMap& Map() const { return map_; }

  // An area of the strip: the addresses [start, end) drawn over [left, right).
  struct Area {
    std::uint32_t start, end;
    int left, right;
  };
  std::vector<Area> Areas() const;
  // The address drawn at x, or -1 where nothing is drawn.
  long long AddressAt(int x) const;
  // The x where an address is drawn, or -1.
  int XOf(std::uint32_t address) const;

  static QColor Colour(MemoryKind kind);
  // Without the legend, for a small window.
  void SetCompact(bool compact);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void Cleared() override { SetMap({}); }
  void Loaded() override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int BarHeight() const;
  MemoryMap map_;
  bool compact_ = false;
};

}  // namespace tolvane::gui
