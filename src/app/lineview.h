#pragma once
// A text pane that draws only the lines in view, so that a listing of a million
// lines opens at once and costs little more than the lines themselves. It shows
// a list of 8-bit lines (bytes as Latin-1, TABs at every eighth column); an item
// holding a line end (CR LF or LF) is shown as further lines. The lines are
// read in place until the first edit; an editable pane then keeps its own copy.
#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/text_lines.h"

namespace tolvane::gui {

// A stretch of a line drawn in one colour: characters [start, start + length).
struct Span {
  int start = 0;
  int length = 0;
  QColor colour;
};

// What a pane knows about its lines beyond the lines themselves: where items
// hold line ends and how wide the widest line is. Made away from the
// user-interface thread while a file loads.
struct PaneIndex {
  struct Split {
    std::uint32_t item;          // an item that holds line ends
    std::uint32_t firstDisplay;  // the display line of its first part
    std::uint32_t parts;         // the display lines it makes
  };
  std::vector<Split> splits;
  std::size_t displayLines = 0;
  int widestColumns = 0;

  static PaneIndex Of(const std::vector<std::string>& items);
  static PaneIndex Of(const TextLines& items);
};

class LineView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // Colours a line for drawing; `line` is the display line's number.
  using Painter = std::function<std::vector<Span>(std::size_t line, std::string_view text,
                                                  const QPalette& palette)>;

  explicit LineView(QWidget* parent = nullptr);

  // Shows `items` (not copied: they stay alive and unchanged until the next
  // SetItems or Clear). `index` is PaneIndex::Of(*items), made beforehand.
  void SetItems(const std::vector<std::string>* items, PaneIndex index);
  void SetItems(const std::vector<std::string>* items);
  void SetItems(const TextLines* items, PaneIndex index);
  void SetItems(const TextLines* items);
  void Clear();

  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool IsReadOnly() const { return readOnly_; }
  void SetPainter(Painter painter);
  // Lines that Enter (and Ctrl+Enter, Ctrl+click) activate in place of
  // breaking them; Shift+Enter still breaks a line.
  void SetActivatable(std::function<bool(std::size_t line)> activatable) { activatable_ = std::move(activatable); }
  // The tooltip of a line under the mouse; empty for none.
  void SetToolTipper(std::function<QString(std::size_t line)> tooltip) { tooltip_ = std::move(tooltip); }

  // --- the text ---
  std::size_t LineCount() const;
  std::string_view Line(std::size_t line) const;
  // The item a display line shows (the line itself once the pane was edited).
  std::size_t ItemOf(std::size_t line) const;
  // The first display line of an item.
  std::size_t LineOfItem(std::size_t item) const;
  // All lines, as Save writes them.
  std::vector<std::string> Lines() const;
  // The text as Latin-1, lines parted by '\n'.
  QString toPlainText() const;
  int WidestColumns() const { return widest_; }

  // --- editing ---
  bool IsModified() const { return modified_; }
  // The pane holds its own, edited copy of the lines (ItemOf is then the line).
  bool IsEdited() const { return owned_; }
  void SetModified(bool modified);
  // Replaces the selection by `text` (characters outside Latin-1 become '?',
  // '\n' parts lines), as typing or pasting does.
  void InsertText(const QString& text);

  // --- caret and selection (line, column in characters) ---
  struct Pos {
    std::size_t line = 0;
    std::size_t column = 0;
    bool operator==(const Pos&) const = default;
    auto operator<=>(const Pos&) const = default;
  };
  Pos Caret() const { return caret_; }
  Pos Anchor() const { return anchor_; }
  bool HasSelection() const { return caret_ != anchor_; }
  QString SelectedText() const;
  void SetSelection(Pos anchor, Pos caret);
  // Puts the caret at the start of `line` with nothing selected and brings
  // the line into view; emits CaretLineChanged.
  void GoToLine(std::size_t line);
  // Selects whole lines [first, last] and brings them into view without
  // moving the keyboard focus.
  void SelectLines(std::size_t first, std::size_t last);
  void SelectAll();
  void Copy() const;
  void Cut();
  void Paste();
  // The first line in view.
  std::size_t TopLine() const;
  // The line at a point of the viewport.
  std::size_t LineAt(const QPoint& viewportPos) const;
  // A point of the viewport on a line in view (its tenth column).
  QPoint PointOfLine(std::size_t line) const;

  // Looks for `text` from the caret (forwards: from the selection's end;
  // backwards: before its start), wrapping round once. Selects the match and
  // returns true; false when there is none. `wrapped` tells whether the search
  // went past the end (or start).
  bool Find(const QString& text, bool backward, bool caseSensitive, bool* wrapped = nullptr);

  // Font size steps (zoom): 0 is the pane's own size.
  void SetZoom(int steps);
  int Zoom() const { return zoom_; }

 signals:
  void CaretLineChanged(std::size_t line);
  void ModificationChanged(bool modified);
  // Ctrl+click on a line, Ctrl+Enter, or Enter on an activatable line.
  void LineActivated(std::size_t line);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void UpdateMetrics();
  void UpdateScrollBars();
  void EnsureVisible(Pos pos, bool centre);
  Pos PosAt(const QPoint& viewportPos) const;
  int ColumnOf(std::string_view text, std::size_t chars) const;  // display column
  void MoveCaret(Pos to, bool extend);
  void MakeOwnCopy();
  void DeleteSelection();
  void CaretMoved(std::size_t oldLine);
  std::size_t VisibleLines() const;

  // The item shown as line(s); items_ or textItems_ is set, or neither.
  std::string_view Item(std::size_t i) const { return items_ ? std::string_view((*items_)[i]) : (*textItems_)[i]; }
  bool HasItems() const { return items_ || textItems_; }
  void Reset(PaneIndex index);

  const std::vector<std::string>* items_ = nullptr;
  const TextLines* textItems_ = nullptr;
  PaneIndex index_;
  std::vector<std::string> own_;  // the lines once edited
  bool owned_ = false;
  int widest_ = 0;

  Painter painter_;
  std::function<bool(std::size_t)> activatable_;
  std::function<QString(std::size_t)> tooltip_;
  bool readOnly_ = false;
  bool modified_ = false;
  Pos caret_, anchor_;
  int zoom_ = 0;
  int basePoints_ = 0;
  qreal charWidth_ = 8;
  int lineHeight_ = 16;
  int ascent_ = 12;
  bool dragging_ = false;
};

}  // namespace tolvane::gui
