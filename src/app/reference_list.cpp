#include "reference_list.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

#include "document.h"
#include "navigator.h"

namespace tolvane::gui {

void ReferenceTableModel::Set(std::vector<Referrer> referrers) {
  beginResetModel();
  referrers_ = std::move(referrers);
  endResetModel();
}

int ReferenceTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(referrers_.size());
}

int ReferenceTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant ReferenceTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  const Referrer& r = referrers_[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case kFrom: return AddressText(r.from);
    case kKind: return QString(r.kind);
    case kCode: return codeText_ ? codeText_(r.from) : QString();
    default: return {};
  }
}

QVariant ReferenceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[] = {"From", "Kind", "Code"};
  return section >= 0 && section < kColumns ? QString(kTitles[section]) : QVariant();
}

const DockPanel::Placement ReferenceList::kPlacement{"referencesDock", "showReferences", "References", "Re&ferences"};

ReferenceList::ReferenceList(const Document& document, const DockHost& host, QWidget* parent)
    : DockPanel(document, host, parent), model_(new ReferenceTableModel(this)) {
  // The line of code of each place, as the view shown writes it.
  model_->SetCodeText(
      [this](std::uint32_t address) { return this->host() ? this->host()->CodeLineText(address) : QString(); });
  setObjectName("referenceList");
  title_ = new QLabel(this);
  title_->setObjectName("referencesTitle");
  title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  title_->setWordWrap(true);
  view_ = new QTreeView(this);
  view_->setObjectName("referenceView");
  view_->setModel(model_);
  view_->setRootIsDecorated(false);
  view_->setUniformRowHeights(true);
  view_->setAlternatingRowColors(true);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Fixed widths: sizing the columns to their contents would read a thousand
  // rows at every move of the caret.
  view_->header()->setStretchLastSection(true);
  const QFontMetrics metrics = view_->fontMetrics();
  const int pad = 3 * metrics.horizontalAdvance(QLatin1Char('0'));
  view_->header()->resizeSection(ReferenceTableModel::kFrom, metrics.horizontalAdvance("$00000000") + pad);
  view_->header()->resizeSection(ReferenceTableModel::kKind, metrics.horizontalAdvance("read-modify-write") + pad);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(title_);
  layout->addWidget(view_, 1);
  // A double click or Enter.
  connect(view_, &QTreeView::activated, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit AddressChosen(model_->Referrers()[static_cast<std::size_t>(index.row())].from);
  });
  Show(std::nullopt);
}

void ReferenceList::CaretMoved(const CaretPlace& place, bool again) {
  std::optional<Referent> referent;
  if (place.address && document().HasListing())
    referent = ReferentAt(document().Image(), document().Analysis(), document().Decode(), *place.address, place.label);
  // Moving along the lines about the same thing keeps the list as it is.
  if (again || referent != referent_ || !referent) Show(referent);
}

void ReferenceList::Show(std::optional<Referent> referent) {
  referent_ = referent;
  if (!referent || !document().HasListing()) {
    model_->Set({});
    title_->setText("No references at the caret");
    return;
  }
  std::vector<Referrer> referrers = ReferrersOf(document().Analysis(), *referent);
  const Session& core = document().Core();
  const QString name = QString::fromStdString(
      ReferentName(*referent, document().Labels(), core.sfrTable(), core.deviceSelected(), &core.project()));
  const bool reg = referent->kind == Referent::Kind::kRegister;
  const QString what = reg ? QString("Register %1 (%2)").arg(name, AddressText(referent->address))
                           : QString("%1 (%2)").arg(name, AddressText(referent->address));
  const std::size_t count = referrers.size();
  title_->setText(what + QString(": %1 %2").arg(count).arg(reg ? (count == 1 ? "access" : "accesses")
                                                               : (count == 1 ? "reference" : "references")));
  model_->Set(std::move(referrers));
}

}  // namespace tolvane::gui
