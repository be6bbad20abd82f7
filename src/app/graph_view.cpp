#include "graph_view.h"

#include <QFontMetricsF>
#include <QGraphicsPathItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QSvgGenerator>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <optional>

namespace tolvane::gui {

namespace {

constexpr double kPadding = 4;      // inside a box, around its lines
constexpr double kMargin = 12;      // around the graph
constexpr double kMinScale = 0.05;  // zoomed out: a large graph whole
constexpr double kMaxScale = 8;     // zoomed in
constexpr double kZoomStep = 1.25;  // a key press or a wheel notch
constexpr int kPngMaxSide = 16384;  // pixels, of an exported image
constexpr double kPngScale = 2;     // an exported image's pixels a point

const QColor kCurrentLine(0xC8, 0xDC, 0xFF);
const QColor kFoundLine(0xFF, 0xEE, 0x90);
const QColor kFill(0xFF, 0xFF, 0xE0);  // the call graph's centre

enum ItemType { kNodeItem = QGraphicsItem::UserType + 1, kEdgeItem };

QPointF PointOf(const GraphPoint& p) { return {p.x, p.y}; }

}  // namespace

// A box of lines; clicks on a line go to the view.
class GraphNodeItem : public QGraphicsItem {
 public:
  GraphNodeItem(GraphView& view, std::size_t node, const QRectF& box) : view_(view), node_(node), box_(box) {
    setAcceptedMouseButtons(Qt::LeftButton);
  }
  int type() const override { return kNodeItem; }
  std::size_t Node() const { return node_; }
  const QRectF& Box() const { return box_; }
  QRectF boundingRect() const override { return box_.adjusted(-3, -3, 3, 3); }
  // The top of the first line and the lines' height.
  QPointF LinesOrigin() const {
    const bool ellipse = (Shown().style & GraphPicture::kEllipse) != 0;
    const double height = static_cast<double>(Shown().lines.size()) * view_.LineHeight();
    return {box_.left() + (ellipse ? (box_.width() - TextWidth()) / 2 : kPadding),
            ellipse ? box_.center().y() - height / 2 : box_.top() + kPadding};
  }
  std::optional<std::size_t> LineAt(QPointF at) const {
    const double y = at.y() - LinesOrigin().y();
    if (y < 0) return Shown().lines.empty() ? std::nullopt : std::optional<std::size_t>(0);
    const auto line = static_cast<std::size_t>(y / view_.LineHeight());
    if (Shown().lines.empty()) return std::nullopt;
    return std::min(line, Shown().lines.size() - 1);
  }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

 protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override {
    if (const auto line = LineAt(event->pos())) view_.Pressed(node_, *line, false);
    event->accept();
  }
  void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override {
    if (const auto line = LineAt(event->pos())) view_.Pressed(node_, *line, true);
    event->accept();
  }

 private:
  const GraphPicture::Node& Shown() const { return view_.picture_.nodes[node_]; }
  double TextWidth() const {
    const QFontMetricsF metrics(view_.font());
    double widest = 0;
    for (const auto& line : Shown().lines) widest = std::max(widest, metrics.horizontalAdvance(line.text));
    return widest;
  }
  void PaintBorder(QPainter* painter) const;

  GraphView& view_;
  std::size_t node_;
  QRectF box_;
};

void GraphNodeItem::PaintBorder(QPainter* painter) const {
  const unsigned style = Shown().style;
  QPen pen(style & GraphPicture::kAlarm ? QColor(Qt::red) : QColor(Qt::black));
  pen.setWidthF(style & GraphPicture::kBold ? 2.5 : 1.0);
  if (style & GraphPicture::kDashed) pen.setStyle(Qt::DashLine);
  painter->setPen(pen);
  painter->setBrush(style & GraphPicture::kFilled ? kFill : QColor(Qt::white));
  if (style & GraphPicture::kEllipse) {
    painter->drawEllipse(box_);
    return;
  }
  painter->drawRect(box_);
  if (style & GraphPicture::kDouble) {
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(box_.adjusted(2.5, 2.5, -2.5, -2.5));
  }
}

void GraphNodeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  PaintBorder(painter);
  painter->setFont(view_.font());
  const QFontMetricsF metrics(view_.font());
  const double height = view_.LineHeight();
  const QPointF origin = LinesOrigin();
  const auto& lines = Shown().lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::pair<int, int> here{static_cast<int>(node_), static_cast<int>(i)};
    const QRectF row(box_.left() + 1.5, origin.y() + static_cast<double>(i) * height, box_.width() - 3, height);
    if (view_.current_ == here)
      painter->fillRect(row, kCurrentLine);
    else if (std::find(view_.matches_.begin(), view_.matches_.end(), here) != view_.matches_.end())
      painter->fillRect(row, kFoundLine);
    painter->setPen(Qt::black);
    painter->drawText(QPointF(origin.x(), row.top() + metrics.ascent()), lines[i].text);
  }
}

// An arrow: its splines, a head at the tip, a label beside it.
class GraphEdgeItem : public QGraphicsPathItem {
 public:
  GraphEdgeItem(std::size_t from, std::size_t to) : from_(from), to_(to) {}
  int type() const override { return kEdgeItem; }
  std::size_t From() const { return from_; }
  std::size_t To() const { return to_; }

 private:
  std::size_t from_, to_;
};

namespace {

QPainterPath PathOf(const EdgePath& edge) {
  QPainterPath path;
  for (const auto& spline : edge.splines) {
    if (spline.empty()) continue;
    path.moveTo(PointOf(spline[0]));
    for (std::size_t i = 1; i + 2 < spline.size(); i += 3)
      path.cubicTo(PointOf(spline[i]), PointOf(spline[i + 1]), PointOf(spline[i + 2]));
  }
  return path;
}

// The arrow's head: from the last spline's end to the tip (or, without a
// tip, along the path's last piece).
QPolygonF HeadOf(const EdgePath& edge, const QPainterPath& path) {
  if (path.isEmpty()) return {};
  QPointF base = path.currentPosition();
  QPointF tip;
  if (edge.arrowTip) {
    tip = PointOf(*edge.arrowTip);
  } else {
    const QPointF before = path.pointAtPercent(0.98);
    const QPointF along = base - before;
    const double length = std::hypot(along.x(), along.y());
    if (length <= 0) return {};
    tip = base;
    base = tip - along / length * 8;
  }
  const QPointF along = tip - base;
  const QPointF across(-along.y() * 0.4, along.x() * 0.4);
  return QPolygonF({base + across, tip, base - across});
}

}  // namespace

GraphView::GraphView(QWidget* parent) : QGraphicsView(parent) {
  setScene(new QGraphicsScene(this));
  scene()->setBackgroundBrush(Qt::white);
  setDragMode(QGraphicsView::ScrollHandDrag);
  setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
  setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
  setFocusPolicy(Qt::StrongFocus);
}

GraphView::~GraphView() = default;

double GraphView::LineHeight() const { return QFontMetricsF(font()).lineSpacing(); }

GraphSize GraphView::NodeSize(const GraphPicture::Node& node) const {
  const QFontMetricsF metrics(font());
  double widest = 0;
  for (const auto& line : node.lines) widest = std::max(widest, metrics.horizontalAdvance(line.text));
  const double height = static_cast<double>(node.lines.size()) * LineHeight();
  if (node.style & GraphPicture::kEllipse) return {widest * 1.3 + 2 * LineHeight(), height * 1.5 + LineHeight()};
  return {widest + 2 * kPadding + 1, height + 2 * kPadding};
}

void GraphView::Show(GraphPicture picture, const GraphLayout& layout) {
  scene()->clear();
  nodeItems_.clear();
  picture_ = std::move(picture);
  current_ = {-1, -1};
  matches_.clear();
  shown_ = true;
  for (std::size_t i = 0; i < picture_.nodes.size() && i < layout.nodes.size(); ++i) {
    const NodeBox& box = layout.nodes[i];
    const QRectF rect(box.centre.x - box.size.width / 2, box.centre.y - box.size.height / 2, box.size.width,
                      box.size.height);
    auto* item = new GraphNodeItem(*this, i, rect);
    item->setZValue(1);
    scene()->addItem(item);
    nodeItems_.push_back(item);
  }
  QFont labelFont = font();
  labelFont.setPointSizeF(kLabelFontSize);
  for (std::size_t i = 0; i < picture_.edges.size() && i < layout.edges.size(); ++i) {
    const GraphPicture::Edge& e = picture_.edges[i];
    const EdgePath& path = layout.edges[i];
    auto* item = new GraphEdgeItem(e.from, e.to);
    const QPainterPath drawn = PathOf(path);
    item->setPath(drawn);
    QPen pen(e.color, 1.2);
    if (e.dashed) pen.setStyle(Qt::DashLine);
    item->setPen(pen);
    item->setToolTip(e.kind);
    auto* head = new QGraphicsPolygonItem(HeadOf(path, drawn), item);
    head->setPen(QPen(e.color, 1));
    head->setBrush(e.color);
    if (!e.label.isEmpty() && path.labelCentre) {
      auto* label = new QGraphicsSimpleTextItem(e.label, item);
      label->setFont(labelFont);
      label->setBrush(e.color);
      const QRectF r = label->boundingRect();
      label->setPos(path.labelCentre->x - r.width() / 2, path.labelCentre->y - r.height() / 2);
    }
    scene()->addItem(item);
  }
  setSceneRect(-kMargin, -kMargin, layout.size.width + 2 * kMargin, layout.size.height + 2 * kMargin);
  resetTransform();
  horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
  verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

void GraphView::ShowMessage(const QString& text) {
  scene()->clear();
  nodeItems_.clear();
  picture_ = {};
  current_ = {-1, -1};
  matches_.clear();
  shown_ = false;
  auto* item = scene()->addSimpleText(text);
  item->setBrush(Qt::darkGray);
  resetTransform();
  setSceneRect(item->boundingRect().adjusted(-kMargin, -kMargin, kMargin, kMargin));
}

void GraphView::Repaint(int node) {
  if (node >= 0 && static_cast<std::size_t>(node) < nodeItems_.size())
    nodeItems_[static_cast<std::size_t>(node)]->update();
}

std::optional<std::pair<std::size_t, std::size_t>> GraphView::LineOf(std::int64_t address) const {
  if (address < 0) return std::nullopt;
  for (std::size_t n = 0; n < picture_.nodes.size(); ++n) {
    const auto& lines = picture_.nodes[n].lines;
    for (std::size_t l = 0; l < lines.size(); ++l)
      if (lines[l].address == address && !lines[l].heading) return std::pair{n, l};
  }
  return std::nullopt;
}

void GraphView::RevealLine(std::size_t node, std::size_t line) {
  if (node >= nodeItems_.size()) return;
  const auto* item = static_cast<const GraphNodeItem*>(nodeItems_[node]);
  // The line's start, where a box is wider than the view.
  const QPointF origin = item->LinesOrigin();
  const double width = std::min(item->Box().width(), std::max(1.0, viewport()->width() / Scale() - 60));
  ensureVisible(QRectF(item->Box().left(), origin.y() + static_cast<double>(line) * LineHeight(), width, LineHeight()),
                20, 40);
}

bool GraphView::SetCurrent(std::int64_t address, bool reveal) {
  const auto line = LineOf(address);
  const std::pair<int, int> found =
      line ? std::pair{static_cast<int>(line->first), static_cast<int>(line->second)} : std::pair{-1, -1};
  if (found != current_) {
    Repaint(current_.first);
    current_ = found;
    Repaint(current_.first);
  }
  if (reveal && line) RevealLine(line->first, line->second);
  return line.has_value();
}

void GraphView::CentreOn(std::size_t node) {
  if (node < nodeItems_.size()) centerOn(static_cast<const GraphNodeItem*>(nodeItems_[node])->Box().center());
}

void GraphView::ZoomTo(double scale) {
  scale = std::clamp(scale, kMinScale, kMaxScale);
  setTransform(QTransform::fromScale(scale, scale));
}

void GraphView::ZoomBy(double factor) { ZoomTo(Scale() * factor); }

double GraphView::Scale() const { return transform().m11(); }

void GraphView::FitInView() {
  if (sceneRect().isEmpty()) return;
  fitInView(sceneRect(), Qt::KeepAspectRatio);
  // Never larger than the normal size: a small graph stays readable as it is.
  if (Scale() > 1) ZoomTo(1);
  if (Scale() < kMinScale) ZoomTo(kMinScale);
}

bool GraphView::Find(const QString& text, bool backward) {
  for (const auto& [node, line] : matches_) Repaint(node);
  matches_.clear();
  found_ = text;
  if (text.isEmpty()) return false;
  std::vector<std::pair<int, int>> all;
  for (std::size_t n = 0; n < picture_.nodes.size(); ++n)
    for (std::size_t l = 0; l < picture_.nodes[n].lines.size(); ++l)
      if (picture_.nodes[n].lines[l].text.contains(text, Qt::CaseInsensitive))
        all.emplace_back(static_cast<int>(n), static_cast<int>(l));
  matches_ = all;
  if (all.empty()) return false;
  // The next after the current line in the order of the nodes and lines.
  auto next = std::upper_bound(all.begin(), all.end(), current_);
  if (backward) {
    next = std::lower_bound(all.begin(), all.end(), current_);
    next = next == all.begin() ? all.end() - 1 : next - 1;
  } else if (next == all.end()) {
    next = all.begin();
  }
  const std::pair<int, int> to = *next;
  Repaint(current_.first);
  current_ = to;
  for (const auto& [node, line] : matches_) Repaint(node);
  const auto* item = static_cast<const GraphNodeItem*>(nodeItems_[static_cast<std::size_t>(to.first)]);
  centerOn(QPointF(item->Box().center().x(), item->LinesOrigin().y() + (to.second + 0.5) * LineHeight()));
  return true;
}

void GraphView::Pressed(std::size_t node, std::size_t line, bool twice) {
  const GraphPicture::Line& l = picture_.nodes[node].lines[line];
  const std::int64_t address = twice && l.opens >= 0 ? l.opens : l.address;
  if (address < 0) return;
  // The line the reader is on already: a click there is no step.
  if (!twice && current_ == std::pair{static_cast<int>(node), static_cast<int>(line)}) return;
  // Told once the mouse event is over: what follows may draw another graph
  // in place of this one, the item clicked included.
  QMetaObject::invokeMethod(
      this,
      [this, address, twice] {
        if (twice)
          emit LineOpened(address);
        else
          emit LineClicked(address);
      },
      Qt::QueuedConnection);
}

void GraphView::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    QGraphicsView::wheelEvent(event);
    return;
  }
  const double notches = event->angleDelta().y() / 120.0;
  if (notches != 0) ZoomBy(std::pow(kZoomStep, notches));
  event->accept();
}

namespace {

// The keys the view takes for itself while it has the focus (the window's
// zoom keys zoom its panes).
bool IsZoomKey(const QKeyEvent* key) {
  return key->matches(QKeySequence::ZoomIn) || key->matches(QKeySequence::ZoomOut) ||
         key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_0);
}

}  // namespace

bool GraphView::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && IsZoomKey(static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QGraphicsView::event(event);
}

void GraphView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::ZoomIn)) {
    ZoomBy(kZoomStep);
  } else if (event->matches(QKeySequence::ZoomOut)) {
    ZoomBy(1 / kZoomStep);
  } else if (event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_0)) {
    ZoomTo(1);
  } else {
    QGraphicsView::keyPressEvent(event);
    return;
  }
  event->accept();
}

bool GraphView::WriteSvg(const QString& fileName, const QString& title) const {
  const QRectF source = sceneRect();
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QSvgGenerator svg;
  svg.setOutputDevice(&file);
  svg.setSize(source.size().toSize());
  svg.setViewBox(QRectF(QPointF(0, 0), source.size()));
  svg.setTitle(title);
  svg.setDescription(tr("Drawn by Tolvane"));
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  scene()->render(&painter, QRectF(QPointF(0, 0), source.size()), source);
  if (!painter.end()) return false;
  return file.commit();
}

bool GraphView::WritePng(const QString& fileName) const {
  const QRectF source = sceneRect();
  const double side = std::max(source.width(), source.height());
  const double scale = std::min(kPngScale, kPngMaxSide / std::max(side, 1.0));
  QImage image(std::max(1, static_cast<int>(std::ceil(source.width() * scale))),
               std::max(1, static_cast<int>(std::ceil(source.height() * scale))), QImage::Format_ARGB32);
  if (image.isNull()) return false;  // no memory for it
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    scene()->render(&painter, QRectF(image.rect()), source);
  }
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG")) return false;
  return file.commit();
}

std::vector<GraphView::DrawnNode> GraphView::DrawnNodes() const {
  std::vector<DrawnNode> drawn;
  for (QGraphicsItem* item : scene()->items(Qt::AscendingOrder)) {
    if (item->type() != kNodeItem) continue;
    const auto* node = static_cast<const GraphNodeItem*>(item);
    DrawnNode d{node->Node(), node->Box(), {}};
    for (const auto& line : picture_.nodes[node->Node()].lines) d.lines.push_back(line.text);
    drawn.push_back(std::move(d));
  }
  std::sort(drawn.begin(), drawn.end(), [](const DrawnNode& a, const DrawnNode& b) { return a.node < b.node; });
  return drawn;
}

std::vector<std::pair<std::size_t, std::size_t>> GraphView::DrawnEdges() const {
  std::vector<std::pair<std::size_t, std::size_t>> drawn;
  for (QGraphicsItem* item : scene()->items(Qt::AscendingOrder))
    if (item->type() == kEdgeItem) {
      const auto* edge = static_cast<const GraphEdgeItem*>(item);
      if (!edge->path().isEmpty()) drawn.emplace_back(edge->From(), edge->To());
    }
  std::sort(drawn.begin(), drawn.end());
  return drawn;
}

QPoint GraphView::LinePoint(std::size_t node, std::size_t line) const {
  if (node >= nodeItems_.size()) return {};
  const auto* item = static_cast<const GraphNodeItem*>(nodeItems_[node]);
  const QPointF origin = item->LinesOrigin();
  return mapFromScene(QPointF(origin.x() + 4, origin.y() + (static_cast<double>(line) + 0.5) * LineHeight()));
}

}  // namespace tolvane::gui
