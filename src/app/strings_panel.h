#pragma once
// The strings of the image in a dock: the ASCII and UTF-16LE texts and the
// USB string descriptors found in the words no flow made code (and in the
// data EEPROM), each with its address, kind, length, text, the code that
// reads it (table reads, and the MOVLW that load its address) and whether
// the project marks it as text. A typed text filters them. A double click
// (or Enter) on a string goes to it, on its readers to the first of them;
// Mark as text (or A in the list) marks the string's words as text in one
// step of the undo stack.
#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/strings.h"
#include "dock_panel.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace tolvane::gui {

class StringTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kAddress, kText, kKind, kLength, kMarked, kReaders, kColumns };
  // The text of the line of code at an address.
  using CodeText = std::function<QString(std::uint32_t address)>;

  using QAbstractTableModel::QAbstractTableModel;
  // `marked[i]`: the project marks strings[i]'s words as text.
  void Set(std::vector<FoundString> strings, std::vector<bool> marked);
  void SetCodeText(CodeText text) { codeText_ = std::move(text); }
  const std::vector<FoundString>& Strings() const { return strings_; }
  // The first place that reads the string (a table read, else a load).
  static std::optional<std::uint32_t> FirstReader(const FoundString& s);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QString Readers(const FoundString& s) const;

  std::vector<FoundString> strings_;
  std::vector<bool> marked_;
  CodeText codeText_;
};

class StringsPanel : public DockPanel {
  Q_OBJECT

 public:
  static const Placement kPlacement;
  StringsPanel(const Document& document, const DockHost& host, QWidget* parent = nullptr);

  // The strings listed (all of them, whatever the filter shows).
  const std::vector<FoundString>& Strings() const { return model_->Strings(); }
  // Marks the words of the string listed at `index` of Strings() as text,
  // as one edit of the project; false when it was refused.
  bool MarkAsText(std::size_t index);

 protected:
  void Cleared() override;
  void AnalysisChanged() override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Finds the strings anew (while the dock is shown; else when it is).
  void Refill();
  // The string of the view's current row, as an index of Strings().
  std::optional<std::size_t> CurrentString() const;
  void Activated(const QModelIndex& index);

  StringTableModel* model_;
  QSortFilterProxyModel* filtered_;
  QLabel* title_;
  QLineEdit* filter_;
  QPushButton* mark_;
  QTreeView* view_;
  bool stale_ = false;
};

}  // namespace tolvane::gui
