#pragma once
// The places a Find all found, in a dock: each with its address, its line in
// the view it was found in and that line's text. A double click (or Enter)
// on one shows it, and F3 (Shift+F3) walks them while the find bar asks for
// the same. What finds them stays outside: the code view's text, a regular
// expression, the image's bytes, and whatever else hands over places (an
// instruction pattern).
#include <QAbstractTableModel>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "dock_panel.h"
#include "navigator.h"

class QLabel;
class QTreeView;

namespace tolvane::gui {

struct FoundPlace {
  Location location;      // where it is in the image (by address: good in either view)
  std::size_t line = 0;   // its display line in the view it was found in
  std::size_t start = 0;  // what was found in that line: bytes [start, start + length)
  std::size_t length = 0;
  bool inListing = false;  // found in the listing, else in the annotated source
  QString text;            // the line, as shown
};

class FoundTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kAddress, kLine, kText, kColumns };

  using QAbstractTableModel::QAbstractTableModel;
  void Set(std::vector<FoundPlace> places);
  const std::vector<FoundPlace>& Places() const { return places_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<FoundPlace> places_;
};

class FoundList : public DockPanel {
  Q_OBJECT

 public:
  static const Placement kPlacement;
  FoundList(const Document& document, const DockHost& host, QWidget* parent = nullptr);

  // The places found for `query` (what the find bar asked for, in words the
  // window chooses: it is compared to tell whether F3 walks these), with a
  // title that says what was looked for.
  void Show(const QString& query, const QString& title, std::vector<FoundPlace> places);
  const QString& Query() const { return query_; }
  const std::vector<FoundPlace>& Places() const { return model_->Places(); }
  // The lines the places were found in are still those shown (no edit or
  // new analysis since): a place may be shown by its line.
  bool Exact() const { return exact_; }
  // The next place after the current row (the previous one), going round;
  // it becomes the current row. None when there are none.
  std::optional<FoundPlace> Step(bool backward);
  int CurrentRow() const;

 signals:
  void PlaceChosen(const tolvane::gui::FoundPlace& place);

 protected:
  void Cleared() override;
  void AnalysisChanged() override { exact_ = false; }
  void Renamed(std::uint32_t) override { exact_ = false; }

 private:
  FoundTableModel* model_;
  QLabel* title_;
  QTreeView* view_;
  QString query_;
  bool exact_ = false;
};

}  // namespace tolvane::gui
