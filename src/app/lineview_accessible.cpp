#include "lineview_accessible.h"

#include <QAccessible>
#include <algorithm>

#include "lineview.h"
#include "text_codec.h"

namespace tolvane::gui {

namespace {

QAccessibleInterface* Make(const QString& className, QObject* object) {
  if (className == QLatin1String("tolvane::gui::LineView") && object && object->isWidgetType())
    return new LineViewAccessible(static_cast<LineView*>(object));
  return nullptr;
}

}  // namespace

LineViewAccessible::LineViewAccessible(LineView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

void LineViewAccessible::InstallFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(&Make);
    return true;
  }();
  (void)installed;
}

void LineViewAccessible::CaretMoved(LineView* view) {
  if (!QAccessible::isActive()) return;
  QAccessibleInterface* self = QAccessible::queryAccessibleInterface(view);
  if (!self || !self->textInterface()) return;
  QAccessibleTextInterface* text = self->textInterface();
  int start = 0, end = 0;
  text->selection(0, &start, &end);
  QAccessibleTextSelectionEvent selection(view, start, end);
  QAccessible::updateAccessibility(&selection);
  QAccessibleTextCursorEvent cursor(view, text->cursorPosition());
  QAccessible::updateAccessibility(&cursor);
  QAccessibleValueChangeEvent value(view, self->text(QAccessible::Value));
  QAccessible::updateAccessibility(&value);
}

LineView* LineViewAccessible::View() const { return static_cast<LineView*>(widget()); }

QAccessible::State LineViewAccessible::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  s.multiLine = true;
  s.readOnly = View()->IsReadOnly();
  s.editable = !View()->IsReadOnly();
  s.selectableText = true;
  return s;
}

QString LineViewAccessible::text(QAccessible::Text t) const {
  if (t == QAccessible::Value) return CaretLine();
  if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return widget()->objectName();
  return QAccessibleWidget::text(t);
}

void* LineViewAccessible::interface_cast(QAccessible::InterfaceType t) {
  if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(t);
}

QString LineViewAccessible::CaretLine(std::vector<std::size_t>* byteOf) const {
  const LineView* view = View();
  const std::string_view line = view->Line(view->Caret().line);
  std::vector<std::size_t> offsets;
  const QString text = Decode(line, view->IsUtf8(), byteOf ? *byteOf : offsets);
  return text;
}

int LineViewAccessible::UnitOf(std::size_t column) const {
  std::vector<std::size_t> byteOf;
  CaretLine(&byteOf);
  return static_cast<int>(std::lower_bound(byteOf.begin(), byteOf.end(), column) - byteOf.begin());
}

std::size_t LineViewAccessible::ColumnOf(int unit) const {
  std::vector<std::size_t> byteOf;
  CaretLine(&byteOf);
  return byteOf[static_cast<std::size_t>(std::clamp(unit, 0, static_cast<int>(byteOf.size()) - 1))];
}

void LineViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  if (selectionIndex != 0 || selectionCount() == 0) return;
  const LineView* view = View();
  const LineView::Pos s = std::min(view->Anchor(), view->Caret()), e = std::max(view->Anchor(), view->Caret());
  const std::size_t line = view->Caret().line;
  *startOffset = s.line < line ? 0 : UnitOf(s.column);
  *endOffset = e.line > line ? characterCount() : UnitOf(e.column);
}

int LineViewAccessible::selectionCount() const { return View()->HasSelection() ? 1 : 0; }

void LineViewAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void LineViewAccessible::removeSelection(int selectionIndex) {
  if (selectionIndex == 0) View()->ClearSelection();
}

void LineViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex != 0) return;
  LineView* view = View();
  const std::size_t line = view->Caret().line;
  view->SetSelection({line, ColumnOf(startOffset)}, {line, ColumnOf(endOffset)});
}

int LineViewAccessible::cursorPosition() const { return UnitOf(View()->Caret().column); }

void LineViewAccessible::setCursorPosition(int position) {
  LineView* view = View();
  const LineView::Pos at{view->Caret().line, ColumnOf(position)};
  view->SetSelection(at, at);
}

QString LineViewAccessible::text(int startOffset, int endOffset) const {
  const QString line = CaretLine();
  const int from = std::clamp(startOffset, 0, static_cast<int>(line.size()));
  const int to = std::clamp(endOffset, from, static_cast<int>(line.size()));
  return line.mid(from, to - from);
}

int LineViewAccessible::characterCount() const { return static_cast<int>(CaretLine().size()); }

QRect LineViewAccessible::characterRect(int offset) const {
  const LineView* view = View();
  const QRect local = view->CharacterRect(view->Caret().line, ColumnOf(offset));
  if (local.isNull()) return {};
  return QRect(view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

int LineViewAccessible::offsetAtPoint(const QPoint& point) const {
  const LineView* view = View();
  const QPoint local = view->viewport()->mapFromGlobal(point);
  const LineView::Pos at = view->PosAtPoint(local);
  return at.line == view->Caret().line ? UnitOf(at.column) : -1;
}

void LineViewAccessible::scrollToSubstring(int startIndex, int endIndex) {
  (void)endIndex;
  setCursorPosition(startIndex);
}

QString LineViewAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = offset;
  return {};
}

}  // namespace tolvane::gui
