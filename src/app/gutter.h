#pragma once
// The column left of a LineView's text that shows something about each line
// in view (the listing's addresses, and the words of its instructions).
#include <QWidget>

namespace tolvane::gui {

class LineView;

class Gutter : public QWidget {
  Q_OBJECT

 public:
  explicit Gutter(LineView& view);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LineView& view_;
};

}  // namespace tolvane::gui
