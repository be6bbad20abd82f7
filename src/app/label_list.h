#pragma once
// The routines and labels of the program in a list beside the code: each
// label's name, address, kind and how many places refer to it (the callers of
// a routine), filtered by a typed text and sorted by any column. A double
// click (or Enter) on one goes there; Enter in the filter goes to the first
// label it leaves, Esc there or in the list back to the code view, and Tab
// passes over the list as one stop.
#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QWidget>
#include <cstdint>

#include "dock_panel.h"

class QLineEdit;
class QTableView;

namespace tolvane::gui {

class Document;

class LabelTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kName, kAddress, kKind, kCallers, kColumns };
  explicit LabelTableModel(const Document& document, QObject* parent = nullptr);

  // Takes the document's labels again (after a load or a change of names).
  void Refresh();
  // Shows none (the document's are going).
  void Clear();
  // The label at `address` has another name (the labels are the same).
  void Renamed(std::uint32_t address);
  std::uint32_t AddressOf(int row) const;
  // Whether row a comes before row b by the column.
  bool Less(int a, int b, int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  int Callers(int row) const;
  const Document& document_;
  int rows_ = 0;
};

// Sorts by the model's own values, not their texts (a large program has tens
// of thousands of labels).
class LabelSortModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// The reader's choice of a label goes out as AddressChosen.
class LabelList : public DockPanel {
  Q_OBJECT

 public:
  static const Placement kPlacement;
  LabelList(const Document& document, const DockHost& host, QWidget* parent = nullptr);

 signals:
  // Esc: the keys go back to the code view.
  void Left();

 protected:
  void Cleared() override { model_->Clear(); }
  void AnalysisChanged() override { model_->Refresh(); }
  void Renamed(std::uint32_t address) override { model_->Renamed(address); }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Choose(const QModelIndex& index);

  LabelTableModel* model_;
  LabelSortModel* sorted_;
  QLineEdit* filter_;
  QTableView* view_;
};

}  // namespace tolvane::gui
