#include "label_list.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "document.h"
#include "navigator.h"

namespace tolvane::gui {

LabelTableModel::LabelTableModel(const Document& document, QObject* parent)
    : QAbstractTableModel(parent), document_(document) {}

void LabelTableModel::Refresh() {
  beginResetModel();
  rows_ = static_cast<int>(document_.Labels().All().size());
  endResetModel();
}

void LabelTableModel::Clear() {
  beginResetModel();
  rows_ = 0;
  endResetModel();
}

void LabelTableModel::Renamed(std::uint32_t address) {
  const auto& labels = document_.Labels().All();
  const auto it = std::lower_bound(labels.begin(), labels.end(), address,
                                   [](const Label& l, std::uint32_t a) { return l.address < a; });
  if (it == labels.end() || it->address != address) return;
  const QModelIndex name = index(static_cast<int>(it - labels.begin()), kName);
  emit dataChanged(name, name, {Qt::DisplayRole});
}

std::uint32_t LabelTableModel::AddressOf(int row) const {
  return document_.Labels().All()[static_cast<std::size_t>(row)].address;
}

int LabelTableModel::Callers(int row) const {
  const std::uint32_t address = AddressOf(row);
  if (const Routine* routine = document_.Analysis().RoutineAt(address))
    return static_cast<int>(routine->callers.size());
  return static_cast<int>(document_.Analysis().ReferencesTo(address).size());
}

bool LabelTableModel::Less(int a, int b, int column) const {
  const auto& labels = document_.Labels().All();
  const Label& x = labels[static_cast<std::size_t>(a)];
  const Label& y = labels[static_cast<std::size_t>(b)];
  switch (column) {
    case kName: return document_.Labels().Name(x) < document_.Labels().Name(y);
    case kKind:
      if (x.kind != y.kind) return std::string_view(LabelKindName(x.kind)) < LabelKindName(y.kind);
      break;
    case kCallers:
      if (const int cx = Callers(a), cy = Callers(b); cx != cy) return cx < cy;
      break;
    default: break;
  }
  return x.address < y.address;
}

int LabelTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int LabelTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant LabelTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  const Label& label = document_.Labels().All()[static_cast<std::size_t>(index.row())];
  if (role == Qt::TextAlignmentRole && (index.column() == kAddress || index.column() == kCallers))
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kName: return QString::fromStdString(document_.Labels().Name(label));
    case kAddress: return AddressText(label.address);
    case kKind: return QCoreApplication::translate("LabelKind", LabelKindName(label.kind));
    case kCallers: return Callers(index.row());
    default: return {};
  }
}

QVariant LabelTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::ToolTipRole && section == kCallers)
    return tr("The places that refer to it: a routine's calls, a target's branches and jumps, a table's reads");
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case kName: return tr("Name");
    case kAddress: return tr("Address");
    case kKind: return tr("Kind");
    case kCallers: return tr("Callers");
    default: return {};
  }
}

bool LabelSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const auto* model = static_cast<const LabelTableModel*>(sourceModel());
  return model->Less(left.row(), right.row(), left.column());
}

const DockPanel::Placement LabelList::kPlacement{"labelsDock", "showLabels",
                                                 QT_TRANSLATE_NOOP("DockPanel", "Routines and labels"),
                                                 QT_TRANSLATE_NOOP("DockPanel", "&Routines and labels")};

LabelList::LabelList(const Document& document, const DockHost& host, QWidget* parent)
    : DockPanel(document, host, parent),
      model_(new LabelTableModel(document, this)),
      sorted_(new LabelSortModel(this)) {
  setObjectName("labelList");
  filter_ = new QLineEdit(this);
  filter_->setObjectName("labelFilter");
  filter_->setPlaceholderText(tr("Filter by name (Enter goes to the first)"));
  filter_->setClearButtonEnabled(true);
  sorted_->setSourceModel(model_);
  sorted_->setFilterKeyColumn(LabelTableModel::kName);
  sorted_->setFilterCaseSensitivity(Qt::CaseInsensitive);
  view_ = new QTableView(this);
  view_->setObjectName("labelView");
  view_->setModel(sorted_);
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
  view_->setShowGrid(false);
  view_->setWordWrap(false);
  view_->setAlternatingRowColors(true);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setMinimumHeight(3 * view_->fontMetrics().height());
  // Unsorted, the model's order is by address, and a large program's labels
  // load without a sort; a click on a heading sorts.
  view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  view_->setSortingEnabled(true);
  // Columns as wide as their widest text can be: sizing them to their
  // contents would read a thousand rows at every load.
  QHeaderView* header = view_->horizontalHeader();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(LabelTableModel::kName, QHeaderView::Stretch);
  const QFontMetrics metrics = view_->fontMetrics();
  const int pad = 3 * metrics.horizontalAdvance(QLatin1Char('0'));
  header->resizeSection(LabelTableModel::kAddress, metrics.horizontalAdvance("$00000000") + pad);
  header->resizeSection(LabelTableModel::kKind, metrics.horizontalAdvance("routine") + pad);
  header->resizeSection(LabelTableModel::kCallers, metrics.horizontalAdvance("Callers") + 2 * pad);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(filter_);
  layout->addWidget(view_, 1);
  connect(filter_, &QLineEdit::textChanged, sorted_, &QSortFilterProxyModel::setFilterFixedString);
  // A double click or Enter.
  connect(view_, &QTableView::activated, this, &LabelList::Choose);
  // Enter in the filter: the first label left.
  connect(filter_, &QLineEdit::returnPressed, this, [this] {
    if (sorted_->rowCount() == 0) return;
    const QModelIndex first = sorted_->index(0, 0);
    view_->setCurrentIndex(first);
    Choose(first);
    emit Left();  // the keys go to the code there, as after Go to
  });
  // Tab goes past the list, not from cell to cell.
  view_->setTabKeyNavigation(false);
  filter_->installEventFilter(this);
  view_->installEventFilter(this);
}

bool LabelList::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    emit Left();
    return true;
  }
  return DockPanel::eventFilter(watched, event);
}

void LabelList::Choose(const QModelIndex& index) {
  if (!index.isValid()) return;
  emit AddressChosen(model_->AddressOf(sorted_->mapToSource(index).row()));
}

}  // namespace tolvane::gui
