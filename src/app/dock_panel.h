#pragma once
// The content of a dock. It follows the document itself (the file shown
// replaced, a load ended listed, the analysis or a name changed) and the code view's
// caret as the window tells it, and says where the reader wants to go. The
// window makes a dock with one line (MainWindow::AddDock); everything the
// dock shows and does lives in its own files.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <initializer_list>
#include <optional>

class QAbstractItemModel;
class QLabel;
class QTreeView;

namespace tolvane {
struct ProjectEdit;
}

namespace tolvane::gui {

class Document;

// What a dock may ask of the window it lives in.
class DockHost {
 public:
  virtual ~DockHost() = default;
  // The text of the code view's line that shows `address` (empty: none).
  virtual QString CodeLineText(std::uint32_t address) const = 0;
  // The code view shows the listing (which writes its own label names and
  // some registers by other names), not the annotated source.
  virtual bool ListingShown() const = 0;
  // Has the window make an edit of the project as a step of its undo stack
  // called `text`; false when it was refused (and said so) or the reader
  // kept what it would take away. (The window makes it: the dock asks.)
  virtual bool PushEdit(const ProjectEdit& edit, const QString& text) const = 0;
};

// Where the code view's caret stands: the address of its line (none: a line
// about no address) and whether that line is a label's.
struct CaretPlace {
  std::optional<std::uint32_t> address;
  bool label = false;
};

class DockPanel : public QWidget {
  Q_OBJECT

 public:
  // How the window docks the panel: object names for the dock and its View
  // menu action (tests and saved window states find them by these), titles
  // (QT_TRANSLATE_NOOP in the context "DockPanel": the window translates
  // them), and the side of the window.
  struct Placement {
    const char* dockName;
    const char* toggleName;
    const char* title;
    const char* toggleText;
    Qt::DockWidgetArea area = Qt::BottomDockWidgetArea;
    Qt::DockWidgetAreas allowed = Qt::AllDockWidgetAreas;
  };

  DockPanel(const Document& document, const DockHost& host, QWidget* parent = nullptr);

  // The code view's caret moved (or, with `again`, the same line was
  // written anew: the view, the analysis or a name changed).
  virtual void CaretMoved(const CaretPlace& place, bool again) {
    (void)place;
    (void)again;
  }
  // The window is going: from here on the panel shows nothing of the
  // document and asks nothing of the window.
  void Detach();

 signals:
  // Go there, as Go to does (the place goes into the history).
  void AddressChosen(std::uint32_t address);
  // Show it in the panes, without a step in the history.
  void AddressShown(std::uint32_t address);

 protected:
  // The file shown is being replaced (or closed): what the panel showed of
  // it is going.
  virtual void Cleared() {}
  // A load ended listed.
  virtual void Loaded() {}
  // The analysis, or the names it gives, changed (also after every load).
  virtual void AnalysisChanged() {}
  // The label at `address` has another name and nothing else changed.
  virtual void Renamed(std::uint32_t address) {
    (void)address;
    AnalysisChanged();
  }
  const Document& document() const { return document_; }
  // Null once the panel is detached.
  const DockHost* host() const { return host_; }
  // The text of the code view's line at `address`; empty once detached.
  QString CodeLineText(std::uint32_t address) const { return host_ ? host_->CodeLineText(address) : QString(); }
  // A panel of a title above a list of rows, one row a place: the title
  // says what the list shows; the first columns are as wide as the texts
  // in `widths` (sizing them to their contents would read every row), the
  // last takes the rest. Activating a row (a double click, Enter) is the
  // panel's to follow.
  QLabel* MakeTitle(const char* name);
  QTreeView* MakeList(const char* name, QAbstractItemModel* model, QLabel* title,
                      std::initializer_list<const char*> widths);

 private:
  const Document& document_;
  const DockHost* host_;
};

}  // namespace tolvane::gui
