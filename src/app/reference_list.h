#pragma once
// The references of what the line at the code's caret is about: the callers
// of a routine, the branches to a target, the reads and address loads of a
// table, the readers and writers of a register. Each row is a place, with the
// kind of reference and its line of code; a double click (or Enter) goes there.
#include <QAbstractTableModel>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "dock_panel.h"
#include "names/referents.h"

class QLabel;
class QTreeView;

namespace tolvane::gui {

class Document;

class ReferenceTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kFrom, kKind, kCode, kColumns };
  // The text of the line of code at an address.
  using CodeText = std::function<QString(std::uint32_t address)>;

  using QAbstractTableModel::QAbstractTableModel;
  void Set(std::vector<Referrer> referrers);
  void SetCodeText(CodeText text) { codeText_ = std::move(text); }
  const std::vector<Referrer>& Referrers() const { return referrers_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<Referrer> referrers_;
  CodeText codeText_;
};

// It follows the code view's caret; a place chosen goes out as AddressChosen.
class ReferenceList : public DockPanel {
  Q_OBJECT

 public:
  static const Placement kPlacement;
  ReferenceList(const Document& document, const DockHost& host, QWidget* parent = nullptr);

  // Lists the references of what the line at the caret is about.
  void CaretMoved(const CaretPlace& place, bool again) override;
  // Lists the references of the referent (nothing: an empty list).
  void Show(std::optional<Referent> referent);
  const std::optional<Referent>& Current() const { return referent_; }

 protected:
  void Cleared() override { Show(std::nullopt); }

 private:
  std::optional<Referent> referent_;
  ReferenceTableModel* model_;
  QLabel* title_;
  QTreeView* view_;
};

}  // namespace tolvane::gui
