// The main window: start-up, open flow, save flow, failures, drop and start file.
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>

#include <algorithm>
#include <fstream>

#include "app_test_support.h"
#include "convert/textfile.h"
#include "lineview.h"
#include "listing/disassembler.h"
#include "support/file_size_limit.h"

namespace tolvane::gui::test {
namespace {

namespace fs = std::filesystem;

// The three panes a core run of its own gives for the file and device.
struct Panes {
  QString hex, words, out;
};
Panes CorePanes(const std::string& incPath, const std::string& device, const QString& file) {
  Disassembler d;
  d.SelectDevice(incPath, device);
  d.LoadHexFile(file.toStdString());
  return {TForm1::PaneText(d.hexLines()), TForm1::PaneText(d.words().items),
          TForm1::PaneText(d.listing())};
}

void ExpectPanes(TForm1& form, const Panes& p) {
  EXPECT_EQ(form.meHex->toPlainText(), p.hex);
  EXPECT_EQ(form.meWords->toPlainText(), p.words);
  EXPECT_EQ(form.meOut->toPlainText(), p.out);
}

void ExpectIdle(TForm1& form) {
  EXPECT_TRUE(form.btnOpen->isEnabled());
  EXPECT_TRUE(form.btnSave->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Copies a fixture into the test's folder, so that saves land there.
QString CopyToCwd(const std::string& name) {
  fs::copy_file(DataDir() / name, fs::current_path() / name, fs::copy_options::overwrite_existing);
  return QString::fromStdString((fs::current_path() / name).string());
}

using Events = std::vector<std::string>;

TEST_F(AppTest, WindowAndDialogHaveTheirControls) {
  TForm1 form;
  EXPECT_EQ(form.windowTitle(), "18F Tolvane[*]");
  // 1206 by 727, or less where the screen is smaller.
  EXPECT_EQ(form.size(), QSize(1206, 727).boundedTo(form.screen()->availableGeometry().size()));
  EXPECT_EQ(form.Panel1->height(), 33);
  EXPECT_EQ(form.btnOpen->text(), "Open...");
  EXPECT_EQ(form.btnSave->text(), "Save...");
  EXPECT_EQ(form.btnOpen->size(), QSize(75, 25));
  EXPECT_EQ(form.btnSave->size(), QSize(75, 25));
  EXPECT_TRUE(form.Label1->text().isEmpty());
  EXPECT_FALSE(form.meHex->isEnabled());
  // The offscreen screen is smaller than the window; the panes are measured at
  // the window's own size.
  form.resize(1206, 727);
  ShowAndStart(form);
  EXPECT_EQ(form.meWords->width(), 224);
  EXPECT_GE(form.Panel3->width(), 328);
  for (LineView* pane : {form.meHex, form.meWords, form.meOut}) {
    SCOPED_TRACE(pane->objectName().toStdString());
    EXPECT_NE(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_NE(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Only the listing is edited (Save writes it as edited).
    EXPECT_EQ(pane->IsReadOnly(), pane != form.meOut);
    // The listing's columns line up: every printable ASCII character has the
    // same advance (whether the font calls itself fixed pitch or not).
    const QFontMetricsF metrics(pane->font());
    for (char c = '!'; c <= '~'; ++c)
      EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char(c)), metrics.horizontalAdvance(QLatin1Char(' ')))
          << QFontInfo(pane->font()).family().toStdString() << " '" << c << "'";
    EXPECT_EQ(pane->font().pointSize(), pane == form.meWords ? 8 : 9);
  }

  TfDevice& dlg = *form.fDevice;
  EXPECT_EQ(dlg.windowTitle(), "Select device");
  EXPECT_EQ(dlg.Memo1->toPlainText(),
            "In order to determine the names of the SFR's, it is necessary to select the \n"
            "device the hex file was built for.\n"
            "If you don't know the device, only common SFR names are used.");
  EXPECT_EQ(dlg.lbDevices->size(), QSize(449, 241));
  EXPECT_EQ(dlg.CheckBox1->text(), "Device unknown");
  EXPECT_EQ(dlg.Button1->text(), "Open file...");
  EXPECT_EQ(dlg.Button1->size(), QSize(97, 33));
  EXPECT_EQ(dlg.btnFolder->text(), "Folder...");
}

TEST_F(AppTest, FirstShowingAsksForDeviceThenFileAndCancelLeavesAWorkingWindow) {
  TForm1 form;
  EXPECT_TRUE(dialogs.events.empty()) << "nothing is asked before the window shows";
  dialogs.devicePlans.push_back(Pick("18f452"));
  ShowAndStart(form);
  EXPECT_EQ(dialogs.events, (Events{"device", "file"}));
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].filter, "Hex files (*.hex)");
  EXPECT_EQ(dialogs.fileRequests[0].defaultSuffix, "hex");
  EXPECT_TRUE(dialogs.fileRequests[0].fileName.isEmpty());

  // Cancelled: an empty window with both buttons working.
  EXPECT_FALSE(form.meHex->isEnabled());
  EXPECT_TRUE(form.meHex->toPlainText().isEmpty());
  EXPECT_TRUE(form.meWords->toPlainText().isEmpty());
  EXPECT_TRUE(form.meOut->toPlainText().isEmpty());
  EXPECT_TRUE(form.Label1->text().isEmpty());
  ExpectIdle(form);

  // Only the first showing starts the open flow.
  form.hide();
  form.show();
  Settle();
  EXPECT_EQ(dialogs.events.size(), 2u);

  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(DataFile("small.hex"));
  ClickOpen(form);
  EXPECT_EQ(dialogs.events, (Events{"device", "file", "device", "file"}));
  EXPECT_EQ(form.Label1->text(), DataFile("small.hex"));
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(AppTest, DeviceClickedInTheDialogIsReadAndNamesTheListing) {
  TForm1 form;
  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(DataFile("small.hex"));
  ShowAndStart(form);
  ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors[0].toStdString();

  const Disassembler& s = form.State();
  EXPECT_EQ(s.deviceName(), "18f452");
  EXPECT_EQ(s.includeFolder(), IncDir());
  EXPECT_TRUE(s.deviceSelected());
  EXPECT_FALSE(s.deviceData().configRegisters.empty());
  EXPECT_TRUE(form.meHex->isEnabled());
  EXPECT_EQ(form.Label1->text(), DataFile("small.hex"));
  ExpectPanes(form, CorePanes(IncDir(), "18f452", DataFile("small.hex")));
  EXPECT_NE(form.meOut->toPlainText(), CorePanes("", "", DataFile("small.hex")).out)
      << "the device must make a difference to the listing";
  ExpectIdle(form);
}

TEST_F(AppTest, DoubleClickChoosesTheDeviceAndClosesTheDialog) {
  TForm1 form;
  bool closed = false;
  dialogs.devicePlans.push_back([&closed](TfDevice& dlg) {
    DoubleClickDevice(dlg, "18F4550");
    closed = !dlg.isVisible() && dlg.result() == QDialog::Accepted;
  });
  dialogs.fileAnswers.push_back(DataFile("small.hex"));
  ShowAndStart(form);
  EXPECT_TRUE(closed);
  EXPECT_EQ(form.State().deviceName(), "18F4550");
  EXPECT_EQ(form.State().includeFolder(), IncDir());
  EXPECT_TRUE(form.State().deviceSelected());
  EXPECT_EQ(dialogs.events, (Events{"device", "file"}));
  ExpectPanes(form, CorePanes(IncDir(), "18F4550", DataFile("small.hex")));

  // A double click beside the items chooses nothing new but still closes.
  closed = false;
  dialogs.devicePlans.push_back([&closed](TfDevice& dlg) {
    DoubleClickEmptyPartOfList(dlg);
    closed = !dlg.isVisible();
  });
  ClickOpen(form);
  EXPECT_TRUE(closed);
  EXPECT_EQ(form.State().deviceName(), "18F4550");
}

TEST_F(AppTest, DeviceUnknownAndAClickOnADeviceWhicheverComesLastDecides) {
  struct Case {
    const char* name;
    std::function<void(TfDevice&)> plan;
    std::string device;
    bool boxTicked;
  };
  const std::vector<Case> cases = {
      {"click then tick",
       [](TfDevice& d) { ClickDevice(d, "18f452"); ClickCheckBox(d); ClickOpenFile(d); }, "", true},
      {"tick then click",
       [](TfDevice& d) { ClickCheckBox(d); ClickDevice(d, "18f452"); ClickOpenFile(d); }, "18f452",
       true},
      {"click, tick, untick",
       [](TfDevice& d) {
         ClickDevice(d, "18f452");
         ClickCheckBox(d);
         ClickCheckBox(d);
         ClickOpenFile(d);
       },
       "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForm1 form;
    dialogs.devicePlans.push_back(c.plan);
    dialogs.fileAnswers.push_back(DataFile("small.hex"));
    ShowAndStart(form);
    EXPECT_EQ(form.State().deviceName(), c.device);
    EXPECT_EQ(form.State().deviceSelected(), !c.device.empty());
    EXPECT_EQ(form.fDevice->CheckBox1->isChecked(), c.boxTicked);
    ExpectPanes(form, CorePanes(IncDir(), c.device, DataFile("small.hex")));
  }
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(AppTest, SecondShowingRebuildsTheListAndReusesTheEarlierChoice) {
  // A folder of the test's own, so that its include file can change.
  const fs::path inc = Cwd() / "inc";
  fs::copy(DataDir() / "inc", inc);
  const std::string incDir = inc.string() + "/";
  QSettings().setValue(TfDevice::kIncludeFileKey, QString::fromStdString(incDir));
  TForm1 form;
  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(DataFile("small.hex"));
  ShowAndStart(form);
  ASSERT_EQ(form.State().deviceName(), "18f452");
  const std::vector<std::string> firstNames = form.State().sfrTable().Items();

  // The second time the user neither clicks nor ticks and closes the dialog
  // with its close box: the earlier device and folder are used, and the
  // include file is read again (it now names PORTB otherwise).
  std::string text = ReadBytes(inc / "p18f452.inc");
  for (std::size_t at = text.find("PORTB"); at != std::string::npos; at = text.find("PORTB", at))
    text.replace(at, 5, "PORTX");
  std::ofstream(inc / "p18f452.inc", std::ios::binary | std::ios::trunc) << text;
  Disassembler changed;
  changed.SelectDevice(incDir, "18f452");
  ASSERT_NE(changed.sfrTable().Items(), firstNames);
  QStringList listed, selected;
  dialogs.devicePlans.push_back([&](TfDevice& dlg) {
    for (int i = 0; i < dlg.lbDevices->count(); ++i) listed << dlg.lbDevices->item(i)->text();
    for (const QListWidgetItem* item : dlg.lbDevices->selectedItems()) selected << item->text();
  });
  dialogs.fileAnswers.push_back(DataFile("small.hex"));
  ClickOpen(form);
  EXPECT_EQ(listed, (QStringList{"18f452", "18F4550"}));
  EXPECT_EQ(selected, QStringList{"18f452"}) << "the earlier choice is shown selected";
  EXPECT_EQ(form.State().deviceName(), "18f452");
  EXPECT_EQ(form.State().includeFolder(), incDir);
  EXPECT_TRUE(form.State().deviceSelected());
  EXPECT_EQ(form.State().sfrTable().Items(), changed.sfrTable().Items());
  EXPECT_FALSE(form.State().deviceData().configRegisters.empty());
  ExpectPanes(form, CorePanes(incDir, "18f452", DataFile("small.hex")));
  EXPECT_EQ(dialogs.fileRequests.back().fileName, DataFile("small.hex"))
      << "the file dialog starts with the file chosen before";
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(AppTest, IncludeFileThatCannotBeOpenedEndsTheOpenFlowWithAMessage) {
  TForm1 form;
  // A device clicked and the dialog closed with its close box: the include
  // folder was never set, so the file is looked for in the current folder.
  dialogs.devicePlans.push_back([](TfDevice& dlg) { ClickDevice(dlg, "18f452"); });
  ShowAndStart(form);
  EXPECT_EQ(dialogs.events, (Events{"device", "error"})) << "no file is asked for";
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].contains("P18f452.inc")) << dialogs.errors[0].toStdString();
  EXPECT_TRUE(form.State().includeFolder().empty());
  EXPECT_TRUE(form.State().deviceSelected());
  ExpectIdle(form);

  // The program goes on: the next run with the folder set works.
  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(DataFile("small.hex"));
  ClickOpen(form);
  EXPECT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(form.Label1->text(), DataFile("small.hex"));
}

TEST_F(AppTest, CancellingTheFileDialogLaterKeepsTheShownFile) {
  TForm1 form;
  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(DataFile("small.hex"));
  ShowAndStart(form);
  const Panes before{form.meHex->toPlainText(), form.meWords->toPlainText(),
                     form.meOut->toPlainText()};

  dialogs.devicePlans.push_back(Unknown());
  dialogs.fileAnswers.push_back(QString());  // Cancel
  ClickOpen(form);
  ExpectPanes(form, before);
  EXPECT_EQ(form.Label1->text(), DataFile("small.hex"));
  EXPECT_EQ(form.OpenFileName(), DataFile("small.hex"));
  EXPECT_FALSE(form.State().deviceSelected()) << "the device choice is already the new one";
  EXPECT_TRUE(form.State().deviceData().configRegisters.empty());
  ExpectIdle(form);
}

TEST_F(AppTest, EmptyHexFileIsRefusedAndItsLineShown) {
  TForm1 form;
  dialogs.devicePlans.push_back(Unknown());
  dialogs.fileAnswers.push_back(DataFile("empty.hex"));
  ShowAndStart(form);
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].contains("no Intel HEX records found")) << dialogs.errors[0].toStdString();
  EXPECT_EQ(form.State().hexLines().ToStrings(), (std::vector<std::string>{""}));
  EXPECT_EQ(form.meHex->LineCount(), 1u);
  EXPECT_TRUE(form.meWords->toPlainText().isEmpty());
}

// A record with a wrong checksum is listed as it is; beside the file's name
// the window says which record and what its checksum should be.
TEST_F(AppTest, WrongChecksumIsListedWithAWarningBesideTheName) {
  QTemporaryDir tmp;
  const QString file = tmp.filePath("damaged.hex");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(":020000040000FA\n:02000000410E70\n:00000001FF\n");
  }
  TForm1 form;
  dialogs.devicePlans.push_back(Unknown());
  dialogs.fileAnswers.push_back(file);
  ShowAndStart(form);
  EXPECT_TRUE(dialogs.errors.empty());
  ExpectPanes(form, CorePanes("", "", file));
  EXPECT_EQ(form.Label1->text(), file + "    warning: 1 line(s) with a problem; line 2: "
                                        "checksum is 70, the record sums to AF");
}

TEST_F(AppTest, FailedLoadReportsFileAndLineAndGivesTheWindowBack) {
  struct Case {
    const char* name;
    QString file;
    QString messageStart;  // the message names the file (and line)
    int hexLines;          // lines meHex shows afterwards
  };
  const QString missing = QString::fromStdString((fs::current_path() / "missing.hex").string());
  const std::vector<Case> cases = {
      {"bad record address", DataFile("bad_address.hex"), DataFile("bad_address.hex") + ":2: ", 3},
      {"missing file", missing, missing + ": ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForm1 form;
    dialogs.errors.clear();
    dialogs.devicePlans.push_back(Unknown());
    dialogs.fileAnswers.push_back(DataFile("small.hex"));
    ShowAndStart(form);
    ASSERT_TRUE(dialogs.errors.empty());

    dialogs.devicePlans.push_back(Unknown());
    dialogs.fileAnswers.push_back(c.file);
    ClickOpen(form);
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].startsWith(c.messageStart)) << dialogs.errors[0].toStdString();
    EXPECT_GT(dialogs.errors[0].size(), c.messageStart.size()) << "the core's message follows";
    ExpectIdle(form);
    EXPECT_TRUE(form.meHex->isEnabled());
    EXPECT_EQ(form.meHex->LineCount(), static_cast<std::size_t>(c.hexLines));
    EXPECT_TRUE(form.meWords->toPlainText().isEmpty());
    EXPECT_TRUE(form.meOut->toPlainText().isEmpty());
    EXPECT_EQ(form.Label1->text(), DataFile("small.hex")) << "the caption of the last good load";
  }
}

TEST_F(AppTest, SaveBeforeAnyFileWritesDotDisasmTxtInTheCurrentFolder) {
  TForm1 form;
  ShowAndStart(form);  // device dialog closed, file dialog cancelled
  QTest::mouseClick(form.btnSave, Qt::LeftButton);
  EXPECT_TRUE(dialogs.errors.empty());
  ASSERT_TRUE(fs::exists(Cwd() / ".disasm.txt"));
  EXPECT_EQ(ReadBytes(Cwd() / ".disasm.txt"), "");

  form.meOut->setFocus();
  QTest::keyClicks(form.meOut, "typed");
  QTest::mouseClick(form.btnSave, Qt::LeftButton);
  EXPECT_EQ(ReadBytes(Cwd() / ".disasm.txt"), "typed\r\n");
}

TEST_F(AppTest, SaveWritesTheListingPaneAsShownAndEditedBesideTheHexFile) {
  TForm1 form;
  const QString hex = CopyToCwd("small.hex");
  dialogs.devicePlans.push_back(Pick("18f452"));
  dialogs.fileAnswers.push_back(hex);
  ShowAndStart(form);
  const fs::path target = Cwd() / "small.hex.disasm.txt";

  // Unedited, the pane gives the same file as the core writes for its listing
  // (a RETURN line is followed by an empty line in both).
  QTest::mouseClick(form.btnSave, Qt::LeftButton);
  ASSERT_TRUE(dialogs.errors.empty());
  const fs::path reference = Cwd() / "reference.txt";
  Disassembler::SaveListing(reference, form.State().listing());
  EXPECT_EQ(ReadBytes(target), ReadBytes(reference));
  EXPECT_NE(ReadBytes(target).find("RETURN"), std::string::npos);

  // Edited: what the pane shows now, in 8-bit text. Latin-1 characters become
  // their bytes, anything else a question mark.
  const std::size_t last = form.meOut->LineCount() - 1;
  const LineView::Pos end{last, form.meOut->Line(last).size()};
  form.meOut->SetSelection(end, end);
  form.meOut->InsertText(QString::fromUtf8("\nedited \u00e9\u00a0\u20ac"));
  QTest::mouseClick(form.btnSave, Qt::LeftButton);
  const std::string edited = ReadBytes(target);
  EXPECT_EQ(edited, ReadBytes(reference) + "edited \xE9\xA0?\r\n");
  // Saving again writes the same file again.
  QTest::mouseClick(form.btnSave, Qt::LeftButton);
  EXPECT_EQ(ReadBytes(target), edited);
  EXPECT_TRUE(dialogs.errors.empty());
}

// Saves that fail: the window starts on a copy of small.hex in the test's
// folder with "Device unknown" ticked.
class FailedSaveTest : public AppTest {
 protected:
  QString OpenSmallHexWithoutDevice(TForm1& form) {
    const QString hex = CopyToCwd("small.hex");
    dialogs.devicePlans.push_back(Unknown());
    dialogs.fileAnswers.push_back(hex);
    ShowAndStart(form);
    return hex;
  }
};

TEST_F(FailedSaveTest, IsShownAndNamesTheFile) {
  TForm1 form;
  const QString hex = OpenSmallHexWithoutDevice(form);
  // A folder stands where the listing would go.
  fs::create_directory(Cwd() / "small.hex.disasm.txt");
  QTest::mouseClick(form.btnSave, Qt::LeftButton);
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].startsWith(hex + ".disasm.txt: ")) << dialogs.errors[0].toStdString();
  EXPECT_TRUE(fs::is_directory(Cwd() / "small.hex.disasm.txt"));
  EXPECT_TRUE(fs::is_empty(Cwd() / "small.hex.disasm.txt"));
  ExpectIdle(form);
}

TEST_F(FailedSaveTest, OverAnEarlierListingLeavesItIntact) {
  TForm1 form;
  const QString hex = OpenSmallHexWithoutDevice(form);
  const fs::path target = Cwd() / "small.hex.disasm.txt";
  QTest::mouseClick(form.btnSave, Qt::LeftButton);
  ASSERT_TRUE(dialogs.errors.empty());
  const std::string earlier = ReadBytes(target);

  // The pane now holds far more than the disk takes.
  form.meOut->SelectAll();
  form.meOut->InsertText(QString(64 * 1024, QChar('x')));
  {
    const tolvane::test::FileSizeLimit full(4096);
    QTest::mouseClick(form.btnSave, Qt::LeftButton);
  }
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].startsWith(hex + ".disasm.txt: ")) << dialogs.errors[0].toStdString();
  EXPECT_TRUE(dialogs.errors[0].contains("File too large")) << dialogs.errors[0].toStdString();
  EXPECT_EQ(ReadBytes(target), earlier);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Cwd())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"small.hex", "small.hex.disasm.txt"}))
      << "a temporary file was left behind";
  ExpectIdle(form);
}

TEST_F(AppTest, StartFileIsOpenedAfterTheDeviceDialogWithoutAFileDialog) {
  TForm1 form;
  form.SetStartFile(DataFile("small.hex"));
  dialogs.devicePlans.push_back(Pick("18f452"));
  ShowAndStart(form);
  EXPECT_EQ(dialogs.events, (Events{"device"}));
  EXPECT_EQ(form.Label1->text(), DataFile("small.hex"));
  EXPECT_EQ(form.OpenFileName(), DataFile("small.hex"));
  ExpectPanes(form, CorePanes(IncDir(), "18f452", DataFile("small.hex")));
}

TEST_F(AppTest, StartDeviceAnswersOnlyTheFirstDeviceDialog) {
  TForm1 form;
  form.SetStartFile(DataFile("small.hex"));
  form.SetStartDevice("18F452");
  ShowAndStart(form);
  EXPECT_TRUE(dialogs.events.empty()) << "no dialog at start";
  EXPECT_EQ(form.State().deviceName(), "18F452");
  EXPECT_EQ(form.State().includeFolder(), IncDir());
  EXPECT_TRUE(form.State().deviceSelected());
  ExpectPanes(form, CorePanes(IncDir(), "18F452", DataFile("small.hex")));

  ClickOpen(form);
  EXPECT_EQ(dialogs.events, (Events{"device", "file"}));
}

TEST_F(AppTest, DroppedHexFileIsOpenedAfterTheDeviceDialog) {
  TForm1 form;
  ShowAndStart(form);  // both dialogs of the start-up run closed
  dialogs.events.clear();

  auto mimeFor = [](const QString& file) {
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(file)});
    return mime;
  };
  const QString upper = CopyToCwd("small.hex");
  fs::rename(upper.toStdString(), (Cwd() / "SMALL.HEX"));
  const QString dropped = QString::fromStdString((Cwd() / "SMALL.HEX").string());
  const std::unique_ptr<QMimeData> text(mimeFor(DataFile("inc/p16f84.inc")));
  const std::unique_ptr<QMimeData> hex(mimeFor(dropped));

  QDragEnterEvent refuse(QPoint(10, 60), Qt::CopyAction, text.get(), Qt::LeftButton, {});
  QApplication::sendEvent(&form, &refuse);
  EXPECT_FALSE(refuse.isAccepted());
  QDragEnterEvent enter(QPoint(10, 60), Qt::CopyAction, hex.get(), Qt::LeftButton, {});
  QApplication::sendEvent(&form, &enter);
  EXPECT_TRUE(enter.isAccepted());

  dialogs.devicePlans.push_back(Pick("18f452"));
  QDropEvent drop(QPointF(10, 60), Qt::CopyAction, hex.get(), Qt::LeftButton, {});
  QApplication::sendEvent(&form, &drop);
  Settle();
  WaitLoaded(form);
  EXPECT_EQ(dialogs.events, (Events{"device"}));
  EXPECT_EQ(form.Label1->text(), dropped);
  EXPECT_EQ(form.OpenFileName(), dropped);
  ExpectPanes(form, CorePanes(IncDir(), "18f452", dropped));
}

TEST_F(AppTest, RealModalDeviceDialogIsDrivenByQueuedClicks) {
  TForm1 form;
  ShowAndStart(form);
  dialogs.realExec = true;
  bool wasModal = false;
  // Queued before the click: runs inside the dialog's own modal loop.
  QTimer::singleShot(0, &form, [&] {
    TfDevice& dlg = *form.fDevice;
    wasModal = dlg.isVisible() && dlg.isModal();
    ClickDevice(dlg, "18F4550");
    ClickOpenFile(dlg);
  });
  // Should the dialog somehow stay open, it is closed so the test cannot hang.
  QTimer::singleShot(5000, &form, [&] { form.fDevice->reject(); });
  dialogs.fileAnswers.push_back(DataFile("small.hex"));
  ClickOpen(form);
  EXPECT_TRUE(wasModal);
  EXPECT_FALSE(form.fDevice->isVisible());
  EXPECT_EQ(form.State().deviceName(), "18F4550");
  EXPECT_EQ(form.Label1->text(), DataFile("small.hex"));
}

TEST(PaneText, ShowsBytesAsLatin1AndBreaksAfterReturn) {
  const std::vector<std::string> lines = {"\tRETURN, 0\r\n", "x\xE9\xA0y", "", ";"};
  const QString text = TForm1::PaneText(lines);
  EXPECT_EQ(text, QString::fromUtf8("\tRETURN, 0\n\nx\u00e9\u00a0y\n\n;"));

  LineView pane;
  pane.SetItems(&lines);
  EXPECT_EQ(pane.toPlainText(), text);
  EXPECT_EQ(pane.Lines(), (std::vector<std::string>{"\tRETURN, 0", "", "x\xE9\xA0y", "", ";"}));
  pane.Clear();
  EXPECT_TRUE(pane.Lines().empty());
}

}  // namespace
}  // namespace tolvane::gui::test
