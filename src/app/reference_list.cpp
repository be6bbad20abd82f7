#include "reference_list.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTreeView>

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
    case kKind: return QCoreApplication::translate("ReferenceKind", r.kind);
    case kCode: return codeText_ ? codeText_(r.from) : QString();
    default: return {};
  }
}

QVariant ReferenceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kFrom: return tr("From");
    case kKind: return tr("Kind");
    case kCode: return tr("Code");
    default: return {};
  }
}

const DockPanel::Placement ReferenceList::kPlacement{"referencesDock", "showReferences",
                                                     QT_TRANSLATE_NOOP("DockPanel", "References"),
                                                     QT_TRANSLATE_NOOP("DockPanel", "Re&ferences")};

ReferenceList::ReferenceList(const Document& document, const DockHost& host, QWidget* parent)
    : DockPanel(document, host, parent), model_(new ReferenceTableModel(this)) {
  // The line of code of each place, as the view shown writes it.
  model_->SetCodeText([this](std::uint32_t address) { return CodeLineText(address); });
  setObjectName("referenceList");
  title_ = MakeTitle("referencesTitle");
  view_ = MakeList("referenceView", model_, title_, {"$00000000", "read-modify-write"});
  // A double click or Enter.
  connect(view_, &QTreeView::activated, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit AddressChosen(model_->Referrers()[static_cast<std::size_t>(index.row())].from);
  });
  Show(std::nullopt);
}

void ReferenceList::CaretMoved(const CaretPlace& place, bool again) {
  std::optional<Referent> referent;
  if (place.address && document().IsOpen())
    referent = ReferentAt(document().Image(), document().Analysis(), document().Decode(), *place.address, place.label);
  // Moving along the lines about the same thing keeps the list as it is.
  if (again || referent != referent_ || !referent) Show(referent);
}

void ReferenceList::Show(std::optional<Referent> referent) {
  referent_ = referent;
  if (!referent || !document().IsOpen()) {
    model_->Set({});
    title_->setText(tr("No references at the caret"));
    return;
  }
  std::vector<Referrer> referrers = ReferrersOf(document().Analysis(), *referent);
  const Session& core = document().Core();
  const std::size_t count = referrers.size();
  if (referent->kind == Referent::Kind::kRegister) {
    // The name the annotated source gives it; the listing writes some
    // registers by another of the include file's names for them (DDRB for
    // TRISB), said beside it where the listing is shown.
    const auto address = static_cast<std::uint16_t>(referent->address);
    const QString name = QString::fromStdString(document().RegisterName(address));
    const QString listed =
        QString::fromStdString(ReferentName(*referent, document().Labels(), core.sfrTable(), core.deviceSelected()));
    QString where = AddressText(referent->address);
    if (host() && host()->ListingShown() && listed != name && !core.project().NameAt(NameKind::kRegister, address))
      where = tr("%1; %2 in the listing").arg(where, listed);
    title_->setText(count == 1 ? tr("Register %1 (%2): 1 access").arg(name, where)
                               : tr("Register %1 (%2): %3 accesses").arg(name, where, QString::number(count)));
  } else {
    const QString name = QString::fromStdString(
        ReferentName(*referent, document().Labels(), core.sfrTable(), core.deviceSelected(), &core.project()));
    const QString at = AddressText(referent->address);
    title_->setText(count == 1 ? tr("%1 (%2): 1 reference").arg(name, at)
                               : tr("%1 (%2): %3 references").arg(name, at, QString::number(count)));
  }
  model_->Set(std::move(referrers));
}

}  // namespace tolvane::gui
