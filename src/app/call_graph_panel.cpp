#include "call_graph_panel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

#include "document.h"
#include "navigator.h"
#include "output/graph/dot_writer.h"

namespace tolvane::gui {

namespace {

constexpr int kMaxDepth = 9;

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QSpinBox* DepthBox(QWidget* parent, const char* name, int value, const QString& tip) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(name);
  box->setRange(0, kMaxDepth);
  box->setValue(value);
  box->setToolTip(tip);
  return box;
}

}  // namespace

const DockPanel::Placement CallGraphPanel::kPlacement{
    "callGraphDock", "showCallGraph", QT_TRANSLATE_NOOP("DockPanel", "Call graph"),
    QT_TRANSLATE_NOOP("DockPanel", "C&all graph"), Qt::RightDockWidgetArea};

CallGraphPanel::CallGraphPanel(const Document& document, const DockHost& host, QWidget* parent)
    : GraphPanel(document, host, parent, "callGraph", tr("C&all graph"),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)) {
  const CallGraphOptions defaults;
  callers_ = DepthBox(this, "callGraphCallers", static_cast<int>(defaults.callerDepth),
                      tr("How many calls up the graph reaches: callers, their callers..."));
  callees_ = DepthBox(this, "callGraphCallees", static_cast<int>(defaults.calleeDepth),
                      tr("How many calls down the graph reaches: callees, their callees..."));
  auto* up = new QLabel(tr("Callers:"), this);
  up->setBuddy(callers_);
  auto* down = new QLabel(tr("Callees:"), this);
  down->setBuddy(callees_);
  Tools().addWidget(up);
  Tools().addWidget(callers_);
  Tools().addWidget(down);
  Tools().addWidget(callees_);
  for (QSpinBox* box : {callers_, callees_}) connect(box, &QSpinBox::valueChanged, this, [this] { Make(true); });
  const auto go = [this](std::int64_t address) { emit AddressChosen(static_cast<std::uint32_t>(address)); };
  connect(&View(), &GraphView::LineClicked, this, go);
  connect(&View(), &GraphView::LineOpened, this, go);
}

void CallGraphPanel::SetDepths(unsigned callers, unsigned callees) {
  const QSignalBlocker blockUp(callers_), blockDown(callees_);
  callers_->setValue(static_cast<int>(callers));
  callees_->setValue(static_cast<int>(callees));
  Make(true);
}

CallGraphOptions CallGraphPanel::Options() const {
  CallGraphOptions options;
  options.centre = centre_;
  options.callerDepth = static_cast<unsigned>(callers_->value());
  options.calleeDepth = static_cast<unsigned>(callees_->value());
  options.maxNodes = kMaxNodes;
  return options;
}

GraphPicture CallGraphPanel::PictureOf(const CallGraph& graph, const GraphText& text) {
  GraphPicture picture;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    const CallGraphNode& n = graph.nodes[i];
    GraphPicture::Node node;
    for (const std::string& line : CallNodeShown(graph, i, text))
      node.lines.push_back({FromUtf8(line), n.entry, n.entry});
    if (n.vector) node.style |= GraphPicture::kBold;
    if (n.readerEntry) node.style |= GraphPicture::kDashed;
    if (n.centre) node.style |= GraphPicture::kFilled;
    picture.nodes.push_back(std::move(node));
  }
  for (const CallGraphEdge& e : graph.edges) {
    GraphPicture::Edge edge;
    edge.from = e.caller;
    edge.to = e.callee;
    edge.kind = tr("calls");
    picture.edges.push_back(std::move(edge));
  }
  return picture;
}

void CallGraphPanel::CaretMoved(const CaretPlace& place, bool again) {
  caret_ = place.address;
  Make(again);
}

void CallGraphPanel::Cleared() {
  caret_.reset();
  graph_.reset();
  centre_.reset();
  DrawMessage(tr("No file is open"));
}

void CallGraphPanel::Make(bool again) {
  if (!MayDraw()) return;
  const Routine* routine = caret_ && document().IsOpen() ? RoutineOwning(document().Analysis(), *caret_) : nullptr;
  if (!routine) {
    // The graph shown stays: the caret went to data or a comment.
    if (!graph_) DrawMessage(tr("Put the caret on an instruction to see the calls around its routine"));
    return;
  }
  SetCurrent(routine->entry, true);
  if (!again && graph_ && centre_ == routine->entry) return;
  centre_ = routine->entry;
  graph_ = BuildCallGraph(document().Analysis(), Options());
  const GraphText text = Text();
  GraphPicture picture = PictureOf(*graph_, text);
  LayoutSpec spec = CallGraphLayoutSpec(*graph_, [&](std::size_t i) { return View().NodeSize(picture.nodes[i]); });
  const QString title = tr("Calls around %1: %n routine(s)", nullptr, static_cast<int>(graph_->nodes.size()))
                            .arg(FromUtf8(AddressName(*centre_, text))) +
                        tr(", %n call(s)", nullptr, static_cast<int>(graph_->edges.size()));
  Draw(std::move(picture), std::move(spec), title, graph_->NodeOf(*centre_));
}

std::string CallGraphPanel::DotText() const { return graph_ ? CallGraphDot(*graph_, Text()) : std::string(); }

QString CallGraphPanel::ExportName() const {
  const QString file = QFileInfo(document().FileName()).fileName();
  return (file.isEmpty() ? QString("graph") : file) + ".calls-" +
         (centre_ ? QString("%1").arg(*centre_, 6, 16, QLatin1Char('0')).toUpper() : QString());
}

}  // namespace tolvane::gui
