#include "dock_panel.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

#include "document.h"

namespace tolvane::gui {

DockPanel::DockPanel(const Document& document, const DockHost& host, QWidget* parent)
    : QWidget(parent), document_(document), host_(&host) {
  connect(&document, &Document::Replacing, this, [this] { Cleared(); });
  connect(&document, &Document::Loaded, this, [this] { Loaded(); });
  connect(&document, &Document::AnalysisChanged, this, [this] { AnalysisChanged(); });
  connect(&document, &Document::Renamed, this, [this](std::uint32_t address) { Renamed(address); });
}

QLabel* DockPanel::MakeTitle(const char* name) {
  auto* title = new QLabel(this);
  title->setObjectName(name);
  title->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // One line, cut at the dock's edge: at small sizes the lists keep the room.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  title->setMinimumWidth(1);
  return title;
}

QTreeView* DockPanel::MakeList(const char* name, QAbstractItemModel* model, QLabel* title,
                               std::initializer_list<const char*> widths) {
  auto* view = new QTreeView(this);
  view->setObjectName(name);
  view->setModel(model);
  view->setRootIsDecorated(false);
  view->setUniformRowHeights(true);
  view->setAlternatingRowColors(true);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->header()->setStretchLastSection(true);
  const QFontMetrics metrics = view->fontMetrics();
  // A heading and two rows at the least, so that the code keeps the room of
  // a small window.
  view->setMinimumHeight(3 * metrics.height());
  const int pad = 3 * metrics.horizontalAdvance(QLatin1Char('0'));
  int column = 0;
  for (const char* width : widths) view->header()->resizeSection(column++, metrics.horizontalAdvance(width) + pad);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(title);
  layout->addWidget(view, 1);
  return view;
}

void DockPanel::Detach() {
  document_.disconnect(this);
  Cleared();
  host_ = nullptr;
}

}  // namespace tolvane::gui
