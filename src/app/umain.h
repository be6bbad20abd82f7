#pragma once
// The main window: three panes (the HEX file's lines, the word list, the
// listing), the Open and Save buttons, and the open and save flows. Every rule
// of the disassembly lives in the core; the window drives one Disassembler.
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "listing/disassembler.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;

namespace tolvane::gui {

class TfDevice;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The file dialog's filter and the extension added to a typed name.
  static constexpr const char* kHexFilter = "Hex files (*.hex)";
  static constexpr const char* kHexSuffix = "hex";

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  Disassembler& State() { return dis_; }
  // The file name the file dialog holds: the last file chosen, dropped or given
  // at start; empty before that. Save writes beside it.
  const QString& OpenFileName() const { return openFileName_; }

  // Start-up options, set before the window is first shown. A start file is
  // loaded at start (after the device dialog) in place of asking for a file.
  void SetStartFile(const QString& fileName) { startFile_ = fileName; }
  // Answers the device dialog of the start-up run as a double click on this
  // device would: Device := name, IncPath := the dialog's include folder.
  void SetStartDevice(const QString& name) { startDevice_ = name; hasStartDevice_ = true; }

  QWidget* Panel1;
  QPushButton* btnOpen;
  QPushButton* btnSave;
  QLabel* Label1;
  QWidget* Panel2;
  QWidget* Panel3;
  QWidget* Panel4;
  QSplitter* Splitter2;
  QPlainTextEdit* meHex;
  QPlainTextEdit* meWords;
  QPlainTextEdit* meOut;
  TfDevice* fDevice;

  // The open flow: device dialog, include file, file dialog, load.
  void btnOpenClick();
  // Writes the text of meOut beside the HEX file.
  void btnSaveClick();
  // Reads the HEX file, lists it and fills the three panes. Throws on failure
  // (after the buttons and the cursor are back).
  void LoadHexFile(const QString& fileName);

  // A pane's text for these lines: bytes shown as Latin-1, one line per item;
  // a CR LF inside an item (after a RETURN) starts a further line.
  static QString PaneText(const std::vector<std::string>& lines);
  static QString PaneText(const TextLines& lines);
  // The lines of a pane's text as 8-bit text: split at line ends, each
  // character turned back into its Latin-1 byte ('?' for one outside Latin-1);
  // an empty pane has no lines.
  static std::vector<std::string> PaneLines(const QPlainTextEdit& pane);

 signals:
  // The run of the open flow that the first showing starts has ended, however
  // it ended.
  void StartUpFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void StartUp();
  // The open flow with the file already known (empty: ask for it).
  void OpenFlow(const QString& knownFile);
  // Shows the device dialog and reads the chosen device's include file.
  // Throws when the include file cannot be read.
  void ChooseDevice();
  void ShowError(const QString& file, const std::exception& e);
  void SetPane(QPlainTextEdit* pane, const std::vector<std::string>& lines);
  void SetPane(QPlainTextEdit* pane, const TextLines& lines);

  Disassembler dis_;
  bool firstShow_ = true;
  QString openFileName_;
  QString startFile_;
  QString startDevice_;
  bool hasStartDevice_ = false;
};

}  // namespace tolvane::gui
