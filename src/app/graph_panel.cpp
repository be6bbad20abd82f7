#include "graph_panel.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <utility>

#include "dialogs.h"
#include "document.h"

#if defined(__SANITIZE_ADDRESS__)
// Graphviz's dot (2.42, Debian 12's) leaks the virtual edges it reverses to
// break the cycles of a graph: every layout of a routine with a loop leaves
// some behind (its own known fault; each layout here is freed with
// gvFreeLayout and agclose). They are allocated through Graphviz's gmalloc,
// past which the leak checker's fast unwinding sees no frame, so that name
// is the one to leave out of its report.
extern "C" const char* __lsan_default_suppressions() { return "leak:gmalloc\n"; }
#endif

namespace tolvane::gui {

namespace {

// What a layout on the thread pool gives back.
struct LaidOut {
  GraphLayout layout;
  QString error;  // empty: laid out
};

QToolButton* ToolButton(QWidget* parent, const QString& name, const QString& text, const QString& tip) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(text);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  return button;
}

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

GraphPanel::GraphPanel(const Document& document, const DockHost& host, QWidget* parent, const char* name,
                       const QString& openText, const QKeySequence& openKey)
    : DockPanel(document, host, parent) {
  const QString base(name);
  setObjectName(base);
  view_ = new GraphView(this);
  view_->setObjectName(base + "View");
  title_ = MakeTitle(qPrintable(base + "Title"));
  find_ = new QLineEdit(this);
  find_->setObjectName(base + "Find");
  find_->setPlaceholderText(tr("Find in the graph"));
  find_->setClearButtonEnabled(true);
  find_->setMaximumWidth(find_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 22);
  auto* fit = ToolButton(this, base + "Fit", tr("Fit"), tr("Show the whole graph"));
  auto* zoomIn = ToolButton(this, base + "ZoomIn", tr("+"), tr("Zoom in (Ctrl++, Ctrl+wheel)"));
  auto* zoomOut = ToolButton(this, base + "ZoomOut", tr("\u2212"), tr("Zoom out (Ctrl+-, Ctrl+wheel)"));
  export_ = ToolButton(this, base + "Export", tr("Export"), tr("Write the graph as SVG, PNG or DOT"));
  export_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(export_);
  menu->addAction(tr("As &SVG..."), this, [this] { ExportAs("svg", tr("SVG pictures (*.svg)")); });
  menu->addAction(tr("As &PNG..."), this, [this] { ExportAs("png", tr("PNG images (*.png)")); });
  menu->addAction(tr("As &DOT..."), this, [this] { ExportAs("dot", tr("Graphviz DOT files (*.dot *.gv)")); });
  export_->setMenu(menu);

  tools_ = new QHBoxLayout;
  tools_->setContentsMargins(0, 0, 0, 0);
  tools_->setSpacing(4);
  tools_->addWidget(title_, 1);
  auto* tail = new QHBoxLayout;
  tail->setSpacing(2);
  tail->addWidget(find_);
  for (QToolButton* b : {fit, zoomIn, zoomOut, export_}) tail->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  auto* row = new QHBoxLayout;
  row->addLayout(tools_, 1);
  row->addLayout(tail);
  layout->addLayout(row);
  layout->addWidget(view_, 1);
  // A narrow dock squeezes the row of tools rather than widening the window.
  setMinimumWidth(find_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 24);
  find_->setMinimumWidth(find_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 6);

  connect(fit, &QToolButton::clicked, view_, &GraphView::FitInView);
  connect(zoomIn, &QToolButton::clicked, this, [this] { view_->ZoomBy(1.25); });
  connect(zoomOut, &QToolButton::clicked, this, [this] { view_->ZoomBy(1 / 1.25); });
  connect(find_, &QLineEdit::returnPressed, this, [this] { FindInGraph(false); });

  open_ = new QAction(openText, this);
  open_->setObjectName("open" + base.left(1).toUpper() + base.mid(1));
  open_->setShortcut(openKey);
  connect(open_, &QAction::triggered, this, [this] {
    if (auto* dock = qobject_cast<QDockWidget*>(parentWidget())) {
      dock->show();
      dock->raise();
    }
    view_->setFocus(Qt::ShortcutFocusReason);
  });
  view_->ShowMessage(tr("Nothing to show yet"));
}

QString GraphPanel::Title() const { return title_->text(); }

void GraphPanel::Draw(GraphPicture picture, LayoutSpec spec, const QString& title, std::optional<std::size_t> centre) {
  const unsigned request = ++request_;
  laying_ = true;
  centre_ = centre;
  title_->setText(tr("%1 (laying out...)").arg(title));
  auto* watcher = new QFutureWatcher<LaidOut>(this);
  connect(watcher, &QFutureWatcher<LaidOut>::finished, this,
          [this, watcher, request, title, picture = std::move(picture)]() mutable {
            watcher->deleteLater();
            if (request != request_) return;  // another graph was asked for since
            laying_ = false;
            const LaidOut done = watcher->result();
            title_->setText(title);
            title_->setToolTip(title);
            if (!done.error.isEmpty()) {
              view_->ShowMessage(tr("This graph cannot be drawn: %1").arg(done.error));
            } else {
              view_->Show(std::move(picture), done.layout);
              if (centre_) view_->CentreOn(*centre_);
              if (current_) view_->SetCurrent(*current_, true);
            }
            emit Drawn();
          });
  watcher->setFuture(QtConcurrent::run([spec = std::move(spec)] {
    LaidOut done;
    try {
      done.layout = LayOutGraph(spec);
    } catch (const std::exception& e) {
      done.error = QString::fromUtf8(e.what());
    }
    return done;
  }));
}

void GraphPanel::DrawMessage(const QString& text) {
  ++request_;
  laying_ = false;
  title_->setText(QString());
  view_->ShowMessage(text);
  emit Drawn();
}

void GraphPanel::SetCurrent(std::optional<std::uint32_t> address, bool reveal) {
  current_ = address;
  if (!laying_ && view_->HasGraph()) view_->SetCurrent(address ? std::int64_t{*address} : -1, reveal);
}

bool GraphPanel::MayDraw() {
  if (isVisible()) return true;
  stale_ = true;
  return false;
}

void GraphPanel::showEvent(QShowEvent* event) {
  DockPanel::showEvent(event);
  if (!stale_) return;
  stale_ = false;
  Refresh();
}

GraphText GraphPanel::Text() const {
  GraphText text;
  text.line = [this](std::uint32_t address) { return host() ? Utf8(host()->CodeLineText(address)) : std::string(); };
  text.name = [this](std::uint32_t address) {
    const Labels& labels = document().Labels();
    const Label* label = labels.At(address);
    return label ? labels.Name(*label) : std::string();
  };
  return text;
}

void GraphPanel::FindInGraph(bool backward) {
  if (!view_->Find(find_->text(), backward) && !find_->text().isEmpty())
    title_->setToolTip(tr("No line of the graph holds \u201c%1\u201d").arg(find_->text()));
}

void GraphPanel::ExportAs(const char* extension, const QString& filter) {
  if (!view_->HasGraph() || laying_) {
    Dialogs::Get().Error(this, tr("Export"), tr("There is no graph to export: put the caret in a routine."));
    return;
  }
  const QFileInfo hex(document().FileName());
  const QString start = hex.absoluteDir().filePath(ExportName() + "." + extension);
  QString chosen = Dialogs::Get().SaveFileName(this, tr("Export the graph"), start, filter);
  if (chosen.isEmpty()) return;
  if (QFileInfo(chosen).suffix().isEmpty()) chosen += QString(".") + extension;
  Export(chosen);
}

bool GraphPanel::Export(const QString& fileName) {
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  bool written = false;
  if (suffix == "svg") {
    written = view_->WriteSvg(fileName, Title());
  } else if (suffix == "png") {
    written = view_->WritePng(fileName);
  } else {
    const std::string dot = DotText();
    QSaveFile file(fileName);
    written = !dot.empty() && file.open(QIODevice::WriteOnly) &&
              file.write(dot.data(), static_cast<qint64>(dot.size())) == static_cast<qint64>(dot.size()) &&
              file.commit();
  }
  if (!written) Dialogs::Get().Error(this, tr("Export"), tr("%1: the graph could not be written").arg(fileName));
  return written;
}

}  // namespace tolvane::gui
