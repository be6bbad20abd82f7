#pragma once
// What a screen reader gets of a LineView, which draws its own text: the
// caret's line as the pane's text (a pane may hold a million lines, so it is
// offered one line at a time), the caret within it and the selection on it,
// read-only where the pane is. The pane tells the reader when the caret or
// the selection moves.
#include <QAccessibleWidget>

namespace tolvane::gui {

class LineView;

class LineViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit LineViewAccessible(LineView* view);

  // Made for every LineView; installed once.
  static void InstallFactory();
  // The caret or the selection of `view` moved: the screen reader is told.
  static void CaretMoved(LineView* view);

  QAccessible::State state() const override;
  QString text(QAccessible::Text t) const override;
  void* interface_cast(QAccessible::InterfaceType t) override;

  // QAccessibleTextInterface, over the caret's line, in QString units.
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

 private:
  LineView* View() const;
  // The caret's line as characters, with the byte offset of each unit.
  QString CaretLine(std::vector<std::size_t>* byteOf = nullptr) const;
  // A byte column of the caret's line as a unit offset, and back.
  int UnitOf(std::size_t column) const;
  std::size_t ColumnOf(int unit) const;
};

}  // namespace tolvane::gui
