// How long the window's graph docks take to show a graph, from the caret's
// move into a routine (Go to) until the graph is laid out by Graphviz and
// drawn: the control-flow graph of a routine of 500 blocks (aim: 300 ms),
// and the call graph of the 2 MB image around its busiest routine, as the
// dock shows it (one level of callers and two of callees, as it opens, and
// nine of each; at most CallGraphPanel::kMaxNodes routines; aim: 1 s). Each iteration first goes
// to another routine (not timed), so that the graph is made anew.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "call_graph_panel.h"
#include "dialogs.h"
#include "document.h"
#include "flow_graph_panel.h"
#include "graph_images.h"
// GCC 12 takes the optional in the image writer for uninitialised once it is
// inlined here at -O2 (a false alarm).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "image_gen.h"
#pragma GCC diagnostic pop
#include "main_window.h"
#include "navigator.h"

namespace {

namespace fs = std::filesystem;
using tolvane::gui::Dialogs;
using tolvane::gui::GraphPanel;
using tolvane::gui::MainWindow;

// Go to is answered with the address the benchmark sets; errors are said.
class GraphBenchDialogs : public Dialogs {
 public:
  QString Text(QWidget*, const QString&, const QString&, const QString&) override { return where; }
  void Error(QWidget*, const QString&, const QString& message) override {
    std::fprintf(stderr, "error: %s\n", qPrintable(message));
    failed = true;
  }
  QString where;
  bool failed = false;
};

fs::path WriteLines(const std::vector<std::string>& lines, const char* name) {
  const fs::path path = fs::temp_directory_path() / name;
  std::ofstream out(path, std::ios::binary);
  for (const auto& line : lines) out << line << "\r\n";
  return path;
}

void WaitLoaded(MainWindow& window) {
  while (window.document().IsLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QCoreApplication::processEvents();
}

// Goes to `address` and waits until the panel has drawn what that asked.
void GoAndDraw(MainWindow& window, GraphBenchDialogs& dialogs, GraphPanel& panel, std::uint32_t address) {
  dialogs.where = tolvane::gui::AddressText(address);
  window.findChild<QAction*>("goTo")->trigger();
  if (panel.Laying()) {
    QEventLoop loop;
    QObject::connect(&panel, &GraphPanel::Drawn, &loop, &QEventLoop::quit);
    loop.exec();
  }
  panel.View().viewport()->repaint();
}

// Loads `file` into a shown window, opens the dock, and times the graph of
// `timed` shown after a move from `other`.
void ShowGraph(benchmark::State& state, const fs::path& file, const char* openAction, const char* panelName,
               std::uint32_t timed, std::uint32_t other) {
  GraphBenchDialogs dialogs;
  Dialogs::Install(&dialogs);
  {
    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    window.document().Load(QString::fromStdString(file.string()));
    WaitLoaded(window);
    window.findChild<QAction*>(openAction)->trigger();
    auto& panel = *window.findChild<GraphPanel*>(panelName);
    // The call graph's depths: the arguments, where given.
    if (auto* calls = qobject_cast<tolvane::gui::CallGraphPanel*>(&panel); calls && state.range(0) > 0)
      calls->SetDepths(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)));
    std::size_t nodes = 0;
    for (auto _ : state) {
      state.PauseTiming();
      GoAndDraw(window, dialogs, panel, other);
      state.ResumeTiming();
      GoAndDraw(window, dialogs, panel, timed);
      nodes = panel.View().DrawnNodes().size();
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    if (dialogs.failed || nodes == 0) state.SkipWithError("no graph was drawn");
  }
  Dialogs::Install(nullptr);
}

void BM_FlowGraphOf500BlocksShown(benchmark::State& state) {
  constexpr std::uint32_t kGroups = 125;  // four blocks each
  const fs::path file = WriteLines(tolvane::bench::RoutineOfGroupsHex(kGroups), "tolvane-graph-bench-500.hex");
  ShowGraph(state, file, "openFlowGraph", "flowGraph", tolvane::bench::kGraphMain,
            tolvane::bench::RoutineOfGroupsCallee(kGroups));
  std::error_code ec;
  fs::remove(file, ec);
}

// The routine of the 2 MB image with the most callers and callees, and
// another.
std::pair<std::uint32_t, std::uint32_t> BusiestAndAnother(const tolvane::Analysis& analysis) {
  std::uint32_t busiest = 0, another = 0;
  std::size_t most = 0;
  for (const tolvane::Routine& r : analysis.Routines()) {
    if (r.calls.size() + r.callers.size() > most) {
      most = r.calls.size() + r.callers.size();
      busiest = r.entry;
    }
    if (another == 0 && !r.vector && r.calls.empty()) another = r.entry;
  }
  return {busiest, another};
}

void BM_CallGraphOf2MShown(benchmark::State& state) {
  const fs::path file =
      WriteLines(tolvane::bench::GenerateImage(tolvane::bench::ImageKind::k2M), "tolvane-graph-bench-2m.hex");
  const auto [busiest, another] = [&] {
    // The routines as the window's own analysis finds them.
    GraphBenchDialogs quiet;
    Dialogs::Install(&quiet);
    MainWindow probe;
    probe.document().Load(QString::fromStdString(file.string()));
    WaitLoaded(probe);
    Dialogs::Install(nullptr);
    return BusiestAndAnother(probe.document().Analysis());
  }();
  ShowGraph(state, file, "openCallGraph", "callGraph", busiest, another);
  std::error_code ec;
  fs::remove(file, ec);
}

BENCHMARK(BM_FlowGraphOf500BlocksShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// As the dock opens (a caller, two levels of callees), and as deep as its
// depths go (nine and nine, within the bound of routines).
BENCHMARK(BM_CallGraphOf2MShown)
    ->Args({1, 2})
    ->Args({9, 9})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace
