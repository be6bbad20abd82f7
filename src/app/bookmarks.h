#pragma once
// The reader's bookmarks: addresses with a note, in a dock beside the code.
// Ctrl+D at the caret makes one (asking for its note) or takes it away,
// Ctrl+B goes to the next. A double click (or Enter) on one goes there; F2
// on its note edits it. They are kept while the file is shown (a reload of
// the same file keeps them) and go when another file is opened.
#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "dock_panel.h"

class QLabel;
class QTreeView;

namespace tolvane::gui {

struct Bookmark {
  std::uint32_t address = 0;
  QString note;
  bool operator==(const Bookmark&) const = default;
};

class BookmarkTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kAddress, kNote, kCode, kColumns };
  // The text of the code view's line at an address.
  using CodeText = std::function<QString(std::uint32_t address)>;

  using QAbstractTableModel::QAbstractTableModel;
  void SetCodeText(CodeText text) { codeText_ = std::move(text); }
  // By address.
  const std::vector<Bookmark>& All() const { return marks_; }
  void Set(std::vector<Bookmark> marks);
  // Adds the bookmark, or gives the one at its address the new note.
  void Put(const Bookmark& mark);
  bool Remove(std::uint32_t address);
  // Every row's code text anew (the view or the analysis changed).
  void Refresh();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<Bookmark> marks_;
  CodeText codeText_;
};

class BookmarkList : public DockPanel {
  Q_OBJECT

 public:
  static const Placement kPlacement;
  BookmarkList(const Document& document, const DockHost& host, QWidget* parent = nullptr);

  const std::vector<Bookmark>& All() const { return model_->All(); }
  const Bookmark* At(std::uint32_t address) const;
  void Put(std::uint32_t address, const QString& note);
  void Remove(std::uint32_t address);
  // The bookmark after `from` (before it, backwards), going round once; none
  // when there are none.
  std::optional<std::uint32_t> Next(std::uint32_t from, bool backward) const;
  // Shows the row of the bookmark at `address` as the current one.
  void Select(std::uint32_t address);

 protected:
  void Cleared() override;
  void Loaded() override;
  void AnalysisChanged() override { model_->Refresh(); }

 private:
  void UpdateTitle();

  BookmarkTableModel* model_;
  QLabel* title_;
  QTreeView* view_;
  QString file_;  // the file the bookmarks were made in
};

}  // namespace tolvane::gui
