#pragma once
// What a pane shows, row by row: the text of each row, and what the core knows
// about it (the kind of listing line, the byte address it shows, the address
// it refers to, the word-list item it came from). The views draw the text; the
// highlighter, find, go to, the memory map and the panes' syncing ask the
// model what a row is instead of reading it from the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/outputs.h"
#include "session/session.h"
#include "text/text_lines.h"

namespace tolvane::gui {

struct RowInfo {
  LineKind kind = LineKind::kComment;  // the listing's kinds; other panes leave it
  std::int64_t address = -1;           // byte address the row shows, -1 for none
  std::int64_t target = -1;            // byte address a branch, call or jump refers to
  std::int64_t item = -1;              // word-list item the row came from
};

class LineModel {
 public:
  virtual ~LineModel() = default;
  virtual std::size_t Rows() const = 0;
  // A row's 8-bit text; it may hold line ends (CR LF), each starting a further
  // display line.
  virtual std::string_view Text(std::size_t row) const = 0;
  virtual RowInfo Info(std::size_t /*row*/) const { return {}; }
};

// Rows of text with nothing more to say about them.
template <class Lines>
class PlainLines : public LineModel {
 public:
  explicit PlainLines(const Lines* lines = nullptr) : lines_(lines) {}
  std::size_t Rows() const override { return lines_ ? lines_->size() : 0; }
  std::string_view Text(std::size_t row) const override { return (*lines_)[row]; }

 private:
  const Lines* lines_;
};
using StringLines = PlainLines<std::vector<std::string>>;

// Where a model's rows hold line ends, and how wide the widest display line is.
// Made away from the user-interface thread while a file loads.
struct PaneIndex {
  struct Split {
    std::uint32_t row;           // a row that holds line ends
    std::uint32_t firstDisplay;  // the display line of its first part
    std::uint32_t parts;         // the display lines it makes
  };
  std::vector<Split> splits;
  std::size_t displayLines = 0;
  int widestColumns = 0;

  // `threads` > 1: the rows in as many stretches at once (the model's Text
  // must allow reads from several threads).
  static PaneIndex Of(const LineModel& model, unsigned threads = 1);
  // The display width of a row as the index takes it; -1 for a row with
  // line ends.
  static int Width(std::string_view row);
  // After `rows` of the model were written again (`before`: their Width
  // then): the index as Of makes it of the model now, without going over
  // every row where it can.
  void Rewritten(const LineModel& model, const std::vector<std::uint32_t>& rows, const std::vector<int>& before);
};

// The display width of a text: TABs reach the next multiple of eight.
int DisplayColumns(std::string_view text);

// The display parts of a row: split at LF, a CR right before the LF dropped.
template <class F>
void ForEachPart(std::string_view row, F&& f) {
  std::size_t from = 0;
  while (true) {
    const std::size_t lf = row.find('\n', from);
    if (lf == std::string_view::npos) {
      f(row.substr(from));
      return;
    }
    std::size_t end = lf;
    if (end > from && row[end - 1] == '\r') --end;
    f(row.substr(from, end - from));
    from = lf + 1;
  }
}

}  // namespace tolvane::gui
