// The main window as a reader's tool: the annotated source or the listing,
// find and find all, go to, follow, back and forward, bookmarks, the
// references of the caret's line, the tips and the gutter of the code.
#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStatusBar>

#include "bookmarks.h"
#include "dialogs.h"
#include "document.h"
#include "find_bar.h"
#include "found_list.h"
#include "lineview.h"
#include "main_window.h"
#include "pane_sync.h"
#include "reference_list.h"
#include "text_codec.h"
#include "text_search.h"

namespace tolvane::gui {

namespace {

// Find all lists at most so many places; a text found everywhere says so.
constexpr std::size_t kMostFound = 100000;

}  // namespace

LineView* MainWindow::CodePane() const { return &sync_->Code(); }

bool MainWindow::ListingShown() const { return act_.showListing->isChecked(); }

void MainWindow::ShowListing(bool shown) {
  if (act_.showListing->isChecked() != shown) act_.showListing->setChecked(shown);
  LineView* from = CodePane();
  LineView* to = shown ? listingPane_ : sourcePane_;
  if (from == to) return;
  const Location here = sync_->LocationOf(from->Caret().line);
  const bool focused = from->hasFocus();
  if (shown) {
    // Made when first shown; then kept up to date (ListingChanged).
    if (!document_->HasListing()) document_->MakeListing();
    if (!listingPane_->Model() && document_->HasListing())
      listingPane_->SetModel(&document_->Listing(), document_->ListingIndex());
    sync_->SetCode(*listingPane_, document_->Listing());
  } else {
    sync_->SetCode(*sourcePane_, document_->Source());
    sourcePane_->SetModel(&document_->Source(), document_->SourceIndex());
  }
  codeStack_->setCurrentWidget(to);
  if (lastPane_ == from) lastPane_ = to;
  if (focused) to->setFocus(Qt::OtherFocusReason);
  lastBytes_.reset();
  // The same place in the other view, when it shows it.
  if (here.address >= 0) sync_->Show(here);
  ShowCounts();
  TellCaret(true);  // their lines of code as this view writes them
}

void MainWindow::FillSource() {
  if (ListingShown()) return;
  const Location here = sync_->LocationOf(sourcePane_->Caret().line);
  const SourceModel& source = document_->Source();  // made here, with its index
  sync_->SetCode(*sourcePane_, source);
  sourcePane_->SetModel(&source, document_->SourceIndex());
  if (here.address >= 0) sync_->Show(here);
}

void MainWindow::ListingChanged() {
  // A pane that shows the listing takes it anew; one that does not yet takes
  // it when it is first shown.
  if (!ListingShown() && !listingPane_->Model()) return;
  const Location here = sync_->LocationOf(listingPane_->Caret().line);
  listingPane_->SetModel(&document_->Listing(), document_->ListingIndex());
  if (ListingShown() && here.address >= 0) sync_->Show(here);
}

void MainWindow::GoToAddress(std::uint32_t address) {
  const auto to = PlaceOf(address);
  if (!to) {
    ShowStatus(tr("No line for %1").arg(AddressText(address)), 10000);
    return;
  }
  statusBar()->clearMessage();
  navigator_->Go(Here(), *to);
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
  return Decode(text, CodePane()->IsUtf8()).simplified();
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

QString MainWindow::FindQuery() const {
  const SearchOptions o = findBar_->Options();
  if (findBar_->BytesMode()) return "bytes:" + findBar_->Text();
  return QString("%1:%2%3%4:")
             .arg(ListingShown() ? "listing" : "source")
             .arg(o.matchCase)
             .arg(o.wholeWord)
             .arg(o.regex) +
         findBar_->Text();
}

bool MainWindow::FindNext(bool backward) {
  if (findBar_->Text().isEmpty()) {
    OpenFindBar();
    return false;
  }
  // The places Find all listed are walked while the bar asks for the same.
  if (!found_->Places().empty() && found_->Query() == FindQuery()) {
    const auto place = found_->Step(backward);
    if (place) ShowFound(*place);
    findBar_->SetStatus(tr("Place %1 of %2").arg(found_->CurrentRow() + 1).arg(found_->Places().size()));
    return place.has_value();
  }
  if (findBar_->BytesMode()) return FindInImage(backward);
  LineView* target = FindTarget();
  const TextPattern pattern(findBar_->Text(), findBar_->Options(), target->IsUtf8());
  if (!pattern.IsValid()) {
    findBar_->SetStatus(pattern.Error());
    return false;
  }
  bool wrapped = false;
  const bool found = target->Find(pattern, backward, &wrapped);
  findBar_->SetStatus(!found    ? tr("Not found")
                      : wrapped ? (backward ? tr("Continued from the end") : tr("Continued from the top"))
                                : QString());
  return found;
}

bool MainWindow::FindInImage(bool backward) {
  const auto bytes = ParseBytes(findBar_->Text());
  if (!bytes) {
    findBar_->SetStatus(tr("Type the bytes as pairs of hex digits, such as 0E 41"));
    return false;
  }
  // On from the bytes found last while the code view is still there; else
  // from the place of its caret.
  const std::size_t caret = CodePane()->Caret().line;
  std::uint64_t from = 0;
  if (lastBytes_ && lastBytesLine_ == caret)
    from = *lastBytes_ + (backward ? 0 : 1);
  else if (const Location here = sync_->LocationOf(caret); here.address >= 0)
    from = static_cast<std::uint64_t>(here.address);
  bool wrapped = false;
  const auto at = gui::FindBytes(document_->Image(), *bytes, from, backward, &wrapped);
  if (!at) {
    findBar_->SetStatus(tr("Not found"));
    return false;
  }
  lastBytes_ = *at;
  sync_->ShowAddress(*at);
  lastBytesLine_ = CodePane()->Caret().line;
  findBar_->SetStatus(
      wrapped
          ? (backward ? tr("At %1, continued from the end") : tr("At %1, continued from the top")).arg(AddressText(*at))
          : tr("At %1").arg(AddressText(*at)));
  return true;
}

void MainWindow::FindAll() {
  if (findBar_->Text().isEmpty()) {
    OpenFindBar();
    findBar_->SetStatus(tr("Type what to find, then Find all"));
    return;
  }
  if (findBar_->BytesMode()) return FindAllBytes(FindQuery());
  const LineView* pane = CodePane();
  const TextPattern pattern(findBar_->Text(), findBar_->Options(), pane->IsUtf8());
  if (!pattern.IsValid()) {
    findBar_->SetStatus(pattern.Error());
    return;
  }
  std::vector<FoundPlace> places;
  bool more = false;
  for (std::size_t line = 0; line < pane->LineCount() && !more; ++line) {
    const std::string_view text = pane->Line(line);
    for (auto match = pattern.First(text, 0); match; match = pattern.First(text, match->start + match->length)) {
      if (places.size() == kMostFound) {
        more = true;
        break;
      }
      places.push_back({sync_->LocationOf(line), line, match->start, match->length, ListingShown(),
                        Decode(text, pane->IsUtf8()).simplified()});
    }
  }
  const QString in = ListingShown() ? tr("the listing") : tr("the annotated code");
  QString title = places.size() == 1
                      ? tr("1 place of \"%1\" in %2").arg(findBar_->Text(), in)
                      : tr("%1 places of \"%2\" in %3").arg(QString::number(places.size()), findBar_->Text(), in);
  if (more) title = tr("The first %1 places of \"%2\" in %3").arg(QString::number(kMostFound), findBar_->Text(), in);
  found_->Show(FindQuery(), title, std::move(places));
  findBar_->SetStatus(title);
  foundDock_->show();
  foundDock_->raise();
}

void MainWindow::FindAllBytes(const QString& query) {
  const auto bytes = ParseBytes(findBar_->Text());
  if (!bytes) {
    findBar_->SetStatus(tr("Type the bytes as pairs of hex digits, such as 0E 41"));
    return;
  }
  std::vector<FoundPlace> places;
  const LineView* pane = CodePane();
  bool wrapped = false;
  for (auto at = gui::FindBytes(document_->Image(), *bytes, 0, false, &wrapped);
       at && !wrapped && places.size() < kMostFound;
       at = gui::FindBytes(document_->Image(), *bytes, std::uint64_t{*at} + 1, false, &wrapped)) {
    const Location place{*at, 0};
    const auto line = sync_->LineOf(place);
    places.push_back({place, line.value_or(0), 0, 0, ListingShown(),
                      line ? Decode(pane->Line(*line), pane->IsUtf8()).simplified() : QString()});
  }
  const QString title =
      places.size() == 1
          ? tr("1 place of the bytes %1 in the image").arg(findBar_->Text())
          : tr("%1 places of the bytes %2 in the image").arg(QString::number(places.size()), findBar_->Text());
  found_->Show(query, title, std::move(places));
  findBar_->SetStatus(title);
  foundDock_->show();
  foundDock_->raise();
}

void MainWindow::ShowFound(const FoundPlace& place) {
  // In the lines it was found in: the text found; else its place.
  if (place.inListing == ListingShown() && found_->Exact() && place.length > 0 &&
      place.line < CodePane()->LineCount()) {
    CodePane()->SetSelection({place.line, place.start}, {place.line, place.start + place.length});
    return;
  }
  if (!sync_->Show(place.location)) ShowStatus(tr("No line for %1").arg(AddressText(place.location.address)), 10000);
}

void MainWindow::ToggleBookmark() {
  const Location here = Here();
  if (!document_->IsOpen() || here.address < 0) {
    ShowStatus(tr("This line shows no address: put the cursor on an instruction, a data word or a label"), 10000);
    return;
  }
  const auto address = static_cast<std::uint32_t>(here.address);
  if (bookmarks_->At(address)) {
    bookmarks_->Remove(address);
    SetGutter();
    ShowStatus(tr("Bookmark at %1 taken away").arg(AddressText(address)), 5000);
    return;
  }
  const QString note = Dialogs::Get().Text(
      this, tr("Bookmark"), tr("Note of the bookmark at %1 (may be empty):").arg(AddressText(address)), {});
  if (note.isNull()) return;  // cancelled
  bookmarks_->Put(address, note);
  bookmarks_->Select(address);
  SetGutter();  // its sign
  ShowStatus(tr("Bookmark at %1").arg(AddressText(address)), 5000);
}

void MainWindow::NextBookmark(bool backward) {
  const Location here = Here();
  const auto next = bookmarks_->Next(here.address < 0 ? 0 : static_cast<std::uint32_t>(here.address), backward);
  if (!next) {
    ShowStatus(tr("No bookmarks: Ctrl+D at the caret makes one"), 5000);
    return;
  }
  GoToAddress(*next);
  bookmarks_->Select(*next);
}

void MainWindow::GoToDialog() {
  const QString where =
      Dialogs::Get().Text(this, tr("Go to"), tr("Address (0x4C, $004C, 4C) or label name:"), QString());
  if (!where.isEmpty()) GoTo(where);
}

std::optional<Location> MainWindow::LabelPlace(const std::string& name) const {
  const CodeModel& code = sync_->Model();
  if (const auto row = code.LabelRowNamed(name)) {
    const std::int64_t address = code.Info(*row).address;
    const auto first = address >= 0 ? code.FirstRowAt(static_cast<std::uint32_t>(address)) : std::nullopt;
    if (first) return Location{address, static_cast<std::uint32_t>(*row - *first)};
  }
  // A name the source gives (R_, T_, L_ and the vectors), in either view.
  for (const Label& label : document_->Labels().All())
    if (document_->Labels().Name(label) == name) return Location{label.address, 0};
  // The listing's own labels name their address in decimal: L_000094_RCALL.
  static const QRegularExpression listingLabel("^L_([0-9]{6})_[A-Z]+$");
  if (const auto m = listingLabel.match(QString::fromStdString(name)); m.hasMatch())
    return Location{m.captured(1).toLongLong(), 0};
  return std::nullopt;
}

bool MainWindow::GoTo(const QString& where) {
  const QString typed = where.trimmed();
  if (typed.isEmpty()) return false;
  std::optional<Location> to;
  // An address, also one inside a line; else a label's name.
  if (const auto address = ParseAddress(typed); address && sync_->LineOf(Location{*address, 0}))
    to = Location{*address, 0};
  if (!to) to = LabelPlace(QFile::encodeName(typed).toStdString());
  if (!to || !sync_->LineOf(*to)) {
    ShowStatus(tr("No line for %1").arg(typed), 10000);
    return false;
  }
  statusBar()->clearMessage();
  navigator_->Go(Here(), *to);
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
    ShowStatus(tr("No line for %1").arg(AddressText(target)), 10000);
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

void MainWindow::Back() { navigator_->Back(Here()); }

void MainWindow::Forward() { navigator_->Forward(Here()); }

void MainWindow::ShowLocation(Location location) {
  if (!sync_->Show(location)) {
    ShowStatus(tr("No line for %1").arg(AddressText(location.address)), 10000);
    return;
  }
  // A place inside a line stays the place while the caret stays on it.
  inside_.reset();
  if (sync_->LocationOf(CodePane()->Caret().line).address != location.address)
    inside_ = Inside{location, CodePane(), CodePane()->Caret().line};
}

Location MainWindow::Here() const {
  const LineView* code = CodePane();
  if (inside_ && inside_->pane == code && inside_->line == code->Caret().line) return inside_->place;
  return sync_->LocationOf(code->Caret().line);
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
    QString shown = Decode(listing.Text(row), CodePane()->IsUtf8());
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
  // A bookmark's sign, on the first line of its address.
  const bool first =
      *row == 0 || model.Info(*row - 1).address != info.address || model.Info(*row - 1).kind == LineKind::kLabel;
  if (gutterDigits_ > 0 && first && bookmarks_->At(static_cast<std::uint32_t>(info.address)))
    text += QString::fromUtf8(" \u25CF");
  return text;
}

}  // namespace tolvane::gui
