#pragma once
// What the two graph docks share: a graph view under a row of tools (what
// the graph shows, Fit, zoom, find within the graph, Export as SVG, PNG or
// DOT), the layout by Graphviz on the thread pool (QtConcurrent) with only
// the newest request drawn, and the Graphs menu's action that shows the
// dock. A panel whose dock is hidden makes no graph; it makes the one of the
// caret's place when it is shown again.
#include <QKeySequence>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "dock_panel.h"
#include "graph_view.h"
#include "output/graph/graph_text.h"
#include "output/graph/layout/graph_layout.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;

namespace tolvane::gui {

class GraphPanel : public DockPanel {
  Q_OBJECT

 public:
  GraphView& View() const { return *view_; }
  // What the line above the graph says it shows.
  QString Title() const;
  // A layout runs: the graph it is for is drawn when it ends.
  bool Laying() const { return laying_; }
  // Shows the panel's dock and gives its graph the focus (the Graphs menu).
  QAction* OpenAction() const { return open_; }
  // Writes the graph shown as SVG, PNG or DOT (by the name's extension;
  // anything else: DOT); false, said in a message, when it could not.
  bool Export(const QString& fileName);

 signals:
  // A graph, or a message in its place, was drawn.
  void Drawn();

 protected:
  GraphPanel(const Document& document, const DockHost& host, QWidget* parent, const char* name, const QString& openText,
             const QKeySequence& openKey);

  // The row of tools, for a panel's own controls (put after the title).
  QHBoxLayout& Tools() const { return *tools_; }
  // Lays `picture` out as `spec` says and draws it, the line of the
  // address `current` marked and the node `centre` (if any) in the middle.
  // A request made before this one ends drawing nothing.
  void Draw(GraphPicture picture, LayoutSpec spec, const QString& title, std::optional<std::size_t> centre);
  // A text in place of the graph; a layout running draws nothing.
  void DrawMessage(const QString& text);
  // Marks the line of `address` (none: no line) as the current one, now or
  // once the graph being laid out is drawn.
  void SetCurrent(std::optional<std::uint32_t> address, bool reveal);
  // Whether the graph should be made now: false while the dock is hidden,
  // which makes it (Refresh) when it is shown.
  bool MayDraw();
  // Makes the graph of the caret's place again.
  virtual void Refresh() = 0;
  // The DOT text of the graph shown; empty when none is.
  virtual std::string DotText() const = 0;
  // The name an export is offered under, without its extension
  // ("FILE.hex.cfg-001234").
  virtual QString ExportName() const = 0;
  // The names and code lines of the nodes: the code view's lines and the
  // names the document's labels give.
  GraphText Text() const;

  void showEvent(QShowEvent* event) override;

 private:
  void ExportAs(const char* extension, const QString& filter);
  void FindInGraph(bool backward);

  GraphView* view_;
  QHBoxLayout* tools_;
  QLabel* title_;
  QLineEdit* find_;
  QToolButton* export_;
  QAction* open_;
  unsigned request_ = 0;  // the newest layout asked for
  bool laying_ = false;
  bool stale_ = false;  // the caret moved while the dock was hidden
  std::optional<std::uint32_t> current_;
  std::optional<std::size_t> centre_;
};

}  // namespace tolvane::gui
