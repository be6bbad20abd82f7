#include "pane_sync.h"

#include "document.h"
#include "lineview.h"

namespace tolvane::gui {

namespace {

// How far a line without an address looks ahead for the code it stands before
// (a warning block or a section's heading).
constexpr std::size_t kLookAhead = 64;

// Runs f with `busy` set, unless it is set already.
template <class F>
void Once(bool& busy, F&& f) {
  if (busy) return;
  busy = true;
  f();
  busy = false;
}

}  // namespace

PaneSync::PaneSync(const Document& document, LineView& hex, LineView& words, LineView& code, const CodeModel& model,
                   QObject* parent)
    : QObject(parent), document_(document), hex_(hex), words_(words), code_(&code), model_(&model) {
  connect(code_, &LineView::CaretLineChanged, this, &PaneSync::FromCode);
  connect(&words_, &LineView::CaretLineChanged, this, &PaneSync::FromWords);
  connect(&hex_, &LineView::CaretLineChanged, this, &PaneSync::FromHex);
}

void PaneSync::SetCode(LineView& code, const CodeModel& model) {
  if (code_ != &code) {
    disconnect(code_, &LineView::CaretLineChanged, this, &PaneSync::FromCode);
    connect(&code, &LineView::CaretLineChanged, this, &PaneSync::FromCode);
  }
  code_ = &code;
  model_ = &model;
}

Location PaneSync::LocationOf(std::size_t codeLine) const {
  const std::size_t count = code_->LineCount();
  for (std::size_t line = codeLine; line < count && line <= codeLine + kLookAhead; ++line) {
    const std::int64_t address = code_->InfoOf(line).address;
    if (address < 0) continue;
    if (line != codeLine) return {address, 0};
    // Which of the lines that show the address.
    std::uint32_t before = 0;
    while (before < line && code_->InfoOf(line - before - 1).address == address) ++before;
    return {address, before};
  }
  return {};
}

std::optional<std::size_t> PaneSync::LineOf(Location location) const {
  if (location.address < 0) return code_->LineCount() > 0 ? std::optional<std::size_t>(0) : std::nullopt;
  const auto address = static_cast<std::uint32_t>(location.address);
  const auto row = model_->FirstRowAt(address);
  if (!row) {
    const auto holding = RowHolding(address);
    return holding ? code_->LineOfRow(holding->first) : std::nullopt;
  }
  auto first = code_->LineOfRow(*row);
  // An edit may have taken the row's line away; a later line that shows the
  // address stands in.
  for (std::size_t r = *row + 1; !first && r < model_->Rows(); ++r) {
    if (model_->Info(r).address != location.address) break;
    first = code_->LineOfRow(r);
  }
  if (!first) return std::nullopt;
  const std::size_t wanted = *first + location.line;
  return wanted < code_->LineCount() && code_->InfoOf(wanted).address == location.address ? wanted : *first;
}

std::optional<std::pair<std::size_t, ItemRange>> PaneSync::RowHolding(std::uint32_t address) const {
  auto row = model_->RowNear(address);
  if (row) row = model_->WordRow(*row);
  const auto items = row ? model_->ItemsOf(*row) : std::nullopt;
  if (!items) return std::nullopt;
  const WordModel& words = document_.Words();
  const std::int64_t first = words.Info(items->first).address, last = words.Info(items->second).address;
  // A word holds two bytes; the row's last item may be a lone byte.
  if (first < 0 || last < 0 || address < first || address > last + 1) return std::nullopt;
  return std::pair{*row, *items};
}

std::optional<std::size_t> PaneSync::ItemHolding(std::uint32_t address, ItemRange items) const {
  const WordModel& words = document_.Words();
  std::optional<std::size_t> word;
  for (std::size_t i = items.first; i <= items.second; ++i) {
    const std::int64_t at = words.Info(i).address;
    if (at == address) return i;
    if (at >= 0 && at + 1 == address) word = i;
  }
  return word;
}

bool PaneSync::Show(Location location) {
  const auto line = LineOf(location);
  if (!line) return false;
  if (code_->Caret().line == *line)
    FromCode(*line);
  else
    code_->GoToLine(*line);  // the caret's move brings the others along
  if (location.address >= 0) SelectWordInside(static_cast<std::uint32_t>(location.address));
  return true;
}

void PaneSync::SelectWordInside(std::uint32_t address) {
  if (model_->FirstRowAt(address)) return;  // a line starts there: its words are selected
  if (const auto holding = RowHolding(address))
    if (const auto item = ItemHolding(address, holding->second)) Once(busy_, [&] { SelectWords(*item, *item); });
}

bool PaneSync::ShowAddress(std::uint32_t address) {
  // The instruction or data word, past a label in front of it.
  auto row = model_->RowNear(address);
  if (row) row = model_->WordRow(*row).value_or(*row);
  const auto line = row ? code_->LineOfRow(*row) : std::nullopt;
  if (!line) return false;
  if (code_->Caret().line == *line)
    FromCode(*line);
  else
    code_->GoToLine(*line);
  SelectWordInside(address);
  return true;
}

void PaneSync::SelectWords(std::size_t first, std::size_t last) {
  const auto from = words_.LineOfRow(first), to = words_.LineOfRow(last);
  if (from && to)
    words_.SelectLines(*from, *to);
  else
    words_.ClearSelection();
  const HexModel& hex = document_.Hex();
  const auto hexFirst = hex.LineOfItem(first), hexLast = hex.LineOfItem(last);
  const auto lineFirst = hexFirst ? hex_.LineOfRow(*hexFirst) : std::nullopt;
  const auto lineLast = hexLast ? hex_.LineOfRow(*hexLast) : std::nullopt;
  if (lineFirst && lineLast)
    hex_.SelectLines(*lineFirst, *lineLast);
  else
    hex_.ClearSelection();
}

void PaneSync::SelectCodeRow(std::optional<std::size_t> row) {
  const auto line = row ? code_->LineOfRow(*row) : std::nullopt;
  if (line)
    code_->SelectLines(*line, *line);
  else
    code_->ClearSelection();
}

void PaneSync::FromCode(std::size_t line) {
  Once(busy_, [&] {
    const auto row = code_->RowOf(line);
    const auto items = row ? model_->ItemsOf(*row) : std::nullopt;
    if (items) {
      SelectWords(items->first, items->second);
    } else {
      words_.ClearSelection();
      hex_.ClearSelection();
    }
  });
}

void PaneSync::FromWords(std::size_t line) {
  Once(busy_, [&] {
    const auto item = words_.RowOf(line);
    if (!item) return;
    const auto hexRow = document_.Hex().LineOfItem(*item);
    const auto hexLine = hexRow ? hex_.LineOfRow(*hexRow) : std::nullopt;
    if (hexLine)
      hex_.SelectLines(*hexLine, *hexLine);
    else
      hex_.ClearSelection();
    SelectCodeRow(model_->RowOfItem(*item));
  });
}

void PaneSync::FromHex(std::size_t line) {
  Once(busy_, [&] {
    const auto row = hex_.RowOf(line);
    const auto [from, to] = row ? document_.Hex().ItemsOfLine(*row) : std::pair<std::size_t, std::size_t>{0, 0};
    if (from == to) {
      words_.ClearSelection();
      code_->ClearSelection();
      return;
    }
    const auto wordFrom = words_.LineOfRow(from), wordTo = words_.LineOfRow(to - 1);
    if (wordFrom && wordTo) words_.SelectLines(*wordFrom, *wordTo);
    // The line of code of the record's first byte (past the record's label);
    // a record without bytes (a segment or end record) takes its first item's.
    std::size_t first = from;
    for (std::size_t i = from; i < to; ++i) {
      if (document_.Words().Info(i).address < 0) continue;
      first = i;
      break;
    }
    SelectCodeRow(model_->RowOfItem(first));
  });
}

}  // namespace tolvane::gui
