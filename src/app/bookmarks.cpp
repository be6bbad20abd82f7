#include "bookmarks.h"

#include <QLabel>
#include <QTreeView>
#include <algorithm>

#include "document.h"
#include "navigator.h"

namespace tolvane::gui {

namespace {

bool ByAddress(const Bookmark& mark, std::uint32_t address) { return mark.address < address; }

}  // namespace

void BookmarkTableModel::Set(std::vector<Bookmark> marks) {
  beginResetModel();
  marks_ = std::move(marks);
  std::sort(marks_.begin(), marks_.end(), [](const Bookmark& a, const Bookmark& b) { return a.address < b.address; });
  endResetModel();
}

void BookmarkTableModel::Put(const Bookmark& mark) {
  const auto at = std::lower_bound(marks_.begin(), marks_.end(), mark.address, ByAddress);
  const int row = static_cast<int>(at - marks_.begin());
  if (at != marks_.end() && at->address == mark.address) {
    at->note = mark.note;
    emit dataChanged(index(row, kNote), index(row, kNote));
    return;
  }
  beginInsertRows({}, row, row);
  marks_.insert(at, mark);
  endInsertRows();
}

bool BookmarkTableModel::Remove(std::uint32_t address) {
  const auto at = std::lower_bound(marks_.begin(), marks_.end(), address, ByAddress);
  if (at == marks_.end() || at->address != address) return false;
  const int row = static_cast<int>(at - marks_.begin());
  beginRemoveRows({}, row, row);
  marks_.erase(at);
  endRemoveRows();
  return true;
}

void BookmarkTableModel::Refresh() {
  if (!marks_.empty()) emit dataChanged(index(0, kCode), index(rowCount() - 1, kCode));
}

int BookmarkTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(marks_.size());
}

int BookmarkTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant BookmarkTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Bookmark& mark = marks_[static_cast<std::size_t>(index.row())];
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  switch (index.column()) {
    case kAddress: return AddressText(mark.address);
    case kNote: return mark.note;
    case kCode: return codeText_ ? codeText_(mark.address) : QString();
    default: return {};
  }
}

bool BookmarkTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != kNote || role != Qt::EditRole) return false;
  marks_[static_cast<std::size_t>(index.row())].note = value.toString().simplified();
  emit dataChanged(index, index);
  return true;
}

Qt::ItemFlags BookmarkTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (index.isValid() && index.column() == kNote) flags |= Qt::ItemIsEditable;
  return flags;
}

QVariant BookmarkTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kAddress: return tr("Address");
    case kNote: return tr("Note");
    case kCode: return tr("Code");
    default: return {};
  }
}

const DockPanel::Placement BookmarkList::kPlacement{"bookmarksDock", "showBookmarks",
                                                    QT_TRANSLATE_NOOP("DockPanel", "Bookmarks"),
                                                    QT_TRANSLATE_NOOP("DockPanel", "&Bookmarks")};

BookmarkList::BookmarkList(const Document& document, const DockHost& host, QWidget* parent)
    : DockPanel(document, host, parent), model_(new BookmarkTableModel(this)) {
  setObjectName("bookmarkList");
  model_->SetCodeText([this](std::uint32_t address) { return CodeLineText(address); });
  title_ = MakeTitle("bookmarksTitle");
  view_ = MakeList("bookmarkView", model_, title_, {"$00000000", "a note of some twenty letters"});
  view_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  connect(view_, &QTreeView::activated, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit AddressChosen(model_->All()[static_cast<std::size_t>(index.row())].address);
  });
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(model_, signal, this, &BookmarkList::UpdateTitle);
  connect(model_, &QAbstractItemModel::modelReset, this, &BookmarkList::UpdateTitle);
  UpdateTitle();
}

const Bookmark* BookmarkList::At(std::uint32_t address) const {
  const auto& marks = model_->All();
  const auto at = std::lower_bound(marks.begin(), marks.end(), address, ByAddress);
  return at != marks.end() && at->address == address ? &*at : nullptr;
}

void BookmarkList::Put(std::uint32_t address, const QString& note) { model_->Put({address, note.simplified()}); }

void BookmarkList::Remove(std::uint32_t address) { model_->Remove(address); }

std::optional<std::uint32_t> BookmarkList::Next(std::uint32_t from, bool backward) const {
  const auto& marks = model_->All();
  if (marks.empty()) return std::nullopt;
  if (backward) {
    const auto at = std::lower_bound(marks.begin(), marks.end(), from, ByAddress);
    return at == marks.begin() ? marks.back().address : (at - 1)->address;
  }
  const auto at = std::upper_bound(marks.begin(), marks.end(), from,
                                   [](std::uint32_t a, const Bookmark& mark) { return a < mark.address; });
  return at == marks.end() ? marks.front().address : at->address;
}

void BookmarkList::Select(std::uint32_t address) {
  const auto& marks = model_->All();
  const auto at = std::lower_bound(marks.begin(), marks.end(), address, ByAddress);
  if (at == marks.end() || at->address != address) return;
  const QModelIndex row = model_->index(static_cast<int>(at - marks.begin()), 0);
  view_->setCurrentIndex(row);
  view_->scrollTo(row);
}

void BookmarkList::Cleared() {
  // The code texts go with the file shown; the marks wait for what comes.
  model_->Refresh();
}

void BookmarkList::Loaded() {
  if (document().FileName() != file_) model_->Set({});
  file_ = document().FileName();
  model_->Refresh();
}

void BookmarkList::UpdateTitle() {
  const auto count = static_cast<int>(model_->All().size());
  title_->setText(count == 0   ? tr("No bookmarks: Ctrl+D at the caret makes one")
                  : count == 1 ? tr("1 bookmark")
                               : tr("%1 bookmarks").arg(count));
}

}  // namespace tolvane::gui
