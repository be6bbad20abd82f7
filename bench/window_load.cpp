// How long the main window takes to open a 128 KB program image: read the HEX
// file, list it and show the three panes, drawn once, in the real window
// (offscreen). The aim is under half a second of wall time. Nearly all of it is
// the text panes taking in some 150,000 lines; the core's part is small.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "device/discovery.h"
#include "dialogs.h"
// GCC 12 takes the optional in the image writer for uninitialised once it is
// inlined here at -O2 (a false alarm).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "image_gen.h"
#pragma GCC diagnostic pop
#include "udevice.h"
#include "umain.h"

namespace {

namespace fs = std::filesystem;
using tolvane::gui::Dialogs;
using tolvane::gui::TForm1;

fs::path g_image;  // the 128 KB image, written once

fs::path WriteImage() {
  const fs::path path = fs::temp_directory_path() / "tolvane-window-bench-128k.hex";
  std::ofstream out(path, std::ios::binary);
  for (const auto& line : tolvane::bench::GenerateImage(tolvane::bench::ImageKind::k128K))
    out << line << "\r\n";
  return path;
}

// Answers the device dialog with 18F452 (when gputils' include files are
// there) and the file dialog with the image.
class BenchDialogs : public Dialogs {
 public:
  QString OpenFileName(QWidget*, const QString&, const QString&, const QString&,
                       const QString&) override {
    return QString::fromStdString(g_image.string());
  }
  void Error(QWidget*, const QString&, const QString& text) override {
    std::fprintf(stderr, "error: %s\n", qPrintable(text));
    failed = true;
  }
  int Exec(QDialog& dialog) override {
    auto& dlg = static_cast<tolvane::gui::TfDevice&>(dialog);
    dlg.Button1Click();
    return QDialog::Accepted;
  }
  bool failed = false;
};

void ShowPanes(TForm1& form) {
  form.repaint();
  QCoreApplication::processEvents();
}

// LoadHexFile: read, decode, list, fill and draw the three panes.
void BM_WindowLoad128K(benchmark::State& state) {
  BenchDialogs dialogs;
  Dialogs::Install(&dialogs);
  TForm1 form;
  if (!tolvane::DefaultIncDir().empty()) form.State().SelectDevice(tolvane::DefaultIncDir(), "18F452");
  form.show();
  QCoreApplication::processEvents();  // the start-up open flow
  const QString file = QString::fromStdString(g_image.string());
  for (auto _ : state) {
    form.LoadHexFile(file);
    ShowPanes(form);
  }
  state.counters["listing_lines"] = static_cast<double>(form.State().slListing.size());
  state.counters["pane_lines"] = form.meOut->blockCount();
  Dialogs::Install(nullptr);
  if (dialogs.failed) state.SkipWithError("the load reported an error");
}

// The whole Open click: device dialog answered, include file read, file dialog
// answered, load, panes drawn.
void BM_WindowOpenFlow128K(benchmark::State& state) {
  BenchDialogs dialogs;
  Dialogs::Install(&dialogs);
  TForm1 form;
  form.show();
  QCoreApplication::processEvents();
  form.State().Device = tolvane::DefaultIncDir().empty() ? "" : "18F452";
  for (auto _ : state) {
    form.btnOpen->click();
    ShowPanes(form);
  }
  state.counters["device_selected"] = form.State().DeviceSelected ? 1 : 0;
  Dialogs::Install(nullptr);
  if (dialogs.failed || form.Label1->text().isEmpty()) state.SkipWithError("the open flow failed");
}

BENCHMARK(BM_WindowLoad128K)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WindowOpenFlow128K)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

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
  g_image = WriteImage();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove(g_image, ec);
  return 0;
}
