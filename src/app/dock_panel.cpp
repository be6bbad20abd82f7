#include "dock_panel.h"

#include "document.h"

namespace tolvane::gui {

DockPanel::DockPanel(const Document& document, const DockHost& host, QWidget* parent)
    : QWidget(parent), document_(document), host_(&host) {
  connect(&document, &Document::LoadStarted, this, [this] { Cleared(); });
  connect(&document, &Document::Loaded, this, [this] { Loaded(); });
  connect(&document, &Document::AnalysisChanged, this, [this] { AnalysisChanged(); });
  connect(&document, &Document::Renamed, this, [this](std::uint32_t address) { Renamed(address); });
}

void DockPanel::Detach() {
  document_.disconnect(this);
  Cleared();
  host_ = nullptr;
}

}  // namespace tolvane::gui
