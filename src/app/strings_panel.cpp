#include "strings_panel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "document.h"
#include "navigator.h"
#include "project/project.h"

namespace tolvane::gui {

namespace {

// The text as a reader can see it whole: control characters as C escapes.
QString Shown(const std::string& text) {
  QString out;
  for (const QChar c : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) {
    switch (c.unicode()) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

// The words a string stands in: a half word at either end counts whole.
std::pair<std::uint32_t, std::uint32_t> WordsOf(const FoundString& s) {
  return {s.address & ~1u, (s.address + s.size + 1) & ~1u};
}

bool MarkedAsText(const Project& project, const FoundString& s) {
  const auto [start, end] = WordsOf(s);
  return std::any_of(project.Ranges().begin(), project.Ranges().end(), [&](const MarkedRange& r) {
    return r.mark == RangeMark::kText && r.start <= start && end <= r.end;
  });
}

}  // namespace

void StringTableModel::Set(std::vector<FoundString> strings, std::vector<bool> marked) {
  beginResetModel();
  strings_ = std::move(strings);
  marked_ = std::move(marked);
  endResetModel();
}

std::optional<std::uint32_t> StringTableModel::FirstReader(const FoundString& s) {
  if (!s.reads.empty()) return s.reads.front();
  if (!s.loads.empty()) return s.loads.front();
  return std::nullopt;
}

int StringTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(strings_.size());
}

int StringTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QString StringTableModel::Readers(const FoundString& s) const {
  const auto first = FirstReader(s);
  if (!first) return tr("none found");
  const QString code = codeText_ ? codeText_(*first) : QString();
  const std::size_t more = s.reads.size() + s.loads.size() - 1;
  QString text = AddressText(*first) + (code.isEmpty() ? QString() : "  " + code);
  if (more > 0) text += tr(" (+%n more)", nullptr, static_cast<int>(more));
  return text;
}

QVariant StringTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  const FoundString& s = strings_[row];
  if (role == Qt::UserRole) return index.row();  // the string's place in Strings(), whatever the sorting
  if (role == Qt::ToolTipRole && index.column() == kReaders) {
    QStringList places;
    for (const std::uint32_t a : s.reads) places << tr("%1 reads it").arg(AddressText(a));
    for (const std::uint32_t a : s.loads) places << tr("%1 loads its address").arg(AddressText(a));
    return places.join('\n');
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kAddress: return AddressText(s.address);
    case kKind: return QCoreApplication::translate("StringKind", StringKindName(s.kind));
    case kLength: return static_cast<qulonglong>(s.size);
    case kText: return Shown(s.text);
    case kReaders: return Readers(s);
    case kMarked: return marked_[row] ? tr("text") : QString();
    default: return {};
  }
}

QVariant StringTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kAddress: return tr("Address");
    case kKind: return tr("Kind");
    case kLength: return tr("Bytes");
    case kText: return tr("Text");
    case kReaders: return tr("Read by");
    case kMarked: return tr("Marked");
    default: return {};
  }
}

const DockPanel::Placement StringsPanel::kPlacement{"stringsDock", "showStrings",
                                                    QT_TRANSLATE_NOOP("DockPanel", "Strings"),
                                                    QT_TRANSLATE_NOOP("DockPanel", "S&trings")};

StringsPanel::StringsPanel(const Document& document, const DockHost& host, QWidget* parent)
    : DockPanel(document, host, parent),
      model_(new StringTableModel(this)),
      filtered_(new QSortFilterProxyModel(this)) {
  setObjectName("stringsPanel");
  model_->SetCodeText(
      [this](std::uint32_t address) { return this->host() ? this->host()->CodeLineText(address) : QString(); });
  filtered_->setSourceModel(model_);
  filtered_->setFilterKeyColumn(StringTableModel::kText);
  filtered_->setFilterCaseSensitivity(Qt::CaseInsensitive);
  title_ = MakeTitle("stringsTitle");
  filter_ = new QLineEdit(this);
  filter_->setObjectName("stringsFilter");
  filter_->setPlaceholderText(tr("Filter the texts"));
  filter_->setClearButtonEnabled(true);
  mark_ = new QPushButton(tr("&Mark as text"), this);
  mark_->setObjectName("stringsMarkText");
  mark_->setToolTip(
      tr("Mark the words of the string as text in the project (A in the list; Edit > Undo takes it back)"));
  view_ = MakeList("stringsView", filtered_, title_,
                   {"$00000000", "Microchip Technology Inc.", "usb descriptor", "Bytes", "Marked"});
  view_->setSortingEnabled(true);
  view_->sortByColumn(StringTableModel::kAddress, Qt::AscendingOrder);
  view_->installEventFilter(this);
  // The title shares its row with the filter and the button.
  layout()->removeWidget(title_);
  auto* row = new QHBoxLayout;
  row->addWidget(title_, 1);
  row->addWidget(filter_);
  row->addWidget(mark_);
  static_cast<QVBoxLayout*>(layout())->insertLayout(0, row);

  connect(filter_, &QLineEdit::textChanged, filtered_, &QSortFilterProxyModel::setFilterFixedString);
  connect(view_, &QTreeView::activated, this, &StringsPanel::Activated);
  connect(mark_, &QPushButton::clicked, this, [this] {
    if (const auto s = CurrentString()) MarkAsText(*s);
  });
  Cleared();
}

void StringsPanel::Cleared() {
  model_->Set({}, {});
  title_->setText(tr("No strings"));
  stale_ = false;
}

void StringsPanel::AnalysisChanged() {
  if (isVisible())
    Refill();
  else
    stale_ = true;
}

void StringsPanel::showEvent(QShowEvent* event) {
  DockPanel::showEvent(event);
  if (stale_) Refill();
}

void StringsPanel::Refill() {
  stale_ = false;
  if (!document().IsOpen()) {
    Cleared();
    return;
  }
  std::vector<FoundString> strings = FindStrings(document().Image(), document().Analysis());
  std::vector<bool> marked;
  const Project& project = document().Core().project();
  for (const FoundString& s : strings) marked.push_back(MarkedAsText(project, s));
  const std::size_t descriptors = static_cast<std::size_t>(std::count_if(
      strings.begin(), strings.end(), [](const FoundString& s) { return s.kind == StringKind::kUsbDescriptor; }));
  title_->setText(tr("%n string(s)", nullptr, static_cast<int>(strings.size())) +
                  (descriptors > 0 ? tr(", %n USB descriptor(s)", nullptr, static_cast<int>(descriptors)) : QString()));
  model_->Set(std::move(strings), std::move(marked));
}

std::optional<std::size_t> StringsPanel::CurrentString() const {
  const QModelIndex current = view_->currentIndex();
  if (!current.isValid()) return std::nullopt;
  return static_cast<std::size_t>(filtered_->data(current, Qt::UserRole).toInt());
}

void StringsPanel::Activated(const QModelIndex& index) {
  if (!index.isValid()) return;
  const FoundString& s = Strings()[static_cast<std::size_t>(filtered_->data(index, Qt::UserRole).toInt())];
  const auto reader = StringTableModel::FirstReader(s);
  emit AddressChosen(index.column() == StringTableModel::kReaders && reader ? *reader : s.address);
}

bool StringsPanel::MarkAsText(std::size_t index) {
  if (index >= Strings().size() || !host()) return false;
  const FoundString& s = Strings()[index];
  const auto [start, end] = WordsOf(s);
  const QString what =
      tr("Mark the %1 string at %2 as text")
          .arg(QCoreApplication::translate("StringKind", StringKindName(s.kind)), AddressText(s.address));
  // The window's undo stack makes the edit; the analysis that follows lists
  // the strings anew.
  return host()->PushEdit(ProjectEdit::Mark(start, end, RangeMark::kText), what);
}

bool StringsPanel::eventFilter(QObject* watched, QEvent* event) {
  // A in the list marks the string, not what the code view's caret is on.
  if (watched == view_ && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_A && key->modifiers() == Qt::NoModifier) {
      event->accept();
      if (event->type() == QEvent::KeyPress)
        if (const auto s = CurrentString()) MarkAsText(*s);
      return true;
    }
  }
  return DockPanel::eventFilter(watched, event);
}

}  // namespace tolvane::gui
