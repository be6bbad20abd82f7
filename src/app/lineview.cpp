#include "lineview.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gutter.h"
#include "lineview_accessible.h"
#include "text_codec.h"
#include "text_search.h"

namespace tolvane::gui {

namespace {

constexpr int kMargin = 4;  // pixels left of the first column
constexpr int kTabWidth = 8;

int NextColumn(int column, char c) { return c == '\t' ? (column / kTabWidth + 1) * kTabWidth : column + 1; }

// Letters, digits and '_'; in UTF-8 every byte of a character beyond ASCII
// (a name or comment in the reader's language).
bool IsWordChar(char c, bool utf8) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) != 0 || c == '_' || (utf8 && u >= 0x80);
}

}  // namespace

LineView::LineView(QWidget* parent) : QAbstractScrollArea(parent) {
  LineViewAccessible::InstallFactory();
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setMouseTracking(false);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  UpdateMetrics();
}

LineView::~LineView() = default;

void LineView::SetModel(const LineModel* model) { SetModel(model, model ? PaneIndex::Of(*model) : PaneIndex{}); }

void LineView::SetModel(const LineModel* model, PaneIndex index) {
  model_ = model;
  Reset(std::move(index));
}

void LineView::Reset(PaneIndex index) {
  index_ = std::move(index);
  std::vector<OwnLine>().swap(own_);
  owned_ = false;
  widest_ = index_.widestColumns;
  caret_ = anchor_ = {};
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  SetModified(false);
  UpdateScrollBars();
  viewport()->update();
  if (gutter_) gutter_->update();
}

void LineView::Rewritten(PaneIndex index) {
  if (owned_ || index.displayLines != index_.displayLines) {
    SetModel(model_, std::move(index));
    return;
  }
  index_ = std::move(index);
  widest_ = index_.widestColumns;
  // A line may have become shorter.
  const auto within = [this](Pos p) { return Pos{p.line, std::min(p.column, Line(p.line).size())}; };
  if (LineCount() > 0) {
    anchor_ = within(anchor_);
    caret_ = within(caret_);
  }
  UpdateScrollBars();
  viewport()->update();
  if (gutter_) gutter_->update();
}

void LineView::Clear() { SetModel(nullptr, {}); }

void LineView::SetPainter(Painter painter) {
  painter_ = std::move(painter);
  viewport()->update();
}

void LineView::SetGutter(GutterText text, int columns) {
  gutterText_ = std::move(text);
  gutterColumns_ = gutterText_ ? std::max(0, columns) : 0;
  if (gutterColumns_ > 0 && !gutter_) gutter_ = new Gutter(*this);
  UpdateGutter();
}

void LineView::UpdateGutter() {
  const int width = gutterColumns_ > 0 ? static_cast<int>(std::ceil(gutterColumns_ * charWidth_)) + 2 * kMargin : 0;
  setViewportMargins(width, 0, 0, 0);
  if (!gutter_) return;
  const QRect area = contentsRect();
  gutter_->setGeometry(area.left(), area.top(), width, viewport()->height());
  gutter_->setVisible(width > 0);
  gutter_->update();
}

std::size_t LineView::LineCount() const {
  if (owned_) return own_.size();
  return model_ ? index_.displayLines : 0;
}

std::size_t LineView::DisplayRow(std::size_t line) const {
  if (index_.splits.empty()) return line;
  const auto& s = index_.splits;
  auto it = std::upper_bound(s.begin(), s.end(), line,
                             [](std::size_t l, const PaneIndex::Split& x) { return l < x.firstDisplay; });
  if (it == s.begin()) return line;
  const PaneIndex::Split& split = *(it - 1);
  if (line < split.firstDisplay + split.parts) return split.row;
  return split.row + 1 + (line - split.firstDisplay - split.parts);
}

std::size_t LineView::FirstLineOf(std::size_t row) const {
  if (index_.splits.empty()) return row;
  const auto& s = index_.splits;
  auto it =
      std::upper_bound(s.begin(), s.end(), row, [](std::size_t r, const PaneIndex::Split& x) { return r < x.row; });
  if (it == s.begin()) return row;
  const PaneIndex::Split& split = *(it - 1);
  if (row == split.row) return split.firstDisplay;
  return split.firstDisplay + split.parts + (row - split.row - 1);
}

std::optional<std::size_t> LineView::RowOf(std::size_t line) const {
  if (line >= LineCount()) return std::nullopt;
  if (!owned_) return DisplayRow(line);
  const OwnLine& own = own_[line];
  if (own.typed || own.row < 0) return std::nullopt;
  return static_cast<std::size_t>(own.row);
}

std::optional<std::size_t> LineView::LineOfRow(std::size_t row) const {
  if (!owned_) {
    if (!model_ || row >= model_->Rows()) return std::nullopt;
    return FirstLineOf(row);
  }
  // The copy keeps its rows in order, lines typed in after the line before.
  const auto at = std::lower_bound(own_.begin(), own_.end(), row, [](const OwnLine& own, std::size_t r) {
    return own.row < static_cast<std::int64_t>(r);
  });
  if (at == own_.end() || at->typed || at->row != static_cast<std::int64_t>(row)) return std::nullopt;
  return static_cast<std::size_t>(at - own_.begin());
}

RowInfo LineView::InfoOf(std::size_t line) const {
  const auto row = RowOf(line);
  return row && model_ ? model_->Info(*row) : RowInfo{};
}

std::string_view LineView::Line(std::size_t line) const {
  if (line >= LineCount()) return {};
  if (owned_) return own_[line].text;
  const std::size_t row = DisplayRow(line);
  const std::string_view text = model_->Text(row);
  if (std::memchr(text.data(), '\n', text.size()) == nullptr) return text;
  const std::size_t part = line - FirstLineOf(row);
  std::size_t k = 0;
  std::string_view found;
  ForEachPart(text, [&](std::string_view p) {
    if (k++ == part) found = p;
  });
  return found;
}

std::vector<std::string> LineView::Lines() const {
  std::vector<std::string> out;
  const std::size_t n = LineCount();
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.emplace_back(Line(i));
  return out;
}

QString LineView::toPlainText() const {
  std::string text;
  const std::size_t n = LineCount();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) text += '\n';
    text += Line(i);
  }
  return Decode(text, utf8_);
}

void LineView::SetModified(bool modified) {
  if (modified_ == modified) return;
  modified_ = modified;
  emit ModificationChanged(modified);
}

void LineView::MakeOwnCopy() {
  if (owned_) return;
  // The caret is kept by display line, which the copy keeps too.
  const std::size_t n = LineCount();
  own_.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    own_.push_back({std::string(Line(i)), static_cast<std::int64_t>(DisplayRow(i)), false});
  owned_ = true;
  index_ = {};
}

void LineView::DeleteSelection() {
  if (!HasSelection()) return;
  const Pos s = std::min(caret_, anchor_);
  const Pos e = std::max(caret_, anchor_);
  // The line left is made of the first line's head and the last line's tail;
  // with no head it is the last line's text, and keeps that line's row.
  if (s.column == 0 && e.line > s.line) {
    own_[s.line].row = own_[e.line].row;
    own_[s.line].typed = own_[e.line].typed;
  }
  std::string& first = own_[s.line].text;
  const std::string tail = own_[e.line].text.substr(std::min(e.column, own_[e.line].text.size()));
  first.resize(std::min(s.column, first.size()));
  first += tail;
  own_.erase(own_.begin() + static_cast<std::ptrdiff_t>(s.line) + 1,
             own_.begin() + static_cast<std::ptrdiff_t>(e.line) + 1);
  caret_ = anchor_ = s;
}

void LineView::InsertText(const QString& text) {
  if (readOnly_) return;
  const std::size_t oldLine = caret_.line;
  MakeOwnCopy();
  if (own_.empty()) own_.push_back({std::string(), -1, true});
  DeleteSelection();
  QString normal = text;
  normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const std::string bytes = Encode(normal, utf8_);
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (true) {
    const std::size_t lf = bytes.find('\n', from);
    parts.push_back(bytes.substr(from, lf == std::string::npos ? std::string::npos : lf - from));
    if (lf == std::string::npos) break;
    from = lf + 1;
  }
  std::string& line = own_[caret_.line].text;
  const std::size_t column = std::min(caret_.column, line.size());
  const std::string tail = line.substr(column);
  line.resize(column);
  line += parts[0];
  widest_ = std::max(widest_, DisplayColumns(line + tail));
  if (parts.size() == 1) {
    line += tail;
    caret_.column = column + parts[0].size();
  } else {
    // The line broken keeps its row, and the new lines are typed in after it;
    // broken at its start, its text moves down with the row, and the lines
    // are typed in before it (carrying the row of the line above, to keep the
    // rows in order).
    OwnLine& broken = own_[caret_.line];
    const OwnLine kept{std::string(), broken.row, broken.typed};
    const std::int64_t above = caret_.line > 0 ? own_[caret_.line - 1].row : -1;
    const bool before = column == 0;
    if (before) {
      broken.row = above;
      broken.typed = true;
    }
    std::vector<OwnLine> more;
    for (std::size_t i = 1; i < parts.size(); ++i) more.push_back({parts[i], before ? above : kept.row, true});
    if (before) {
      more.back().row = kept.row;
      more.back().typed = kept.typed;
    }
    const std::size_t last = more.back().text.size();
    more.back().text += tail;
    for (const auto& m : more) widest_ = std::max(widest_, DisplayColumns(m.text));
    own_.insert(own_.begin() + static_cast<std::ptrdiff_t>(caret_.line) + 1, more.begin(), more.end());
    caret_.line += more.size();
    caret_.column = last;
  }
  anchor_ = caret_;
  SetModified(true);
  UpdateScrollBars();
  EnsureVisible(caret_, false);
  viewport()->update();
  if (gutter_) gutter_->update();
  CaretMoved(oldLine);
}

QString LineView::SelectedText() const {
  if (!HasSelection()) return {};
  const Pos s = std::min(caret_, anchor_);
  const Pos e = std::max(caret_, anchor_);
  std::string out;
  for (std::size_t l = s.line; l <= e.line && l < LineCount(); ++l) {
    const std::string_view text = Line(l);
    const std::size_t from = l == s.line ? std::min(s.column, text.size()) : 0;
    const std::size_t to = l == e.line ? std::min(e.column, text.size()) : text.size();
    out.append(text.substr(from, to - from));
    if (l != e.line) out += '\n';
  }
  return Decode(out, utf8_);
}

void LineView::SetSelection(Pos anchor, Pos caret) {
  const std::size_t oldLine = caret_.line;
  anchor_ = anchor;
  caret_ = caret;
  EnsureVisible(caret_, true);
  viewport()->update();
  CaretMoved(oldLine);
}

void LineView::GoToLine(std::size_t line) {
  const std::size_t n = LineCount();
  if (n == 0) return;
  line = std::min(line, n - 1);
  const std::size_t oldLine = caret_.line;
  caret_ = anchor_ = {line, 0};
  EnsureVisible(caret_, true);
  viewport()->update();
  CaretMoved(oldLine);
}

void LineView::SelectLines(std::size_t first, std::size_t last) {
  const std::size_t n = LineCount();
  if (n == 0) return;
  first = std::min(first, n - 1);
  last = std::min(std::max(first, last), n - 1);
  anchor_ = {first, 0};
  caret_ = {last, Line(last).size()};
  // Bring the lines into view, the first one at least.
  const std::size_t top = TopLine();
  const std::size_t visible = VisibleLines();
  if (first < top || last >= top + visible) EnsureVisible(anchor_, true);
  viewport()->update();
}

void LineView::ClearSelection() {
  anchor_ = caret_;
  viewport()->update();
}

void LineView::SelectAll() {
  const std::size_t n = LineCount();
  if (n == 0) return;
  anchor_ = {0, 0};
  caret_ = {n - 1, Line(n - 1).size()};
  viewport()->update();
}

void LineView::Copy() const {
  if (HasSelection()) QApplication::clipboard()->setText(SelectedText());
}

void LineView::Cut() {
  if (readOnly_ || !HasSelection()) return;
  Copy();
  InsertText(QString());
}

void LineView::Paste() {
  if (readOnly_) return;
  const QString text = QApplication::clipboard()->text();
  if (!text.isEmpty()) InsertText(text);
}

std::size_t LineView::TopLine() const { return static_cast<std::size_t>(verticalScrollBar()->value()); }

std::size_t LineView::VisibleLines() const {
  return static_cast<std::size_t>(std::max(1, viewport()->height() / lineHeight_));
}

std::size_t LineView::LineAt(const QPoint& viewportPos) const { return PosAt(viewportPos).line; }

QRect LineView::CharacterRect(std::size_t line, std::size_t column) const {
  if (line < TopLine() || line >= TopLine() + VisibleLines() || line >= LineCount()) return {};
  const std::string_view text = Line(line);
  const int from = ColumnOf(text, column);
  const int to = column < text.size() ? NextColumn(from, text[column]) : from + 1;
  const qreal x0 = kMargin - horizontalScrollBar()->value();
  return QRectF(x0 + from * charWidth_, static_cast<qreal>((line - TopLine()) * static_cast<std::size_t>(lineHeight_)),
                (to - from) * charWidth_, lineHeight_)
      .toAlignedRect();
}

QPoint LineView::PointOfLine(std::size_t line) const {
  const std::size_t row = line >= TopLine() ? line - TopLine() : 0;
  return {kMargin + static_cast<int>(10 * charWidth_) - horizontalScrollBar()->value(),
          static_cast<int>(row) * lineHeight_ + lineHeight_ / 2};
}

bool LineView::Find(const TextPattern& pattern, bool backward, bool* wrapped) {
  if (wrapped) *wrapped = false;
  const std::size_t n = LineCount();
  if (!pattern.IsValid() || n == 0) return false;
  const Pos start = backward ? std::min(caret_, anchor_) : std::max(caret_, anchor_);
  for (std::size_t k = 0; k <= n; ++k) {
    std::size_t line;
    if (backward) {
      if (k > start.line && wrapped) *wrapped = true;
      line = (start.line + n - (k % n)) % n;
    } else {
      if (start.line + k >= n && wrapped) *wrapped = true;
      line = (start.line + k) % n;
    }
    const std::string_view hay = Line(line);
    const auto found = backward ? pattern.Last(hay, k == 0 ? start.column : hay.size())
                                : pattern.First(hay, k == 0 ? start.column : 0);
    if (found) {
      SetSelection({line, found->start}, {line, found->start + found->length});
      return true;
    }
  }
  if (wrapped) *wrapped = false;
  return false;
}

void LineView::SetZoom(int steps) {
  if (basePoints_ == 0) basePoints_ = std::max(1, font().pointSize());
  zoom_ = std::clamp(steps, 4 - basePoints_, 40);
  QFont f = font();
  f.setPointSize(basePoints_ + zoom_);
  setFont(f);  // the font change updates the metrics
}

void LineView::UpdateMetrics() {
  const QFontMetricsF fm(font());
  charWidth_ = std::max<qreal>(1, fm.horizontalAdvance(QLatin1Char('0')));
  lineHeight_ = std::max(1, static_cast<int>(std::ceil(fm.height())));
  ascent_ = static_cast<int>(std::ceil(fm.ascent()));
  UpdateGutter();
  UpdateScrollBars();
  viewport()->update();
}

void LineView::UpdateScrollBars() {
  const std::size_t n = LineCount();
  const std::size_t visible = VisibleLines();
  const int maxTop = n > visible ? static_cast<int>(std::min<std::size_t>(n - visible, INT32_MAX)) : 0;
  verticalScrollBar()->setRange(0, maxTop);
  verticalScrollBar()->setPageStep(static_cast<int>(visible));
  verticalScrollBar()->setSingleStep(1);
  const int contentWidth = static_cast<int>(std::ceil((widest_ + 1) * charWidth_)) + 2 * kMargin;
  horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(static_cast<int>(std::ceil(charWidth_)));
}

int LineView::ColumnOf(std::string_view text, std::size_t bytes) const {
  int column = 0;
  std::size_t i = 0;
  for (; i < bytes && i < text.size(); i += CharBytes(text, i, utf8_)) column = NextColumn(column, text[i]);
  // Past the end: a column a byte.
  return column + static_cast<int>(bytes > i ? bytes - i : 0);
}

LineView::Pos LineView::PosAt(const QPoint& p) const {
  const std::size_t n = LineCount();
  if (n == 0) return {};
  const int row = std::max(0, p.y()) / lineHeight_;
  const std::size_t line = std::min(n - 1, TopLine() + static_cast<std::size_t>(row));
  const std::string_view text = Line(line);
  const qreal x = p.x() + horizontalScrollBar()->value() - kMargin;
  int column = 0;
  for (std::size_t i = 0; i < text.size(); i += CharBytes(text, i, utf8_)) {
    const int next = NextColumn(column, text[i]);
    // Past the middle of the character: the caret goes after it.
    if (x < (column + next) * charWidth_ / 2) return {line, i};
    column = next;
  }
  return {line, text.size()};
}

void LineView::EnsureVisible(Pos pos, bool centre) {
  const std::size_t top = TopLine();
  const std::size_t visible = VisibleLines();
  if (pos.line < top || pos.line >= top + visible) {
    const std::size_t wanted = centre ? (pos.line > visible / 2 ? pos.line - visible / 2 : 0)
                                      : (pos.line < top ? pos.line : pos.line - visible + 1);
    verticalScrollBar()->setValue(static_cast<int>(std::min<std::size_t>(wanted, INT32_MAX)));
  }
  const int x = static_cast<int>(ColumnOf(Line(pos.line), pos.column) * charWidth_);
  const int left = horizontalScrollBar()->value();
  const int width = viewport()->width() - 2 * kMargin - static_cast<int>(charWidth_);
  if (x < left)
    horizontalScrollBar()->setValue(std::max(0, x - width / 4));
  else if (x > left + width)
    horizontalScrollBar()->setValue(x - width + width / 4);
}

void LineView::CaretMoved(std::size_t oldLine) {
  LineViewAccessible::CaretMoved(this);
  if (caret_.line != oldLine) emit CaretLineChanged(caret_.line);
}

void LineView::MoveCaret(Pos to, bool extend) {
  const std::size_t oldLine = caret_.line;
  caret_ = to;
  if (!extend) anchor_ = to;
  EnsureVisible(caret_, false);
  viewport()->update();
  CaretMoved(oldLine);
}

LineView::Laid LineView::LayOut(std::string_view chars) const {
  // Expand the TABs and note each byte's column and each column's place in
  // the text drawn.
  Laid laid;
  laid.columnOf.resize(chars.size() + 1);
  int column = 0;
  for (std::size_t i = 0; i < chars.size();) {
    const std::size_t bytes = CharBytes(chars, i, utf8_);
    for (std::size_t k = 0; k < bytes; ++k) laid.columnOf[i + k] = column;
    const int next = NextColumn(column, chars[i]);
    for (int c = column; c < next; ++c) laid.textAt.push_back(static_cast<int>(laid.shown.size()));
    if (chars[i] == '\t') {
      laid.shown.append(QString(next - column, QLatin1Char(' ')));
    } else {
      const char32_t code = CharAt(chars, i, utf8_);
      laid.shown.append(QString::fromUcs4(&code, 1));
    }
    column = next;
    i += bytes;
  }
  laid.columnOf[chars.size()] = column;
  laid.textAt.push_back(static_cast<int>(laid.shown.size()));
  laid.columns = column;
  return laid;
}

void LineView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setFont(font());
  const QPalette& pal = palette();
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
  p.fillRect(viewport()->rect(), pal.color(group, QPalette::Base));
  const QColor text = pal.color(group, QPalette::Text);
  const QColor selBack = pal.color(group, QPalette::Highlight);
  const QColor selText = pal.color(group, QPalette::HighlightedText);

  const std::size_t n = LineCount();
  const std::size_t top = TopLine();
  const std::size_t rows = static_cast<std::size_t>(viewport()->height() / lineHeight_ + 2);
  const qreal x0 = kMargin - horizontalScrollBar()->value();
  const Pos s = std::min(caret_, anchor_);
  const Pos e = std::max(caret_, anchor_);
  const bool selection = HasSelection();

  std::vector<int> colourOf;  // per display column: index into colours
  std::vector<QColor> colours;
  for (std::size_t r = 0; r < rows && top + r < n; ++r) {
    const std::size_t line = top + r;
    const std::string_view chars = Line(line);
    const int y = static_cast<int>(r) * lineHeight_;
    if (showCurrentLine_ && line == caret_.line) {
      QColor current = selBack;
      current.setAlpha(40);
      p.fillRect(QRect(0, y, viewport()->width(), lineHeight_), current);
    }

    const Laid laid = LayOut(chars);
    const std::vector<int>& columnOf = laid.columnOf;
    const int column = laid.columns;
    colours.assign(1, text);
    colourOf.assign(static_cast<std::size_t>(column), 0);
    if (painter_) {
      for (const Span& span : painter_(line, chars, pal)) {
        if (span.start < 0 || span.length <= 0) continue;
        const std::size_t from = std::min(static_cast<std::size_t>(span.start), chars.size());
        const std::size_t to = std::min(from + static_cast<std::size_t>(span.length), chars.size());
        colours.push_back(isEnabled() ? span.colour : text);
        for (int c = columnOf[from]; c < columnOf[to]; ++c)
          colourOf[static_cast<std::size_t>(c)] = static_cast<int>(colours.size() - 1);
      }
    }
    if (selection && line >= s.line && line <= e.line) {
      const int c0 = line == s.line ? columnOf[std::min(s.column, chars.size())] : 0;
      const int c1 = line == e.line ? columnOf[std::min(e.column, chars.size())] : column + 1;
      p.fillRect(QRectF(x0 + c0 * charWidth_, y, (c1 - c0) * charWidth_, lineHeight_), selBack);
      colours.push_back(selText);
      for (int c = c0; c < std::min(c1, column); ++c)
        colourOf[static_cast<std::size_t>(c)] = static_cast<int>(colours.size() - 1);
    }
    // Runs of one colour, drawn at their column.
    int runStart = 0;
    for (int c = 1; c <= column; ++c) {
      if (c < column && colourOf[static_cast<std::size_t>(c)] == colourOf[static_cast<std::size_t>(runStart)]) continue;
      p.setPen(colours[static_cast<std::size_t>(colourOf[static_cast<std::size_t>(runStart)])]);
      const int from = laid.textAt[static_cast<std::size_t>(runStart)], to = laid.textAt[static_cast<std::size_t>(c)];
      p.drawText(QPointF(x0 + runStart * charWidth_, y + ascent_), laid.shown.mid(from, to - from));
      runStart = c;
    }
  }
  // The caret.
  if (hasFocus() && caret_.line >= top && caret_.line < top + rows) {
    const int y = static_cast<int>(caret_.line - top) * lineHeight_;
    const qreal x = x0 + ColumnOf(Line(caret_.line), caret_.column) * charWidth_;
    p.fillRect(QRectF(x, y, readOnly_ ? 1 : 2, lineHeight_), text);
  }
}

void LineView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
  UpdateGutter();
}

void LineView::scrollContentsBy(int, int) {
  viewport()->update();
  if (gutter_) gutter_->update();
}

bool LineView::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // The pane's own keys win over the window's shortcuts of the same keys.
    auto* key = static_cast<QKeyEvent*>(event);
    const bool own = key == QKeySequence::Copy || key == QKeySequence::SelectAll ||
                     (!readOnly_ && (key == QKeySequence::Cut || key == QKeySequence::Paste));
    const bool typing = !readOnly_ && !key->text().isEmpty() && key->text().at(0).isPrint() &&
                        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (own || typing) {
      event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

bool LineView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    QString text;
    if (tooltip_ && LineCount() > 0) {
      const Pos at = PosAt(help->pos());
      text = tooltip_(at.line, at.column);
    }
    if (text.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), text, viewport());
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void LineView::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) return Copy();
  if (event == QKeySequence::SelectAll) return SelectAll();
  if (event == QKeySequence::Cut) return Cut();
  if (event == QKeySequence::Paste) return Paste();

  const std::size_t n = LineCount();
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  Pos to = caret_;
  const std::size_t length = Line(to.line).size();
  to.column = std::min(to.column, length);
  switch (event->key()) {
    case Qt::Key_Left:
      if (to.column > 0)
        to.column = PreviousChar(Line(to.line), to.column, utf8_);
      else if (to.line > 0)
        to = {to.line - 1, Line(to.line - 1).size()};
      return MoveCaret(to, extend);
    case Qt::Key_Right:
      if (to.column < length)
        to.column += CharBytes(Line(to.line), to.column, utf8_);
      else if (to.line + 1 < n)
        to = {to.line + 1, 0};
      return MoveCaret(to, extend);
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      if (n == 0) return;
      const std::size_t step = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ? 1 : VisibleLines();
      const bool up = event->key() == Qt::Key_Up || event->key() == Qt::Key_PageUp;
      to.line = up ? (to.line > step ? to.line - step : 0) : std::min(n - 1, to.line + step);
      to.column = std::min(caret_.column, Line(to.line).size());
      return MoveCaret(to, extend);
    }
    case Qt::Key_Home: to = ctrl ? Pos{0, 0} : Pos{to.line, 0}; return MoveCaret(to, extend);
    case Qt::Key_End:
      if (ctrl && n > 0) to.line = n - 1;
      to.column = Line(to.line).size();
      return MoveCaret(to, extend);
    default: break;
  }
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (ctrl || !extend)) {
    // Enter follows what a line refers to and does nothing elsewhere; only
    // Shift+Enter breaks a line.
    if (n > 0 && (ctrl || (activatable_ && activatable_(caret_.line)))) emit LineActivated(caret_.line);
    return;
  }
  if (readOnly_) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  EditKey(event, to);
}

void LineView::EditKey(QKeyEvent* event, Pos to) {
  const std::size_t n = LineCount();
  const std::size_t length = Line(to.line).size();
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return InsertText(QStringLiteral("\n"));
    case Qt::Key_Tab: return InsertText(QStringLiteral("\t"));
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
      if (n == 0) return;
      MakeOwnCopy();
      if (!HasSelection()) {
        // Select the character before (after) the caret, or the line end.
        if (event->key() == Qt::Key_Backspace) {
          if (to.column > 0)
            anchor_ = {to.line, PreviousChar(own_[to.line].text, to.column, utf8_)};
          else if (to.line > 0)
            anchor_ = {to.line - 1, own_[to.line - 1].text.size()};
          else
            return;
        } else {
          if (to.column < length)
            anchor_ = {to.line, to.column + CharBytes(own_[to.line].text, to.column, utf8_)};
          else if (to.line + 1 < n)
            anchor_ = {to.line + 1, 0};
          else
            return;
        }
        caret_ = to;
      }
      return InsertText(QString());
    }
    default: break;
  }
  const QString typed = event->text();
  if (!typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    return InsertText(typed);
  QAbstractScrollArea::keyPressEvent(event);
}

void LineView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  const Pos at = PosAt(event->position().toPoint());
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  const std::size_t oldLine = caret_.line;
  MoveCaret(at, extend);
  // A click on the caret's own line moves nothing but is a move all the same:
  // the other panes come back to it.
  if (caret_.line == oldLine && LineCount() > 0) emit CaretLineChanged(caret_.line);
  if (event->modifiers() & Qt::ControlModifier) {
    emit LineActivated(at.line);
    return;
  }
  dragging_ = true;
}

void LineView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  MoveCaret(PosAt(event->position().toPoint()), true);
}

void LineView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const Pos at = PosAt(event->position().toPoint());
  const std::string_view text = Line(at.line);
  std::size_t from = std::min(at.column, text.size());
  std::size_t to = from;
  while (from > 0 && IsWordChar(text[from - 1], utf8_)) --from;
  while (to < text.size() && IsWordChar(text[to], utf8_)) ++to;
  anchor_ = {at.line, from};
  caret_ = {at.line, to};
  viewport()->update();
}

void LineView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void LineView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  dragging_ = false;
  viewport()->update();
}

void LineView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateMetrics();
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) viewport()->update();
}

}  // namespace tolvane::gui
