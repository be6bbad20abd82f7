// The main window as a reader's tool: find, go to, follow, back and forward,
// the tips and the gutter of the listing.
#include <QFile>
#include <QStatusBar>

#include "dialogs.h"
#include "document.h"
#include "find_bar.h"
#include "lineview.h"
#include "main_window.h"
#include "pane_sync.h"
#include "text_search.h"

namespace tolvane::gui {

void MainWindow::ShowStatus(const QString& message, int milliseconds) {
  statusBar()->showMessage(message, milliseconds);
}

LineView* MainWindow::FindTarget() const { return lastPane_ ? lastPane_ : listingPane_; }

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
  findBar_->SetStatus(!found     ? "Not found"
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
  const std::size_t caret = listingPane_->Caret().line;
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
  lastBytesLine_ = listingPane_->Caret().line;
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
  const ListingModel& listing = document_->Listing();
  std::optional<Location> to;
  if (const auto address = ParseAddress(typed); address && listing.FirstRowAt(*address)) to = Location{*address, 0};
  if (!to) {
    if (const auto row = listing.LabelRowNamed(QFile::encodeName(typed).toStdString())) {
      const std::int64_t address = listing.Info(*row).address;
      const auto first = address >= 0 ? listing.FirstRowAt(static_cast<std::uint32_t>(address)) : std::nullopt;
      if (first) to = Location{address, static_cast<std::uint32_t>(*row - *first)};
    }
  }
  if (!to || !sync_->LineOf(*to)) {
    ShowStatus("No line for " + typed, 10000);
    return false;
  }
  statusBar()->clearMessage();
  navigator_->Go(sync_->LocationOf(listingPane_->Caret().line), *to);
  listingPane_->setFocus(Qt::OtherFocusReason);
  return true;
}

bool MainWindow::Follow(std::size_t listingLine) {
  const std::int64_t target = listingPane_->InfoOf(listingLine).target;
  if (target < 0) return false;
  Location to{target, 0};
  if (!sync_->LineOf(to)) {
    // No line shows the target itself: the nearest one below it.
    const auto row = document_->Listing().RowNear(static_cast<std::uint32_t>(target));
    const auto line = row ? listingPane_->LineOfRow(*row) : std::nullopt;
    if (!line) {
      ShowStatus("No line for " + AddressText(target), 10000);
      return false;
    }
    to = sync_->LocationOf(*line);
  }
  statusBar()->clearMessage();
  navigator_->Go(sync_->LocationOf(listingLine), to);
  return true;
}

void MainWindow::Back() { navigator_->Back(sync_->LocationOf(listingPane_->Caret().line)); }

void MainWindow::Forward() { navigator_->Forward(sync_->LocationOf(listingPane_->Caret().line)); }

void MainWindow::ShowLocation(Location location) {
  if (!sync_->Show(location)) ShowStatus("No line for " + AddressText(location.address), 10000);
}

QString MainWindow::ReferenceTip(std::size_t listingLine) const {
  const std::int64_t target = listingPane_->InfoOf(listingLine).target;
  if (target < 0) return {};
  QString tip = AddressText(target);
  // The first instruction at the target (past the labels in front of it).
  const ListingModel& listing = document_->Listing();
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

QString MainWindow::GutterText(std::size_t listingLine) const {
  const auto row = listingPane_->RowOf(listingLine);
  // A row's first line only (a RETURN's row has an empty line after it).
  if (!row || listingPane_->LineOfRow(*row) != listingLine) return {};
  const RowInfo info = document_->Listing().Info(*row);
  const bool code = info.kind == LineKind::kInstruction || info.kind == LineKind::kDump ||
                    info.kind == LineKind::kConfig;
  if (!code || info.address < 0) return {};
  QString text;
  if (gutterDigits_ > 0)
    text = QString("%1").arg(info.address, gutterDigits_, 16, QLatin1Char('0')).toUpper();
  if (gutterWords_ && info.kind == LineKind::kInstruction) {
    if (const auto items = document_->Listing().ItemsOf(*row)) {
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
