#pragma once
// A graph drawn with Qt: boxes of lines of text and the arrows between them,
// where Graphviz's layout put them (GraphLayout: points, y down, which the
// scene takes as its units). The reader zooms (Ctrl+wheel, Ctrl++ and
// Ctrl+-, Ctrl+0 for the normal size), pans (drag the background, the wheel
// and the scroll bars), fits the graph to the view and finds text in it. A
// click on a line says where it goes, a double click what it opens (a
// call's callee); the view itself goes nowhere.
#include <QColor>
#include <QGraphicsView>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "output/graph/layout/graph_layout.h"

class QGraphicsItem;

namespace tolvane::gui {

// What a graph view draws, node by node and edge by edge in the layout's
// order.
struct GraphPicture {
  // How a box is drawn; styles add up.
  enum Style : unsigned {
    kBold = 1,      // a thick border: the entry block, a vector
    kDouble = 2,    // a double border: a block that returns
    kDashed = 4,    // a dashed border: an entry the reader gave
    kFilled = 8,    // filled: the routine the call graph is around
    kEllipse = 16,  // an ellipse: where the flow leaves the routine
    kAlarm = 32,    // a red border: a block that stops the flow
  };
  struct Line {
    QString text;
    std::int64_t address = -1;  // where a click on it goes; -1: nowhere
    std::int64_t opens = -1;    // what a double click opens (a call's callee); -1: as the click
    bool heading = false;       // names the box (a label): the current line is another of the address's
  };
  struct Node {
    std::vector<Line> lines;
    unsigned style = 0;
  };
  struct Edge {
    std::size_t from = 0, to = 0;
    QColor color = Qt::black;
    bool dashed = false;
    QString label;  // beside the arrow (a case's number)
    QString kind;   // what it stands for ("branch taken"): its tool tip
  };
  std::vector<Node> nodes;
  std::vector<Edge> edges;
};

class GraphView : public QGraphicsView {
  Q_OBJECT

 public:
  // Edge labels are drawn at this size, as the layout measured them.
  static constexpr double kLabelFontSize = 9;

  explicit GraphView(QWidget* parent = nullptr);
  ~GraphView() override;

  // The box a node's lines take in the view's font, in scene units.
  GraphSize NodeSize(const GraphPicture::Node& node) const;
  // Draws the picture as laid out (one box a node, one arrow an edge), at
  // the normal size, with its top in view.
  void Show(GraphPicture picture, const GraphLayout& layout);
  // A text in place of a graph (none at the caret, a layout refused).
  void ShowMessage(const QString& text);
  bool HasGraph() const { return shown_; }
  const GraphPicture& Picture() const { return picture_; }

  // Marks the first line that goes to `address` as the current one (none
  // marked when no line does) and, with `reveal`, scrolls it into view.
  // Gives whether a line goes there.
  bool SetCurrent(std::int64_t address, bool reveal);
  // The current line: its node and line, or -1, -1.
  std::pair<int, int> Current() const { return current_; }
  // The first line (no heading) that goes to `address`: its node and line.
  std::optional<std::pair<std::size_t, std::size_t>> LineOf(std::int64_t address) const;
  // Scrolls the start of a node's line into view.
  void RevealLine(std::size_t node, std::size_t line);
  // Brings a node into the middle of the view.
  void CentreOn(std::size_t node);

  void ZoomBy(double factor);
  void ZoomTo(double scale);
  void FitInView();
  double Scale() const;

  // Finds the next line (backward: the one before) after the current one
  // whose text holds `text`, ignoring case, makes it current and shows it;
  // the lines that hold it are marked. False when none does.
  bool Find(const QString& text, bool backward = false);
  // How many lines hold the text last found.
  int Matches() const { return static_cast<int>(matches_.size()); }

  // The graph as an SVG picture (vector, its text as text) and as a PNG
  // image (at twice the normal size, less where that would pass 16,384
  // pixels a side); false when the file could not be written.
  bool WriteSvg(const QString& fileName, const QString& title) const;
  bool WritePng(const QString& fileName) const;

  // What the scene holds, read from its items: each box's node and lines,
  // each arrow's nodes (for the tests, which compare them with the graph).
  struct DrawnNode {
    std::size_t node = 0;
    QRectF box;  // in the scene
    std::vector<QString> lines;
  };
  std::vector<DrawnNode> DrawnNodes() const;
  std::vector<std::pair<std::size_t, std::size_t>> DrawnEdges() const;
  // Where a line of a node is drawn, in the viewport (to click on it).
  QPoint LinePoint(std::size_t node, std::size_t line) const;

 signals:
  // A click on a line other than the current one; a double click on any.
  void LineClicked(std::int64_t address);
  void LineOpened(std::int64_t address);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  friend class GraphNodeItem;
  // A click or double click on a node's line.
  void Pressed(std::size_t node, std::size_t line, bool twice);
  void Repaint(int node);
  double LineHeight() const;

  GraphPicture picture_;
  std::vector<QGraphicsItem*> nodeItems_;
  bool shown_ = false;
  std::pair<int, int> current_{-1, -1};
  std::vector<std::pair<int, int>> matches_;
  QString found_;
};

}  // namespace tolvane::gui
