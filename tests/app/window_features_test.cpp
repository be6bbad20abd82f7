// The main window as a reader's tool: menus and shortcuts, find and go to, the
// status bar, kept state, drops anywhere, the load on its own thread with
// Cancel, unsaved edits, the pane layout.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWindow>
#include <QtTest/QTest>
#include <fstream>

#include "app_test_support.h"
#include "lineview.h"
#include "listing/memory_map.h"
#include "memorymap.h"
#include "version.h"

namespace tolvane::gui::test {
namespace {

namespace fs = std::filesystem;
using Events = std::vector<std::string>;

QString Blink() { return QString(TOLVANE_SOURCE_DIR) + "/examples/blink.hex"; }

QString CopyToCwdForDrop(const QString& file) {
  const fs::path target = fs::current_path() / "dropped.hex";
  fs::copy_file(file.toStdString(), target, fs::copy_options::overwrite_existing);
  return QString::fromStdString(target.string());
}

// A window showing examples/blink.hex listed for the 18F452.
class BlinkTest : public AppTest {
 protected:
  void Open(TForm1& form) {
    dialogs.devicePlans.push_back(Pick("18f452"));
    dialogs.fileAnswers.push_back(Blink());
    ShowAndStart(form);
    ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors[0].toStdString();
    ASSERT_GT(form.meOut->LineCount(), 50u);
  }
  static std::string CaretLine(const LineView& pane) { return std::string(pane.Line(pane.Caret().line)); }
  // Makes the window the active one, so that its shortcuts work (offscreen,
  // the device dialog shown last may still count as active).
  static void Activate(TForm1& form) {
    QApplication::setActiveWindow(&form);
    ASSERT_EQ(QApplication::activeWindow(), &form);
  }
};

// A HEX file of `records` 16-byte records: big enough that its load is still
// running when the test looks.
QString WriteBigHex(const fs::path& folder, int records) {
  const fs::path path = folder / "big.hex";
  std::ofstream out(path, std::ios::binary);
  out << ":020000040000FA\r\n";
  for (int r = 0; r < records; ++r) {
    const int address = (r * 16) & 0xFFFF;
    if (address == 0 && r > 0) {
      const int upper = (r * 16) >> 16;
      char ext[32];
      std::snprintf(ext, sizeof ext, ":02000004%04X%02X\r\n", upper,
                    (0x100 - ((2 + 4 + (upper >> 8) + (upper & 0xFF)) & 0xFF)) & 0xFF);
      out << ext;
    }
    char line[64];
    int sum = 16 + (address >> 8) + (address & 0xFF);
    std::string data;
    for (int i = 0; i < 16; ++i) {
      const int byte = (r * 7 + i * 13) & 0xFF;
      sum += byte;
      char b[3];
      std::snprintf(b, sizeof b, "%02X", byte);
      data += b;
    }
    std::snprintf(line, sizeof line, ":10%04X00%s%02X\r\n", address, data.c_str(), (0x100 - (sum & 0xFF)) & 0xFF);
    out << line;
  }
  out << ":00000001FF\r\n";
  return QString::fromStdString(path.string());
}

TEST_F(BlinkTest, MenusCarryTheCommandsWithQtsStandardKeys) {
  TForm1 form;
  QStringList menus;
  for (QAction* a : form.MenuBar->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&View", "&Help"}));
  const std::vector<std::pair<QAction*, QKeySequence>> keys = {
      {form.actOpen, QKeySequence(QKeySequence::Open)},
      {form.actSave, QKeySequence(QKeySequence::Save)},
      {form.actQuit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {form.actSaveAsSource, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
      {form.actCopy, QKeySequence(QKeySequence::Copy)},
      {form.actSelectAll, QKeySequence(QKeySequence::SelectAll)},
      {form.actFind, QKeySequence(QKeySequence::Find)},
      {form.actFindNext, QKeySequence(QKeySequence::FindNext)},
      {form.actFindPrevious, QKeySequence(QKeySequence::FindPrevious)},
      {form.actGoTo, QKeySequence(Qt::CTRL | Qt::Key_G)},
      {form.actZoomIn, QKeySequence(QKeySequence::ZoomIn)},
      {form.actZoomOut, QKeySequence(QKeySequence::ZoomOut)},
  };
  for (const auto& [action, key] : keys) {
    SCOPED_TRACE(action->objectName().toStdString());
    EXPECT_EQ(action->shortcut(), key);
    EXPECT_FALSE(key.isEmpty());
  }
  EXPECT_EQ(QKeySequence(QKeySequence::Open), QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_EQ(QKeySequence(QKeySequence::FindNext), QKeySequence(Qt::Key_F3));

  // The buttons run the actions.
  QSignalSpy open(form.actOpen, &QAction::triggered);
  QSignalSpy save(form.actSave, &QAction::triggered);
  ShowAndStart(form);
  ClickOpen(form);
  QTest::mouseClick(form.btnSave, Qt::LeftButton);
  EXPECT_EQ(open.count(), 1);
  EXPECT_EQ(save.count(), 1);
}

TEST_F(BlinkTest, KeysOpenSaveAndQuit) {
  TForm1 form;
  const fs::path hex = Cwd() / "blink.hex";
  fs::copy_file(Blink().toStdString(), hex);
  ShowAndStart(form);  // both dialogs cancelled
  Activate(form);

  dialogs.events.clear();
  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(QString::fromStdString(hex.string()));
  QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
  WaitLoaded(form);
  EXPECT_EQ(dialogs.events, (Events{"device", "file"}));
  EXPECT_EQ(form.Label1->text().toStdString(), hex.string());

  QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(fs::exists(Cwd() / "blink.hex.disasm.txt"));
  EXPECT_TRUE(form.StatusBar->currentMessage().startsWith("Saved to ")) << form.StatusBar->currentMessage().toStdString();
  EXPECT_TRUE(form.StatusBar->currentMessage().endsWith("blink.hex.disasm.txt"));

  QTest::keyClick(&form, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(form.isVisible());
}

TEST(Program, VersionOptionPrintsTheVersion) {
  QProcess program;
  program.start(TOLVANE_APP, {"--version"});
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(program.readAllStandardOutput(), QByteArray("tolvane ") + tolvane::kVersion + "\n");
}

TEST_F(BlinkTest, SaveAsSourceWritesTheCoresSourceOfTheImage) {
  TForm1 form;
  Open(form);
  form.meOut->GoToLine(0);
  form.meOut->InsertText("; edited\n");  // the listing pane has no say in the source
  const fs::path target = Cwd() / "blink.hex.disasm.asm";
  dialogs.saveAnswers.push_back(QString());  // cancelled: nothing written
  form.actSaveAsSource->trigger();
  EXPECT_FALSE(fs::exists(target));
  dialogs.saveAnswers.push_back(QString::fromStdString(target.string()));
  form.actSaveAsSource->trigger();
  ASSERT_EQ(dialogs.saveStarts.size(), 2u);
  EXPECT_TRUE(dialogs.saveStarts[1].endsWith("/blink.hex.disasm.asm")) << dialogs.saveStarts[1].toStdString();
  const std::string text = ReadBytes(target);
  EXPECT_TRUE(text.starts_with("; blink.hex as gpasm source")) << text.substr(0, 80);
  EXPECT_NE(text.find("\tprocessor\tp18f452\n"), std::string::npos);
  EXPECT_NE(text.find("\tbtg\tLATB, LATB0, ACCESS\n"), std::string::npos);
  EXPECT_EQ(text.find("; edited"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(dialogs.events, (Events{"device", "file", "save", "save"}));
  EXPECT_EQ(form.StatusBar->currentMessage(), "Saved to " + QString::fromStdString(target.string()));
}

TEST_F(BlinkTest, InstructionSetChoiceListsTheFileAgain) {
  TForm1 form;
  Open(form);
  EXPECT_TRUE(form.actSetAuto->isChecked());
  const auto header = [&form] {
    for (std::size_t i = 0; i < 20 && i < form.meOut->LineCount(); ++i)
      if (std::string(form.meOut->Line(i)).starts_with("; Decoded with")) return std::string(form.meOut->Line(i));
    return std::string();
  };
  EXPECT_EQ(header(), "");  // blink.hex: the 18F452 has no XINST bit
  form.actSetExtended->trigger();
  WaitLoaded(form);
  EXPECT_TRUE(form.actSetExtended->isChecked());
  EXPECT_EQ(header(), "; Decoded with the extended instruction set: the extended set was chosen.");
  form.actSetStandard->trigger();
  WaitLoaded(form);
  EXPECT_EQ(header(), "");

  // Edits in the listing are not thrown away unasked.
  form.meOut->GoToLine(0);
  form.meOut->InsertText("; edited\n");
  dialogs.unsavedAnswers.push_back(FakeDialogs::Unsaved::Cancel);
  form.actSetExtended->trigger();
  EXPECT_FALSE(form.IsLoading());
  EXPECT_TRUE(form.actSetStandard->isChecked());
  EXPECT_EQ(std::string(form.meOut->Line(0)), "; edited");
}

TEST_F(BlinkTest, HelpShowsVersionLicenceAndTheKeys) {
  TForm1 form;
  form.actAbout->trigger();
  form.actShortcuts->trigger();
  ASSERT_EQ(dialogs.infos.size(), 2u);
  EXPECT_TRUE(dialogs.infos[0].contains(QString("Tolvane ") + tolvane::kVersion));
  EXPECT_TRUE(dialogs.infos[0].contains("Licence"));
  for (const char* key : {"Ctrl+O", "Ctrl+S", "Ctrl+F", "F3", "Shift+F3", "Ctrl+G", "Ctrl+Q"})
    EXPECT_TRUE(dialogs.infos[1].contains(key)) << key;
}

TEST_F(BlinkTest, FindBarFindsForwardBackwardAndWraps) {
  TForm1 form;
  Open(form);
  Activate(form);
  QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(form.FindBar->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), form.edFind);

  QTest::keyClicks(form.edFind, "rcall");
  QTest::keyClick(form.edFind, Qt::Key_Return);
  EXPECT_EQ(form.meOut->SelectedText(), "RCALL") << "found without regard to case";
  const std::size_t first = form.meOut->Caret().line;
  EXPECT_TRUE(CaretLine(*form.meOut).starts_with("\tRCALL"));

  // F3 goes on to the call's label operand on the same line, then to the
  // label line itself; Shift+F3 goes back.
  QTest::keyClick(&form, Qt::Key_F3);
  EXPECT_EQ(form.meOut->Caret().line, first);
  EXPECT_EQ(form.meOut->Anchor().column, 18u);
  QTest::keyClick(&form, Qt::Key_F3);
  EXPECT_TRUE(CaretLine(*form.meOut).starts_with("L_000094_RCALL"));
  QTest::keyClick(&form, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(form.meOut->Caret().line, first);
  EXPECT_EQ(form.meOut->Anchor().column, 18u);
  EXPECT_TRUE(form.lblFind->text().isEmpty());
  // Past the last match the search starts again at the top.
  QTest::keyClick(&form, Qt::Key_F3);
  QTest::keyClick(&form, Qt::Key_F3);
  EXPECT_EQ(form.meOut->Caret().line, first);
  EXPECT_EQ(form.meOut->Anchor().column, 1u);
  EXPECT_EQ(form.lblFind->text(), "Continued from the top");
  QTest::keyClick(&form, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_TRUE(CaretLine(*form.meOut).starts_with("L_000094_RCALL"));
  EXPECT_EQ(form.lblFind->text(), "Continued from the end");

  form.cbMatchCase->setChecked(true);
  const LineView::Pos at = form.meOut->Caret();
  EXPECT_FALSE(form.FindNext());
  EXPECT_EQ(form.lblFind->text(), "Not found");
  EXPECT_EQ(form.meOut->Caret(), at) << "a failed search moves nothing";

  QTest::keyClick(form.edFind, Qt::Key_Escape);
  EXPECT_FALSE(form.FindBar->isVisible());
}

TEST_F(BlinkTest, GoToTakesHexAddressesInEveryFormAndLabelNames) {
  TForm1 form;
  Open(form);
  const std::vector<std::pair<QString, std::string>> cases = {
      {"0x4C", "L_000076_BNZ"}, {"$004C", "L_000076_BNZ"}, {"4c", "L_000076_BNZ"},
      {"0x5E", "L_000094_RCALL"}, {" L_000110_CALL ", "L_000110_CALL"}, {"L_000136_BZ", "L_000136_BZ"},
  };
  for (const auto& [typed, label] : cases) {
    SCOPED_TRACE(typed.toStdString());
    form.meOut->GoToLine(0);
    EXPECT_TRUE(form.GoTo(typed));
    EXPECT_TRUE(CaretLine(*form.meOut).starts_with(label)) << CaretLine(*form.meOut);
  }
  // Through Ctrl+G's dialog; an address without a line is said so.
  dialogs.textAnswers.push_back("0x6E");
  form.actGoTo->trigger();
  EXPECT_TRUE(CaretLine(*form.meOut).starts_with("L_000110_CALL"));
  const std::size_t before = form.meOut->Caret().line;
  for (const QString& typed : {QString("0x4D"), QString("L_999"), QString("nothing")}) {
    EXPECT_FALSE(form.GoTo(typed)) << typed.toStdString();
    EXPECT_EQ(form.meOut->Caret().line, before);
  }
  EXPECT_TRUE(form.StatusBar->currentMessage().contains("nothing"));
}

TEST_F(BlinkTest, StatusBarShowsDeviceCountsTimeAndChecksumPlace) {
  TForm1 form;
  Open(form);
  EXPECT_EQ(form.lblDevice->text(), "Device: 18f452");
  // blink.hex: 56 program words, 42 instruction lines, 8 label lines and two
  // load-address warnings.
  EXPECT_EQ(form.lblCounts->text(), "55 words, 42 instructions, 8 labels, 2 warnings");
  EXPECT_TRUE(form.lblLoadTime->text().startsWith("loaded in ")) << form.lblLoadTime->text().toStdString();
  EXPECT_FALSE(form.lblChecksums->isVisible());
  form.SetChecksumWarnings("2 records with a wrong checksum");
  EXPECT_TRUE(form.lblChecksums->isVisible());
  form.SetChecksumWarnings(QString());
  EXPECT_FALSE(form.lblChecksums->isVisible());

  dialogs.devicePlans.push_back(Unknown());
  dialogs.fileAnswers.push_back(DataFile("small.hex"));
  ClickOpen(form);
  EXPECT_EQ(form.lblDevice->text(), "No device (common SFR names)");
  EXPECT_EQ(form.lblCounts->text(), "4 words, 4 instructions, 1 labels, 0 warnings");
}

TEST_F(BlinkTest, StateIsKeptForTheNextWindow) {
  QStringList opened;
  QList<int> outer, inner;
  {
    TForm1 form;
    Open(form);
    form.resize(700, 500);
    form.move(20, 30);
    auto* panes = form.findChild<QSplitter*>("SplitterPanes");
    form.Splitter2->setSizes({200, 700});
    panes->setSizes({500, 200});
    outer = form.Splitter2->sizes();
    inner = panes->sizes();
    form.SetZoom(2);
    // Open Recent: newest first, each file once.
    for (const QString& f : {DataFile("small.hex"), Blink()}) {
      dialogs.devicePlans.push_back(Pick("18f452"));
      dialogs.fileAnswers.push_back(f);
      ClickOpen(form);
    }
    opened = {Blink(), DataFile("small.hex")};
    EXPECT_EQ(form.RecentFiles(), opened);
    form.close();
  }
  TForm1 next;
  EXPECT_EQ(next.size(), QSize(700, 500));
  EXPECT_EQ(next.meOut->Zoom(), 2);
  QStringList menu;
  for (QAction* a : next.mnRecent->actions()) menu << a->text();
  EXPECT_EQ(menu, opened);

  // The file dialog starts in the last folder; the device dialog preselects
  // the last device, so "Open file..." alone reads it.
  std::string device;
  dialogs.devicePlans.push_back([&device](TfDevice& dlg) {
    if (auto* item = dlg.lbDevices->currentItem(); item && item->isSelected())
      device = item->text().toStdString();
    ClickOpenFile(dlg);
  });
  dialogs.fileRequests.clear();
  ShowAndStart(next);
  EXPECT_EQ(outer.value(0), 200);
  EXPECT_EQ(next.Splitter2->sizes(), outer);
  EXPECT_EQ(next.findChild<QSplitter*>("SplitterPanes")->sizes(), inner);
  EXPECT_EQ(device, "18f452");
  EXPECT_EQ(next.State().deviceName(), "18f452");
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].fileName, QString(TOLVANE_SOURCE_DIR) + "/examples/");

  // A recent file that is gone is said so and leaves the list.
  QSettings().setValue("Files/recent", QStringList{Cwd().string().c_str() + QString("/gone.hex"), Blink()});
  next.OpenRecent(QString::fromStdString((Cwd() / "gone.hex").string()));
  EXPECT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(next.RecentFiles(), QStringList{Blink()});
}

TEST_F(BlinkTest, WindowFitsTheScreenItOpensOn) {
  QSettings().setValue("Window/geometry", QByteArray());
  TForm1 form;
  const QRect available = form.screen()->availableGeometry();
  EXPECT_LE(form.width(), available.width());
  EXPECT_LE(form.height(), available.height());
  EXPECT_TRUE(available.contains(form.geometry())) << "placed on the screen";
}

TEST_F(BlinkTest, DropOnAnyPaneOpensTheFileAndNoPaneTakesItAsText) {
  TForm1 form;
  Open(form);
  const QString shown = form.meOut->toPlainText();
  const QString dropped = CopyToCwdForDrop(DataFile("small.hex"));
  for (QWidget* target : std::initializer_list<QWidget*>{form.meOut->viewport(), form.meHex->viewport(),
                                                         form.meWords->viewport(), form.Label1}) {
    SCOPED_TRACE(target->objectName().toStdString());
    dialogs.events.clear();
    dialogs.devicePlans.push_back(Pick("18f452"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dropped)});
    mime.setText(QUrl::fromLocalFile(dropped).toString());
    // Through the window, as the window system delivers a drop: the widget
    // under the point, or the first of its parents that takes drops, gets it.
    const QPointF at = target->mapTo(&form, target->rect().center());
    QWindow* window = form.windowHandle();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(window, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(window, &drop);
    Settle();
    WaitLoaded(form);
    EXPECT_EQ(dialogs.events, (Events{"device"}));
    EXPECT_EQ(form.Label1->text(), dropped);
    EXPECT_FALSE(form.meOut->toPlainText().contains("file:"));
    EXPECT_FALSE(form.meOut->IsModified());
    // Back to blink for the next drop.
    dialogs.devicePlans.push_back(Pick("18f452"));
    dialogs.fileAnswers.push_back(Blink());
    ClickOpen(form);
    EXPECT_EQ(form.meOut->toPlainText(), shown);
  }
}

TEST_F(AppTest, LoadRunsOnItsOwnThreadAndCancelGivesTheWindowBack) {
  TForm1 form;
  ShowAndStart(form);
  const QString big = WriteBigHex(Cwd(), 40000);
  QSignalSpy finished(&form, &TForm1::LoadFinished);
  form.StartLoad(big);
  ASSERT_TRUE(form.IsLoading());
  EXPECT_FALSE(form.btnOpen->isEnabled());
  EXPECT_FALSE(form.actOpen->isEnabled());
  EXPECT_TRUE(form.pbLoad->isVisibleTo(&form));
  EXPECT_TRUE(form.btnCancel->isVisibleTo(&form));
  // The window keeps handling events while the file loads.
  bool ticked = false;
  QTimer::singleShot(0, &form, [&] { ticked = form.IsLoading(); });
  QTest::qWait(20);
  EXPECT_TRUE(ticked) << "an event was handled during the load";

  QTest::mouseClick(form.btnCancel, Qt::LeftButton);
  EXPECT_FALSE(form.IsLoading());
  ASSERT_EQ(finished.count(), 1);
  EXPECT_FALSE(finished[0][0].toBool());
  EXPECT_TRUE(form.btnOpen->isEnabled());
  EXPECT_FALSE(form.pbLoad->isVisibleTo(&form));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The cancelled load's end changes nothing.
  QTest::qWait(1500);
  EXPECT_EQ(form.meOut->LineCount(), 0u);
  EXPECT_TRUE(form.Label1->text().isEmpty());

  // The next load runs to its end and is shown.
  form.LoadHexFile(big);
  EXPECT_EQ(finished.count(), 2);
  EXPECT_TRUE(finished[1][0].toBool());
  EXPECT_EQ(form.Label1->text(), big);
  EXPECT_EQ(form.meHex->LineCount(), form.State().hexLines().size());
  EXPECT_GT(form.meOut->LineCount(), 40000u);
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(BlinkTest, UnsavedEditsAreAskedForBeforeOpeningOrClosing) {
  TForm1 form;
  const fs::path hex = Cwd() / "blink.hex";
  fs::copy_file(Blink().toStdString(), hex);
  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(QString::fromStdString(hex.string()));
  ShowAndStart(form);
  form.meOut->GoToLine(0);
  form.meOut->InsertText("; mine\n");
  EXPECT_TRUE(form.meOut->IsModified());
  EXPECT_TRUE(form.isWindowModified());

  // Cancel: nothing else happens.
  dialogs.events.clear();
  dialogs.unsavedAnswers.push_back(FakeDialogs::Unsaved::Cancel);
  ClickOpen(form);
  EXPECT_EQ(dialogs.events, (Events{"unsaved"}));
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.meOut->Line(0).starts_with("; mine"));

  // Save: the edits are written, then the open flow goes on.
  dialogs.events.clear();
  dialogs.unsavedAnswers.push_back(Dialogs::Unsaved::Save);
  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(QString::fromStdString(hex.string()));
  ClickOpen(form);
  EXPECT_EQ(dialogs.events, (Events{"unsaved", "device", "file"}));
  EXPECT_TRUE(ReadBytes(Cwd() / "blink.hex.disasm.txt").starts_with("; mine\r\n"));
  EXPECT_FALSE(form.meOut->IsModified());

  // Discard: closing goes ahead without writing.
  form.meOut->InsertText("x");
  dialogs.events.clear();
  dialogs.unsavedAnswers.push_back(Dialogs::Unsaved::Discard);
  EXPECT_TRUE(form.close());
  EXPECT_EQ(dialogs.events, (Events{"unsaved"}));
}

TEST_F(BlinkTest, ListingKeepsItsRoomWhenTheWindowNarrows) {
  TForm1 form;
  form.resize(1206, 727);
  Open(form);
  const int wide = form.meOut->width();
  form.resize(760, 600);
  Settle();
  EXPECT_GE(form.meOut->width(), form.meOut->minimumWidth());
  EXPECT_GT(form.meOut->width(), form.meHex->width());
  EXPECT_GT(form.meOut->width(), form.meWords->width());
  EXPECT_GE(form.meOut->width(), std::min(wide, form.meOut->minimumWidth()));
  // Every pane scrolls sideways once its lines are wider than the pane.
  for (LineView* pane : {form.meHex, form.meWords, form.meOut}) {
    SCOPED_TRACE(pane->objectName().toStdString());
    pane->resize(60, 200);
    Settle();
    EXPECT_GT(pane->horizontalScrollBar()->maximum(), 0);
  }
}

TEST_F(BlinkTest, ZoomChangesEveryPaneAndHidingPanesWorks) {
  TForm1 form;
  Open(form);
  const int points = form.meOut->font().pointSize();
  Activate(form);
  QTest::keyClick(&form, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(form.meOut->font().pointSize(), points + 1);
  EXPECT_EQ(form.meHex->font().pointSize(), 10);
  EXPECT_EQ(form.meWords->font().pointSize(), 9);
  form.actZoomOut->trigger();
  form.actZoomOut->trigger();
  EXPECT_EQ(form.meOut->font().pointSize(), points - 1);
  form.actZoomReset->trigger();
  EXPECT_EQ(form.meOut->font().pointSize(), points);

  form.actShowHex->trigger();
  EXPECT_FALSE(form.meHex->isVisible());
  form.actShowHex->trigger();
  EXPECT_TRUE(form.meHex->isVisible());
  form.actShowWords->trigger();
  EXPECT_FALSE(form.meWords->isVisible());
  // Kept for the next window.
  form.close();
  TForm1 next;
  EXPECT_TRUE(next.actShowHex->isChecked());
  EXPECT_FALSE(next.actShowWords->isChecked());
}

}  // namespace
}  // namespace tolvane::gui::test

namespace tolvane::gui::test {
namespace {

TEST_F(BlinkTest, MemoryMapDrawsTheImageAndAClickMovesTheListingThere) {
  TForm1 form;
  form.resize(1206, 727);
  Open(form);
  MemoryMapStrip& strip = *form.MemoryMap;
  ASSERT_TRUE(strip.isVisible());
  // blink.hex: code from 0, a configuration block and EEPROM data.
  std::vector<MemoryKind> kinds;
  for (const MemoryRange& r : strip.Map().ranges) kinds.push_back(r.kind);
  EXPECT_EQ(kinds.front(), MemoryKind::Code);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), MemoryKind::Config), kinds.end());
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), MemoryKind::Eeprom), kinds.end());
  const auto areas = strip.Areas();
  ASSERT_EQ(areas.size(), 3u) << "program memory, configuration, EEPROM";
  EXPECT_EQ(areas[0].start, 0u);
  EXPECT_GT(areas[0].right - areas[0].left, areas[1].right - areas[1].left) << "program memory gets the room";

  // The strip draws what the map says: the pixel of address $004C has the
  // code colour, the hatched gap before $0040 does not.
  const QImage picture = strip.grab().toImage();
  const int x = strip.XOf(0x4C);
  ASSERT_GE(x, 0);
  EXPECT_EQ(picture.pixelColor(x, 8), MemoryMapStrip::Colour(MemoryKind::Code));
  ASSERT_GE(strip.XOf(0x20), 0);
  EXPECT_NE(picture.pixelColor(strip.XOf(0x20), 8), MemoryMapStrip::Colour(MemoryKind::Code));

  // A click on $004C: the listing moves to its label, the word pane to its word.
  form.meOut->GoToLine(0);
  QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(x, 8));
  const long long clicked = strip.AddressAt(x);
  ASSERT_GE(clicked, 0x40);
  // The line showing that address, or the instruction that covers it.
  const auto& ref = form.State().lineTable()[form.meOut->ItemOf(form.meOut->Caret().line)];
  EXPECT_LE(ref.address, clicked);
  EXPECT_GT(ref.address + 4, clicked);
  const std::size_t word = form.meWords->Anchor().line;
  EXPECT_EQ(form.meWords->Line(word).size(), 4u) << "a word is selected";

  // A click in the EEPROM block lists the dump line of its first word.
  QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(areas[2].left + 1, 8));
  EXPECT_EQ(form.State().lineTable()[form.meOut->ItemOf(form.meOut->Caret().line)].address,
            static_cast<std::int32_t>(areas[2].start));
}

}  // namespace
}  // namespace tolvane::gui::test

namespace tolvane::gui::test {
namespace {

TEST_F(BlinkTest, FollowGoesToTheTargetByAddressAndBackAndForwardRetraceIt) {
  TForm1 form;
  Open(form);
  Activate(form);
  EXPECT_EQ(form.actBack->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Left));
  EXPECT_EQ(form.actForward->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Right));
  // "BRA L_000076_BRA" goes to the label line of address 76, whose name is
  // L_000076_BNZ: found by the address, not the name.
  ASSERT_TRUE(form.GoTo("L_000076_BNZ"));
  form.edFind->setText("BRA     L_000076");
  ASSERT_TRUE(form.FindNext());
  const std::size_t bra = form.meOut->Caret().line;
  form.meOut->setFocus();
  QTest::mouseClick(form.meOut->viewport(), Qt::LeftButton, Qt::ControlModifier, form.meOut->PointOfLine(bra));
  const std::size_t label = form.meOut->Caret().line;
  EXPECT_TRUE(CaretLine(*form.meOut).starts_with("L_000076_BNZ")) << CaretLine(*form.meOut);

  QTest::keyClick(&form, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(form.meOut->Caret().line, bra);
  QTest::keyClick(&form, Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(form.meOut->Caret().line, label);
  QTest::keyClick(&form, Qt::Key_Left, Qt::AltModifier);

  // Enter on a referring line follows too; elsewhere it breaks the line.
  QTest::keyClick(form.meOut, Qt::Key_Return);
  EXPECT_EQ(form.meOut->Caret().line, label);
  EXPECT_FALSE(form.meOut->IsModified());
  // The CALL's target, $006E.
  ASSERT_TRUE(form.GoTo("L_000076_BNZ"));
  form.edFind->setText("CALL    L_000110");
  ASSERT_TRUE(form.FindNext());
  const std::size_t call = form.meOut->Caret().line;
  EXPECT_TRUE(form.Follow(call));
  EXPECT_TRUE(CaretLine(*form.meOut).starts_with("L_000110_CALL"));
  EXPECT_FALSE(form.Follow(label)) << "a label line refers to nothing";

  // Hovering shows the target's address and its first instruction.
  form.meOut->GoToLine(bra);
  QHelpEvent hover(QEvent::ToolTip, form.meOut->PointOfLine(bra),
                   form.meOut->viewport()->mapToGlobal(form.meOut->PointOfLine(bra)));
  QApplication::sendEvent(form.meOut->viewport(), &hover);
  EXPECT_EQ(QToolTip::text(), "$004C: BTG LATB, LATB0, 0");
  QToolTip::hideText();
  EXPECT_EQ(form.ReferenceTip(bra), "$004C: BTG LATB, LATB0, 0");
  EXPECT_EQ(form.ReferenceTip(call), "$006E: MOVLW b'00000000' ; 0 ; $00");
  EXPECT_TRUE(form.ReferenceTip(label).isEmpty());
}

}  // namespace
}  // namespace tolvane::gui::test

namespace tolvane::gui::test {
namespace {

TEST_F(BlinkTest, WordAndHexPanesMoveInStep) {
  TForm1 form;
  Open(form);
  // The word pane's line 2 is the first word of HEX line 2.
  const auto& items = form.State().words().items;
  ASSERT_EQ(items[2], "EF20");
  form.meWords->setFocus();
  QTest::mouseClick(form.meWords->viewport(), Qt::LeftButton, {}, form.meWords->PointOfLine(2));
  EXPECT_EQ(form.meHex->Anchor().line, 1u);
  EXPECT_EQ(form.meHex->SelectedText().toStdString(), form.State().hexLines()[1]);

  // A HEX line selects all the items made of it.
  form.meHex->setFocus();
  QTest::mouseClick(form.meHex->viewport(), Qt::LeftButton, {}, form.meHex->PointOfLine(3));
  const std::size_t first = form.meWords->Anchor().line, last = form.meWords->Caret().line;
  for (std::size_t i = first; i <= last; ++i) EXPECT_EQ(form.State().words().lines[i], 4u) << i;
  EXPECT_NE(form.State().words().lines[first - 1], 4u);
  EXPECT_NE(form.State().words().lines[last + 1], 4u);
  EXPECT_GT(last, first);
}

}  // namespace
}  // namespace tolvane::gui::test

namespace tolvane::gui::test {
namespace {

TEST_F(BlinkTest, CopyAndSelectAllWorkOnThePaneLastUsed) {
  TForm1 form;
  Open(form);
  Activate(form);
  form.meHex->setFocus();
  form.actSelectAll->trigger();
  form.actCopy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), form.meHex->toPlainText());
  form.meWords->setFocus();
  QTest::keyClick(form.meWords, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(form.meWords, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), form.meWords->toPlainText());
}

}  // namespace
}  // namespace tolvane::gui::test

namespace tolvane::gui::test {
namespace {

TEST_F(BlinkTest, ListingLineSelectsItsWordsAndHexLineAndTheOtherWayRound) {
  TForm1 form;
  Open(form);
  // "CALL L_000110_CALL" is a two-word instruction: both words are selected.
  form.edFind->setText("CALL    L_000110");
  ASSERT_TRUE(form.FindNext());
  const std::size_t call = form.meOut->Caret().line;
  form.meOut->GoToLine(call);
  const auto& words = form.State().words();
  const std::size_t first = form.meWords->Anchor().line, last = form.meWords->Caret().line;
  EXPECT_EQ(words.items[first], "EC37");
  EXPECT_EQ(words.items[last], "F000");
  EXPECT_EQ(form.meHex->Anchor().line + 1, words.lines[first]);

  // A word selects the instruction line it belongs to.
  form.meOut->GoToLine(0);
  form.meWords->setFocus();
  QTest::mouseClick(form.meWords->viewport(), Qt::LeftButton, {}, form.meWords->PointOfLine(first));
  EXPECT_EQ(form.meOut->Anchor().line, call);
}

}  // namespace
}  // namespace tolvane::gui::test
