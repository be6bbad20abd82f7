// The main window as a reader's tool: the listing or the source, find, go
// to, follow, back and forward, the references of the caret's line, the tips
// and the gutter of the code.
#include <QAction>
#include <QFile>
#include <QStackedWidget>
#include <QStatusBar>

#include "dialogs.h"
#include "document.h"
#include "find_bar.h"
#include "lineview.h"
#include "main_window.h"
#include "pane_sync.h"
#include "reference_list.h"
#include "text_search.h"

namespace tolvane::gui {

LineView* MainWindow::CodePane() const { return &sync_->Code(); }

void MainWindow::ShowSource(bool shown) {
  if (act_.showSource->isChecked() != shown) act_.showSource->setChecked(shown);
  LineView* from = CodePane();
  LineView* to = shown ? sourcePane_ : listingPane_;
  if (from == to) return;
  const Location here = sync_->LocationOf(from->Caret().line);
  const bool focused = from->hasFocus();
  if (shown) {
    sync_->SetCode(*sourcePane_, document_->Source());
    sourcePane_->SetModel(&document_->Source(), document_->SourceIndex());
  } else {
    sync_->SetCode(*listingPane_, document_->Listing());
  }
  codeStack_->setCurrentWidget(to);
  if (lastPane_ == from) lastPane_ = to;
  if (focused) to->setFocus(Qt::OtherFocusReason);
  lastBytes_.reset();
  // The same place in the other view, when it shows it.
  if (here.address >= 0) sync_->Show(here);
  TellCaret(true);  // their lines of code as this view writes them
}

void MainWindow::FillSource() {
  if (!act_.showSource->isChecked()) return;
  const Location here = sync_->LocationOf(sourcePane_->Caret().line);
  const SourceModel& source = document_->Source();  // made here, with its index
  sourcePane_->SetModel(&source, document_->SourceIndex());
  if (here.address >= 0) sync_->Show(here);
}

void MainWindow::GoToAddress(std::uint32_t address) {
  const auto to = PlaceOf(address);
  if (!to) {
    ShowStatus("No line for " + AddressText(address), 10000);
    return;
  }
  statusBar()->clearMessage();
  navigator_->Go(sync_->LocationOf(CodePane()->Caret().line), *to);
}

std::optional<Location> MainWindow::PlaceOf(std::uint32_t address) const {
  const Location at{address, 0};
  if (sync_->LineOf(at)) return at;
  const auto row = sync_->Model().RowNear(address);
  const auto line = row ? CodePane()->LineOfRow(*row) : std::nullopt;
  if (!line) return std::nullopt;
  return sync_->LocationOf(*line);
}

void MainWindow::TellCaret(bool again) {
  if (panels_.empty()) return;  // the code panes are made before the docks
  const LineView* code = CodePane();
  const RowInfo info = code->InfoOf(code->Caret().line);
  CaretPlace place;
  if (info.address >= 0) place = {static_cast<std::uint32_t>(info.address), info.kind == LineKind::kLabel};
  for (DockPanel* panel : panels_) panel->CaretMoved(place, again);
}

QString MainWindow::CodeLineText(std::uint32_t address) const {
  const CodeModel& model = sync_->Model();
  // A word inside a line (of a table of addresses in the source): that line.
  auto row = model.FirstRowAt(address);
  if (!row) row = model.RowNear(address);
  const auto wordRow = row ? model.WordRow(*row) : std::nullopt;
  if (!wordRow) return {};
  const std::string_view text = model.Text(*wordRow);
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())).simplified();
}

void MainWindow::ShowStatus(const QString& message, int milliseconds) {
  statusBar()->showMessage(message, milliseconds);
}

LineView* MainWindow::FindTarget() const {
  // The code pane not shown is no target.
  if (!lastPane_ || lastPane_ == listingPane_ || lastPane_ == sourcePane_) return CodePane();
  return lastPane_;
}

void MainWindow::OpenFindBar() { findBar_->Open(); }

bool MainWindow::FindNext(bool backward) {
  if (findBar_->Text().isEmpty()) {
    OpenFindBar();
    return false;
  }
  if (findBar_->BytesMode()) return FindInImage(backward);
  const TextPattern pattern(findBar_->Text(), findBar_->Options());
  if (!pattern.IsValid()) {
    findBar_->SetStatus(pattern.Error());
    return false;
  }
  bool wrapped = false;
  const bool found = FindTarget()->Find(pattern, backward, &wrapped);
  findBar_->SetStatus(!found    ? "Not found"
                      : wrapped ? (backward ? "Continued from the end" : "Continued from the top")
                                : QString());
  return found;
}

bool MainWindow::FindInImage(bool backward) {
  const auto bytes = ParseBytes(findBar_->Text());
  if (!bytes) {
    findBar_->SetStatus("Type the bytes as pairs of hex digits, such as 0E 41");
    return false;
  }
  const MemoryImage* image = nullptr;
  try {
    image = &document_->Image();
  } catch (const std::exception& e) {
    findBar_->SetStatus(document_->FileName() + ": " + QString::fromLocal8Bit(e.what()));
    return false;
  }
  // On from the bytes found last while the listing is still there; else from
  // the place of the listing's caret.
  const std::size_t caret = CodePane()->Caret().line;
  std::uint64_t from = 0;
  if (lastBytes_ && lastBytesLine_ == caret)
    from = *lastBytes_ + (backward ? 0 : 1);
  else if (const Location here = sync_->LocationOf(caret); here.address >= 0)
    from = static_cast<std::uint64_t>(here.address);
  bool wrapped = false;
  const auto at = gui::FindBytes(*image, *bytes, from, backward, &wrapped);
  if (!at) {
    findBar_->SetStatus("Not found");
    return false;
  }
  lastBytes_ = *at;
  sync_->ShowAddress(*at);
  lastBytesLine_ = CodePane()->Caret().line;
  findBar_->SetStatus("At " + AddressText(*at) +
                      (wrapped ? (backward ? ", continued from the end" : ", continued from the top") : QString()));
  return true;
}

void MainWindow::GoToDialog() {
  const QString where = Dialogs::Get().Text(this, "Go to", "Address (0x4C, $004C, 4C) or label name:", QString());
  if (!where.isEmpty()) GoTo(where);
}

bool MainWindow::GoTo(const QString& where) {
  const QString typed = where.trimmed();
  if (typed.isEmpty()) return false;
  const CodeModel& code = sync_->Model();
  std::optional<Location> to;
  if (const auto address = ParseAddress(typed); address && code.FirstRowAt(*address)) to = Location{*address, 0};
  const std::string name = QFile::encodeName(typed).toStdString();
  if (!to) {
    if (const auto row = code.LabelRowNamed(name)) {
      const std::int64_t address = code.Info(*row).address;
      const auto first = address >= 0 ? code.FirstRowAt(static_cast<std::uint32_t>(address)) : std::nullopt;
      if (first) to = Location{address, static_cast<std::uint32_t>(*row - *first)};
    }
  }
  if (!to) {
    // A name the source gives (R_, T_, L_ and the vectors), in either view.
    for (const Label& label : document_->Labels().All())
      if (document_->Labels().Name(label) == name) to = Location{label.address, 0};
  }
  if (!to || !sync_->LineOf(*to)) {
    ShowStatus("No line for " + typed, 10000);
    return false;
  }
  statusBar()->clearMessage();
  navigator_->Go(sync_->LocationOf(CodePane()->Caret().line), *to);
  CodePane()->setFocus(Qt::OtherFocusReason);
  return true;
}

bool MainWindow::Follow(std::size_t codeLine) {
  const LineView* code = CodePane();
  const std::int64_t target =
      codeLine == code->Caret().line ? TargetAt(codeLine, code->Caret().column) : code->InfoOf(codeLine).target;
  if (target < 0) return false;
  // No line shows the target itself: the nearest one below it.
  const auto to = PlaceOf(static_cast<std::uint32_t>(target));
  if (!to) {
    ShowStatus("No line for " + AddressText(target), 10000);
    return false;
  }
  statusBar()->clearMessage();
  navigator_->Go(sync_->LocationOf(codeLine), *to);
  return true;
}

std::int64_t MainWindow::TargetAt(std::size_t codeLine, std::size_t column) const {
  const auto row = CodePane()->RowOf(codeLine);
  return row ? sync_->Model().TargetAt(*row, column) : CodePane()->InfoOf(codeLine).target;
}

void MainWindow::Back() { navigator_->Back(sync_->LocationOf(CodePane()->Caret().line)); }

void MainWindow::Forward() { navigator_->Forward(sync_->LocationOf(CodePane()->Caret().line)); }

void MainWindow::ShowLocation(Location location) {
  if (!sync_->Show(location)) ShowStatus("No line for " + AddressText(location.address), 10000);
}

QString MainWindow::ReferenceTip(std::size_t codeLine, std::size_t column) const {
  const std::int64_t target = TargetAt(codeLine, column);
  if (target < 0) return {};
  QString tip = AddressText(target);
  // The first instruction at the target (past the labels in front of it).
  const CodeModel& listing = sync_->Model();
  const auto first = listing.FirstRowAt(static_cast<std::uint32_t>(target));
  for (std::size_t row = first.value_or(listing.Rows()); row < listing.Rows(); ++row) {
    const RowInfo info = listing.Info(row);
    if (info.address != target) break;
    if (info.kind != LineKind::kInstruction) continue;
    const std::string_view text = listing.Text(row);
    QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    shown.replace('\t', ' ');
    tip += ": " + shown.simplified();
    break;
  }
  return tip;
}

QString MainWindow::GutterText(const LineView& pane, std::size_t line) const {
  const auto row = pane.RowOf(line);
  // A row's first line only (a RETURN's row has an empty line after it).
  if (!row || pane.LineOfRow(*row) != line || !pane.Model()) return {};
  const auto& model = static_cast<const CodeModel&>(*pane.Model());
  const RowInfo info = model.Info(*row);
  const bool code =
      info.kind == LineKind::kInstruction || info.kind == LineKind::kDump || info.kind == LineKind::kConfig;
  if (!code || info.address < 0) return {};
  QString text;
  if (gutterDigits_ > 0) text = QString("%1").arg(info.address, gutterDigits_, 16, QLatin1Char('0')).toUpper();
  if (gutterWords_ && info.kind == LineKind::kInstruction) {
    if (const auto items = model.ItemsOf(*row)) {
      if (!text.isEmpty()) text += "  ";
      for (std::size_t i = items->first; i <= items->second; ++i) {
        const std::string_view word = document_->Words().Text(i);
        text += QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
        if (i < items->second) text += ' ';
      }
    }
  }
  return text;
}

}  // namespace tolvane::gui
