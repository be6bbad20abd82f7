// How long the main window takes to open a program image: read the HEX file,
// list it and show the three panes, drawn once, in the real window (offscreen).
// The aims: the 128 KB image in at most 0.1 s, the 2 MB image in at most 1.0 s
// with the process staying under 300 MB. And how long the references dock
// takes to list a register's 1,000 accesses when the caret moves onto one of
// them (at most 50 ms). Run one image per process to read its
// peak memory (--benchmark_filter=2M): the counter peak_rss_mb is the peak of
// the whole process so far. The window is driven as the tests drive it: loads
// through its document, the open flow through its action, with the dialogs
// answered through the Dialogs seam. And how long a rename of a routine of
// the 2 MB image takes, from the Rename action until the listing (or the
// source) and the docks show the new name (at most 100 ms), and a mark of
// data as code and back.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string_view>

#include "device/discovery.h"
#include "device_dialog.h"
#include "dialogs.h"
#include "document.h"
// GCC 12 takes the optional in the image writer for uninitialised once it is
// inlined here at -O2 (a false alarm).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "image_gen.h"
#pragma GCC diagnostic pop
#include "lineview.h"
#include "main_window.h"

namespace {

namespace fs = std::filesystem;
using tolvane::gui::Dialogs;
using tolvane::gui::MainWindow;

fs::path g_image;  // the image the file dialog answers with

fs::path WriteImage(tolvane::bench::ImageKind kind, const char* name) {
  const fs::path path = fs::temp_directory_path() / name;
  if (fs::exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  for (const auto& line : tolvane::bench::GenerateImage(kind)) out << line << "\r\n";
  return path;
}

// CPU time of the whole process (all threads), in seconds.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Page faults of the whole process so far (those the kernel handled without
// reading from disk).
double MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_minflt);
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Answers the device dialog with 18F452 (when gputils' include files are
// there), as "Open file..." with the device chosen before would, and the file
// dialog with the image.
class BenchDialogs : public Dialogs {
 public:
  QString OpenFileName(QWidget*, const QString&, const QString&, const QString&, const QString&) override {
    return QString::fromStdString(g_image.string());
  }
  void Error(QWidget*, const QString&, const QString& message) override {
    std::fprintf(stderr, "error: %s\n", qPrintable(message));
    failed = true;
  }
  QString Text(QWidget*, const QString&, const QString&, const QString&) override { return text; }
  int Exec(QDialog& dialog) override {
    auto& devices = static_cast<tolvane::gui::DeviceDialog&>(dialog);
    if (!tolvane::DefaultIncDir().empty()) devices.SetChoice({tolvane::DefaultIncDir(), "18f452"});
    dialog.findChild<QPushButton*>("openFile")->click();
    return dialog.result();
  }
  bool failed = false;
  QString text;  // what the Rename and Comment dialogs are answered with
};

// Lets a load that runs on the pool end and fill the panes, waiting for it
// without spinning.
void WaitForLoad(MainWindow& window) {
  if (!window.document().IsLoading()) return;
  QEventLoop loop;
  const tolvane::gui::Document* document = &window.document();
  for (auto end : {&tolvane::gui::Document::Loaded, &tolvane::gui::Document::LoadCancelled})
    QObject::connect(document, end, &loop, &QEventLoop::quit);
  QObject::connect(document, &tolvane::gui::Document::LoadFailed, &loop, &QEventLoop::quit);
  loop.exec();
}

void ShowPanes(MainWindow& window) {
  window.repaint();
  QCoreApplication::processEvents();
}

// Shows the window and lets the open flow of its first showing (which chooses
// the device and loads g_image once) end.
void ShowAndStart(MainWindow& window) {
  window.show();
  QCoreApplication::processEvents();
  WaitForLoad(window);
}

// A load: read, decode, list, index, fill and draw the three panes.
void WindowLoad(benchmark::State& state, tolvane::bench::ImageKind kind, const char* name) {
  g_image = WriteImage(kind, name);
  BenchDialogs dialogs;
  Dialogs::Install(&dialogs);
  MainWindow window;
  ShowAndStart(window);
  const QString file = QString::fromStdString(g_image.string());
  const double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state) {
    window.document().Load(file);
    WaitForLoad(window);
    ShowPanes(window);
  }
  // On a shared machine the wall time waits for other work; this is the
  // process's own CPU time (every thread) per load.
  state.counters["process_cpu_ms"] =
      (ProcessCpuSeconds() - cpuBefore) * 1000.0 / static_cast<double>(state.iterations());
  state.counters["source_lines"] = static_cast<double>(window.document().Source().Rows());
  state.counters["device_selected"] = window.document().Core().deviceSelected() ? 1 : 0;
  state.counters["peak_rss_mb"] = PeakRssMb();
  Dialogs::Install(nullptr);
  if (dialogs.failed || !window.document().IsOpen()) state.SkipWithError("the load reported an error");
}

// A fresh window started on the 2 MB image as the program starts it (a start
// file and a start device, no dialog), until its panes are drawn: the first
// load of the process, on a heap nothing was made on yet. Run it in a
// process of its own (--benchmark_filter=Start2M) to see the cold start;
// Qt's own start (the QApplication) is not in it.
void BM_WindowStart2M(benchmark::State& state) {
  g_image = WriteImage(tolvane::bench::ImageKind::k2M, "tolvane-window-bench-2m.hex");
  BenchDialogs dialogs;
  Dialogs::Install(&dialogs);
  const double faultsBefore = MinorFaults();
  const double cpuBefore = ProcessCpuSeconds();
  std::size_t lines = 0;
  std::unique_ptr<MainWindow> window;  // its end is no part of its start
  for (auto _ : state) {
    window = std::make_unique<MainWindow>();
    window->SetStartFile(QString::fromStdString(g_image.string()));
    if (!tolvane::DefaultIncDir().empty()) window->SetStartDevice("18F452");
    QEventLoop loop;
    QObject::connect(window.get(), &MainWindow::StartUpFinished, &loop, &QEventLoop::quit);
    window->show();
    loop.exec();
    ShowPanes(*window);
    lines = window->document().Source().Rows();
  }
  state.counters["page_faults"] = (MinorFaults() - faultsBefore) / static_cast<double>(state.iterations());
  state.counters["process_cpu_ms"] =
      (ProcessCpuSeconds() - cpuBefore) * 1000.0 / static_cast<double>(state.iterations());
  state.counters["source_lines"] = static_cast<double>(lines);
  state.counters["peak_rss_mb"] = PeakRssMb();
  Dialogs::Install(nullptr);
  if (dialogs.failed || lines == 0) state.SkipWithError("the start did not show the image");
}

void BM_WindowLoad128K(benchmark::State& state) {
  WindowLoad(state, tolvane::bench::ImageKind::k128K, "tolvane-window-bench-128k.hex");
}
void BM_WindowLoad2M(benchmark::State& state) {
  WindowLoad(state, tolvane::bench::ImageKind::k2M, "tolvane-window-bench-2m.hex");
}

// The whole Open click: device dialog answered, include file read, file dialog
// answered, load, panes drawn.
void BM_WindowOpenFlow128K(benchmark::State& state) {
  g_image = WriteImage(tolvane::bench::ImageKind::k128K, "tolvane-window-bench-128k.hex");
  BenchDialogs dialogs;
  Dialogs::Install(&dialogs);
  MainWindow window;
  ShowAndStart(window);
  auto* open = window.findChild<QAction*>("open");
  for (auto _ : state) {
    open->trigger();
    WaitForLoad(window);  // the action starts the load on the pool
    ShowPanes(window);
  }
  state.counters["device_selected"] = window.document().Core().deviceSelected() ? 1 : 0;
  Dialogs::Install(nullptr);
  if (dialogs.failed || !window.document().IsOpen()) state.SkipWithError("the open flow failed");
}

// An image whose program writes one register (LATB) 1,000 times, then loops.
fs::path WriteRegisterImage() {
  const fs::path path = fs::temp_directory_path() / "tolvane-window-bench-refs.hex";
  constexpr int kAccesses = 1000;
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < kAccesses; ++i) bytes.insert(bytes.end(), {0x8A, 0x6E});  // MOVWF LATB, ACCESS
  bytes.insert(bytes.end(), {0xFF, 0xD7});                                      // BRA $
  std::vector<std::string> lines;
  tolvane::bench::HexImageWriter out(lines);
  out.Data(0, bytes);
  out.End();
  std::ofstream file(path, std::ios::binary);
  for (const auto& line : lines) file << line << "\r\n";
  return path;
}

// The caret moves from the header onto the first MOVWF LATB: the references
// dock lists the register's accesses and is drawn.
void BM_ReferencesOfARegisterUsed1000Times(benchmark::State& state) {
  g_image = WriteRegisterImage();
  BenchDialogs dialogs;
  Dialogs::Install(&dialogs);
  MainWindow window;
  ShowAndStart(window);
  auto* listing = window.findChild<tolvane::gui::LineView*>("sourcePane");
  auto* references = window.findChild<QWidget*>("referencesDock");
  std::size_t first = 0;
  while (first < listing->LineCount() && listing->InfoOf(first).kind != tolvane::LineKind::kInstruction) ++first;
  for (auto _ : state) {
    listing->GoToLine(0);
    listing->GoToLine(first);
    references->repaint();
    QCoreApplication::processEvents();
  }
  const auto* rows = window.findChild<QAbstractItemView*>("referenceView");
  state.counters["rows"] = rows ? rows->model()->rowCount() : 0;
  Dialogs::Install(nullptr);
  if (dialogs.failed || !rows || rows->model()->rowCount() != 1000) state.SkipWithError("no 1,000 references listed");
  std::error_code ec;
  fs::remove(g_image, ec);
}

// Installs the dialogs and shows the window, which opens the 2 MB image.
void Open2M(BenchDialogs& dialogs, MainWindow& window) {
  g_image = WriteImage(tolvane::bench::ImageKind::k2M, "tolvane-window-bench-2m.hex");
  Dialogs::Install(&dialogs);
  ShowAndStart(window);
}

// View > Listing on the 2 MB image just loaded: the listing made with its
// line table, indexed and drawn in the annotated source's place.
void BM_ListingView2M(benchmark::State& state) {
  BenchDialogs dialogs;
  MainWindow window;
  Open2M(dialogs, window);
  auto* showListing = window.findChild<QAction*>("showListing");
  const QString file = QString::fromStdString(g_image.string());
  for (auto _ : state) {
    state.PauseTiming();
    if (showListing->isChecked()) showListing->trigger();
    window.document().Load(file);  // a fresh document, whose listing is not made yet
    WaitForLoad(window);
    ShowPanes(window);
    state.ResumeTiming();
    showListing->trigger();
    ShowPanes(window);
  }
  auto* listing = window.findChild<tolvane::gui::LineView*>("listingPane");
  state.counters["listing_lines"] = static_cast<double>(listing->LineCount());
  state.counters["peak_rss_mb"] = PeakRssMb();
  Dialogs::Install(nullptr);
  if (dialogs.failed || listing->LineCount() == 0) state.SkipWithError("no listing shown");
}

// The routine of the 2 MB image with the most callers among those the code
// view (the source, or the listing) has a label line for, and the window
// with its caret on the routine's label in that view.
std::uint32_t MostCalledRoutine(const MainWindow& window, bool source) {
  const auto* listing = window.findChild<tolvane::gui::LineView*>(source ? "sourcePane" : "listingPane");
  std::set<std::int64_t> labelled;
  for (std::size_t line = 0; line < listing->LineCount(); ++line)
    if (listing->InfoOf(line).kind == tolvane::LineKind::kLabel) labelled.insert(listing->InfoOf(line).address);
  const tolvane::Routine* most = nullptr;
  for (const tolvane::Routine& r : window.document().Analysis().Routines())
    if (!r.vector && labelled.count(r.entry) && (!most || r.callers.size() > most->callers.size())) most = &r;
  return most ? most->entry : 0;
}

void PutCaretAt(MainWindow& window, bool source, std::uint32_t address) {
  auto* pane = window.findChild<tolvane::gui::LineView*>(source ? "sourcePane" : "listingPane");
  for (std::size_t line = 0; line < pane->LineCount(); ++line)
    if (pane->InfoOf(line).address == address && pane->InfoOf(line).kind == tolvane::LineKind::kLabel) {
      pane->GoToLine(line);
      return;
    }
}

bool ShowsName(const tolvane::gui::LineView& pane, std::uint32_t address, const QString& name) {
  for (std::size_t line = 0; line < pane.LineCount(); ++line)
    if (pane.InfoOf(line).address == address && pane.InfoOf(line).kind == tolvane::LineKind::kLabel)
      return pane.Line(line).find(name.toStdString()) != std::string_view::npos;
  return false;
}

// Edit > Rename on the label of the routine with the most callers, named
// by turns "bench_a" and "bench_b": the document takes the name, the code view
// shown (the listing, or with `source` the source), the routines dock and the
// references dock show it, drawn.
void RenameRoutine(benchmark::State& state, bool source) {
  BenchDialogs dialogs;
  MainWindow window;
  Open2M(dialogs, window);
  auto* showListing = window.findChild<QAction*>("showListing");
  if (showListing->isChecked() == source) showListing->trigger();
  ShowPanes(window);
  const std::uint32_t routine = MostCalledRoutine(window, source);
  PutCaretAt(window, source, routine);
  auto* rename = window.findChild<QAction*>("rename");
  auto* labels = window.findChild<QWidget*>("labelsDock");
  auto* references = window.findChild<QWidget*>("referencesDock");
  int n = 0;
  const double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state) {
    dialogs.text = ++n % 2 ? "bench_a" : "bench_b";
    rename->trigger();
    ShowPanes(window);
    labels->repaint();
    references->repaint();
  }
  state.counters["process_cpu_ms"] =
      (ProcessCpuSeconds() - cpuBefore) * 1000.0 / static_cast<double>(state.iterations());
  auto* pane = window.findChild<tolvane::gui::LineView*>(source ? "sourcePane" : "listingPane");
  const auto* rows = window.findChild<QAbstractItemView*>("referenceView");
  state.counters["callers"] = rows ? rows->model()->rowCount() : 0;
  Dialogs::Install(nullptr);
  if (dialogs.failed || !ShowsName(*pane, routine, dialogs.text)) state.SkipWithError("the new name is not shown");
}

void BM_RenameRoutine2MListing(benchmark::State& state) { RenameRoutine(state, false); }
void BM_RenameRoutine2MSource(benchmark::State& state) { RenameRoutine(state, true); }

// Edit > Mark as data on the routine's first instruction, then Undo: the
// analysis, the listing and the views made again twice.
void BM_MarkAndUndo2M(benchmark::State& state) {
  BenchDialogs dialogs;
  MainWindow window;
  Open2M(dialogs, window);
  auto* showListing = window.findChild<QAction*>("showListing");
  if (!showListing->isChecked()) showListing->trigger();
  auto* pane = window.findChild<tolvane::gui::LineView*>("listingPane");
  const std::uint32_t routine = MostCalledRoutine(window, false);
  PutCaretAt(window, false, routine);
  pane->GoToLine(pane->Caret().line + 1);  // the instruction under the label
  auto* mark = window.findChild<QAction*>("markData");
  auto* undo = window.findChild<QAction*>("undo");
  bool marked = true;
  for (auto _ : state) {
    mark->trigger();
    ShowPanes(window);
    marked = marked && undo->isEnabled();
    undo->trigger();
    ShowPanes(window);
  }
  Dialogs::Install(nullptr);
  if (dialogs.failed || !marked) state.SkipWithError("the mark failed");
}

BENCHMARK(BM_WindowStart2M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WindowLoad128K)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WindowLoad2M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WindowOpenFlow128K)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ListingView2M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ReferencesOfARegisterUsed1000Times)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_RenameRoutine2MListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_RenameRoutine2MSource)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_MarkAndUndo2M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Fresh settings: the device dialog lists gputils' header folder.
  QTemporaryDir settings;
  qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Tolvane");
  QCoreApplication::setApplicationName("Tolvane");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove(fs::temp_directory_path() / "tolvane-window-bench-128k.hex", ec);
  fs::remove(fs::temp_directory_path() / "tolvane-window-bench-2m.hex", ec);
  return 0;
}
