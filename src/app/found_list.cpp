#include "found_list.h"

#include <QLabel>
#include <QTreeView>

namespace tolvane::gui {

void FoundTableModel::Set(std::vector<FoundPlace> places) {
  beginResetModel();
  places_ = std::move(places);
  endResetModel();
}

int FoundTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(places_.size());
}

int FoundTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant FoundTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const FoundPlace& place = places_[static_cast<std::size_t>(index.row())];
  if (role == Qt::TextAlignmentRole && index.column() == kLine)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kAddress: return place.location.address >= 0 ? AddressText(place.location.address) : QString();
    case kLine: return static_cast<qulonglong>(place.line + 1);
    case kText: return place.text;
    default: return {};
  }
}

QVariant FoundTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kAddress: return tr("Address");
    case kLine: return tr("Line");
    case kText: return tr("Text");
    default: return {};
  }
}

const DockPanel::Placement FoundList::kPlacement{"foundDock", "showFound", QT_TRANSLATE_NOOP("DockPanel", "Found"),
                                                 QT_TRANSLATE_NOOP("DockPanel", "F&ound places")};

FoundList::FoundList(const Document& document, const DockHost& host, QWidget* parent)
    : DockPanel(document, host, parent), model_(new FoundTableModel(this)) {
  setObjectName("foundList");
  title_ = MakeTitle("foundTitle");
  view_ = MakeList("foundView", model_, title_, {"$00000000", "10000000"});
  connect(view_, &QTreeView::activated, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit PlaceChosen(model_->Places()[static_cast<std::size_t>(index.row())]);
  });
  Cleared();
}

void FoundList::Show(const QString& query, const QString& title, std::vector<FoundPlace> places) {
  query_ = query;
  exact_ = true;
  title_->setText(title);
  model_->Set(std::move(places));
}

int FoundList::CurrentRow() const { return view_->currentIndex().isValid() ? view_->currentIndex().row() : -1; }

std::optional<FoundPlace> FoundList::Step(bool backward) {
  const int rows = model_->rowCount();
  if (rows == 0) return std::nullopt;
  const int current = CurrentRow();
  int row = 0;
  if (current < 0)
    row = backward ? rows - 1 : 0;
  else
    row = (current + (backward ? rows - 1 : 1)) % rows;
  const QModelIndex index = model_->index(row, 0);
  view_->setCurrentIndex(index);
  view_->scrollTo(index);
  return model_->Places()[static_cast<std::size_t>(row)];
}

void FoundList::Cleared() {
  query_.clear();
  exact_ = false;
  model_->Set({});
  title_->setText(tr("Nothing found yet: Find all in the find bar lists every place"));
}

}  // namespace tolvane::gui
