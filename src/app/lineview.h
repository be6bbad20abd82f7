#pragma once
// A text pane that draws only the lines in view, so that a listing of a million
// lines opens at once and costs little more than the lines themselves. It
// shows the rows of a LineModel as 8-bit lines (bytes as Latin-1, or as UTF-8
// in a pane told so; TABs at every eighth column); a row holding a line end
// (CR LF or LF) is shown as further lines. Columns of the caret, the
// selection and a match are byte offsets into a line's text. The rows are read in place until the first edit; an
// editable pane then keeps its own copy, in which every line still knows the row it came from, so that what the model
// says about a row stays at hand.
#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line_model.h"

namespace tolvane::gui {

class Gutter;
class TextPattern;

// A stretch of a line drawn in one colour: characters [start, start + length).
struct Span {
  int start = 0;
  int length = 0;
  QColor colour;
};

class LineView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // Colours a line for drawing; `line` is the display line's number.
  using Painter = std::function<std::vector<Span>(std::size_t line, std::string_view text, const QPalette& palette)>;
  // The text beside a display line in the gutter; empty for none.
  using GutterText = std::function<QString(std::size_t line)>;

  explicit LineView(QWidget* parent = nullptr);
  ~LineView() override;

  // Shows the rows of `model` (not copied: it stays alive and unchanged until
  // the next SetModel or Clear). `index` is PaneIndex::Of(*model), made
  // beforehand.
  void SetModel(const LineModel* model, PaneIndex index);
  void SetModel(const LineModel* model);
  // The model's rows were written again, with no row added or taken away:
  // the view takes their index and shows them, keeping its caret, selection
  // and scrolling.
  void Rewritten(PaneIndex index);
  void Clear();
  const LineModel* Model() const { return model_; }

  // The rows are UTF-8 (the annotated source); else Latin-1.
  void SetUtf8(bool utf8) {
    utf8_ = utf8;
    viewport()->update();
  }
  bool IsUtf8() const { return utf8_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool IsReadOnly() const { return readOnly_; }
  void SetPainter(Painter painter);
  // Lines that Enter (and Ctrl+Enter, Ctrl+click) activate; Enter does nothing
  // on the others, and Shift+Enter breaks a line.
  void SetActivatable(std::function<bool(std::size_t line)> activatable) { activatable_ = std::move(activatable); }
  // The tooltip of the place under the mouse (a line, a column in characters);
  // empty for none.
  void SetToolTipper(std::function<QString(std::size_t line, std::size_t column)> tooltip) {
    tooltip_ = std::move(tooltip);
  }
  // Marks the caret's line with a faint background, focused or not, so that
  // the place Go to or Back moved to shows.
  void SetCurrentLineShown(bool shown) { showCurrentLine_ = shown; }
  // A column left of the text, `columns` characters wide, with the text of
  // each line; 0 columns hides it.
  void SetGutter(GutterText text, int columns);
  int GutterColumns() const { return gutterColumns_; }
  QString GutterTextOf(std::size_t line) const { return gutterText_ ? gutterText_(line) : QString(); }

  // --- the text ---
  std::size_t LineCount() const;
  std::string_view Line(std::size_t line) const;
  // The model's row a display line shows; none for a line typed in.
  std::optional<std::size_t> RowOf(std::size_t line) const;
  // The first display line of a row; none when an edit took the row away.
  std::optional<std::size_t> LineOfRow(std::size_t row) const;
  // What the model says about the row of a display line (nothing for a line
  // typed in).
  RowInfo InfoOf(std::size_t line) const;
  // All lines, as Save writes them.
  std::vector<std::string> Lines() const;
  // The text as characters, lines parted by '\n'.
  QString toPlainText() const;
  int WidestColumns() const { return widest_; }

  // --- editing ---
  bool IsModified() const { return modified_; }
  // The pane holds its own, edited copy of the lines.
  bool IsEdited() const { return owned_; }
  void SetModified(bool modified);
  // Replaces the selection by `text` (in a Latin-1 pane characters outside
  // it become '?'; '\n' parts lines), as typing or pasting does.
  void InsertText(const QString& text);

  // --- caret and selection (line, column: a byte offset into the line) ---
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
  // moving the keyboard focus or telling anyone.
  void SelectLines(std::size_t first, std::size_t last);
  // Selects nothing; the caret stays.
  void ClearSelection();
  void SelectAll();
  void Copy() const;
  void Cut();
  void Paste();
  // The first line in view.
  std::size_t TopLine() const;
  int LineHeight() const { return lineHeight_; }
  // The line at a point of the viewport, and the place.
  std::size_t LineAt(const QPoint& viewportPos) const;
  Pos PosAtPoint(const QPoint& viewportPos) const { return PosAt(viewportPos); }
  // Where the character at a byte column of a line in view is drawn, in the
  // viewport's coordinates; null for a line out of view.
  QRect CharacterRect(std::size_t line, std::size_t column) const;
  // A point of the viewport on a line in view (its tenth column).
  QPoint PointOfLine(std::size_t line) const;

  // Looks for the pattern from the caret (forwards: from the selection's end;
  // backwards: before its start), wrapping round once. Selects the match and
  // returns true; false when there is none. `wrapped` tells whether the search
  // went past the end (or start).
  bool Find(const TextPattern& pattern, bool backward, bool* wrapped = nullptr);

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
  // A line of the edited copy: its text and the row it came from. A line typed
  // in carries the row of the line before it (or none, -1, before the first),
  // so that rows stay in order along the copy.
  struct OwnLine {
    std::string text;
    std::int64_t row;
    bool typed;
  };

  // A line as drawn: its text with the TABs expanded, the display column of
  // each byte (and of the end), the place in the text of each column.
  struct Laid {
    QString shown;
    std::vector<int> columnOf, textAt;
    int columns = 0;
  };
  Laid LayOut(std::string_view chars) const;
  // The keys that edit, at the caret `to` (within its line).
  void EditKey(QKeyEvent* event, Pos to);
  void UpdateMetrics();
  void UpdateScrollBars();
  void UpdateGutter();
  void EnsureVisible(Pos pos, bool centre);
  Pos PosAt(const QPoint& viewportPos) const;
  int ColumnOf(std::string_view text, std::size_t bytes) const;  // display column
  void MoveCaret(Pos to, bool extend);
  void MakeOwnCopy();
  void DeleteSelection();
  void CaretMoved(std::size_t oldLine);
  std::size_t VisibleLines() const;
  std::size_t DisplayRow(std::size_t line) const;  // the row, before any edit
  std::size_t FirstLineOf(std::size_t row) const;  // the same, the other way
  void Reset(PaneIndex index);

  const LineModel* model_ = nullptr;
  PaneIndex index_;
  std::vector<OwnLine> own_;  // the lines once edited
  bool owned_ = false;
  int widest_ = 0;

  Painter painter_;
  std::function<bool(std::size_t)> activatable_;
  std::function<QString(std::size_t, std::size_t)> tooltip_;
  GutterText gutterText_;
  int gutterColumns_ = 0;
  Gutter* gutter_ = nullptr;
  bool readOnly_ = false;
  bool utf8_ = false;
  bool showCurrentLine_ = false;
  bool modified_ = false;
  Pos caret_, anchor_;
  int zoom_ = 0;
  int basePoints_ = 0;
  qreal charWidth_ = 8;
  int lineHeight_ = 16;
  int ascent_ = 12;
  bool dragging_ = false;

  friend class Gutter;
};

}  // namespace tolvane::gui
