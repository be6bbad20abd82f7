#include "umain.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <exception>

#include "convert/errors.h"
#include "hex/hex_records.h"
#include "device/discovery.h"
#include "dialogs.h"
#include "udevice.h"

namespace tolvane::gui {

namespace {

constexpr const char* kCaption = "18F Tolvane";
// The widest line a HEX file of 16-byte records has: ":10AAAA00" + 32 + "CC".
constexpr int kHexLineChars = 43;

// Whether every printable ASCII character, all the listing uses, advances by
// the same width, so that its columns line up. (Some fonts that qualify do not
// call themselves fixed pitch.)
bool EvenAscii(const QFont& font) {
  const QFontMetricsF metrics(font);
  const qreal width = metrics.horizontalAdvance(QLatin1Char(' '));
  for (char c = '!'; c <= '~'; ++c)
    if (metrics.horizontalAdvance(QLatin1Char(c)) != width) return false;
  return true;
}

// "Courier New" where it is installed, else the system's fixed-width font, else
// a common one, whichever first has even ASCII, at the given size.
QFont PaneFont(int points) {
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSize(points);
  const QStringList installed = QFontDatabase::families();
  if (installed.contains("Courier New") && EvenAscii(QFont("Courier New", points)))
    return QFont("Courier New", points);
  if (EvenAscii(fixed)) return fixed;
  for (const char* family : {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "Noto Mono"}) {
    if (installed.contains(family) && EvenAscii(QFont(family, points))) return QFont(family, points);
  }
  fixed.setStyleHint(QFont::TypeWriter);
  return fixed;
}

// The file is listed as it is; records with a wrong checksum are pointed out
// beside its name: how many, and the first few.
QString ChecksumNote(const TextLines& hexLines) {
  constexpr std::size_t kShown = 3;
  const auto bad = CheckRecordSums(hexLines);
  if (bad.empty()) return {};
  QString note = QString("    warning: %1 record(s) with a wrong checksum").arg(bad.size());
  for (std::size_t i = 0; i < bad.size() && i < kShown; ++i)
    note += QString("; line %1: %2").arg(bad[i].line).arg(QString::fromStdString(ChecksumMessage(bad[i])));
  if (bad.size() > kShown) note += "; ...";
  return note;
}

QPlainTextEdit* MakePane(QWidget* parent, const char* name, int points) {
  auto* pane = new QPlainTextEdit(parent);
  pane->setObjectName(name);
  pane->setFont(PaneFont(points));
  pane->setLineWrapMode(QPlainTextEdit::NoWrap);
  pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab stops every eight characters, as the listing's columns expect.
  pane->setTabStopDistance(8 * QFontMetricsF(pane->font()).horizontalAdvance(QLatin1Char('0')));
  return pane;
}

std::filesystem::path ToPath(const QString& fileName) {
  return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

QString FromPath(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// The first local file among the dropped ones whose extension is .hex in any case.
QString DroppedHexFile(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    const QString file = url.toLocalFile();
    if (QFileInfo(file).suffix().compare("hex", Qt::CaseInsensitive) == 0) return file;
  }
  return {};
}

// Disables both buttons and shows the busy cursor for as long as it lives, so
// that a load that fails gives both back as one that succeeds does.
class BusyGuard {
 public:
  explicit BusyGuard(TForm1& form) : form_(form) {
    form_.btnOpen->setEnabled(false);
    form_.btnSave->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~BusyGuard() {
    QApplication::restoreOverrideCursor();
    form_.btnOpen->setEnabled(true);
    form_.btnSave->setEnabled(true);
  }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  TForm1& form_;
};

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setObjectName("Form1");
  setWindowTitle(kCaption);
  setAcceptDrops(true);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(33);
  btnOpen = new QPushButton("Open...", Panel1);
  btnOpen->setObjectName("btnOpen");
  btnOpen->setFixedSize(75, 25);
  btnSave = new QPushButton("Save...", Panel1);
  btnSave->setObjectName("btnSave");
  btnSave->setFixedSize(75, 25);
  Label1 = new QLabel(Panel1);
  Label1->setObjectName("Label1");
  Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long file name is cut at the window's edge rather than widening it.
  Label1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* top = new QHBoxLayout(Panel1);
  top->setContentsMargins(8, 4, 8, 4);
  top->setSpacing(8);
  top->addWidget(btnOpen);
  top->addWidget(btnSave);
  top->addSpacing(8);
  top->addWidget(Label1, 1);

  Panel2 = new QWidget(this);
  Panel2->setObjectName("Panel2");
  Splitter2 = new QSplitter(Qt::Horizontal, Panel2);
  Splitter2->setObjectName("Splitter2");
  Splitter2->setChildrenCollapsible(false);

  Panel3 = new QWidget(Splitter2);
  Panel3->setObjectName("Panel3");
  meHex = MakePane(Panel3, "meHex", 9);
  meHex->setEnabled(false);
  auto* left = new QVBoxLayout(Panel3);
  left->setContentsMargins(0, 0, 0, 0);
  left->addWidget(meHex);

  Panel4 = new QWidget(Splitter2);
  Panel4->setObjectName("Panel4");
  meOut = MakePane(Panel4, "meOut", 9);
  meWords = MakePane(Panel4, "meWords", 8);
  meWords->setFixedWidth(224);
  auto* right = new QHBoxLayout(Panel4);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  right->addWidget(meOut, 1);
  right->addWidget(meWords);

  Splitter2->addWidget(Panel3);
  Splitter2->addWidget(Panel4);
  Splitter2->setStretchFactor(0, 0);
  Splitter2->setStretchFactor(1, 1);
  // The HEX pane is 328 pixels wide, or as wide as a full HEX line needs in the
  // font at hand, whichever is more.
  const int hexNeeds = static_cast<int>(kHexLineChars * QFontMetricsF(meHex->font()).horizontalAdvance(QLatin1Char('0'))) +
                       2 * meHex->frameWidth() + 2 * static_cast<int>(meHex->document()->documentMargin()) +
                       meHex->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
  const int hexWidth = std::max(328, hexNeeds);
  Splitter2->setSizes({hexWidth, 1206 - hexWidth});
  auto* middle = new QHBoxLayout(Panel2);
  middle->setContentsMargins(0, 0, 0, 0);
  middle->addWidget(Splitter2);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addWidget(Panel2, 1);
  resize(1206, 727);

  connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });

  // The device dialog is created after the window's own state, and lives as
  // long as the window.
  fDevice = new TfDevice(dis_, this);
}

TForm1::~TForm1() = default;

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!firstShow_) return;
  firstShow_ = false;
  // The first showing starts the open flow. It runs once the window is on the
  // screen, so that the dialogs have a visible window to sit over.
  if (!startFile_.isEmpty() || openFileName_.isEmpty())
    QMetaObject::invokeMethod(this, [this] { StartUp(); }, Qt::QueuedConnection);
}

void TForm1::StartUp() {
  if (!startFile_.isEmpty())
    OpenFlow(startFile_);
  else
    btnOpenClick();
  emit StartUpFinished();
}

void TForm1::btnOpenClick() { OpenFlow(QString()); }

void TForm1::ChooseDevice() {
  dis_.DeviceSelected = false;
  if (hasStartDevice_) {
    hasStartDevice_ = false;
    dis_.Device = QFile::encodeName(startDevice_).toStdString();
    dis_.IncPath = fDevice->MpasmDir();
  } else {
    Dialogs::Get().Exec(*fDevice);
  }
  dis_.DeviceSelected = !dis_.Device.empty();
  dis_.SelectDevice(dis_.IncPath, dis_.Device);
}

void TForm1::OpenFlow(const QString& knownFile) {
  try {
    ChooseDevice();
  } catch (const std::exception& e) {
    ShowError(FromPath(IncFilePath(dis_.IncPath, dis_.Device)), e);
    return;
  }

  QString fileName = knownFile;
  if (fileName.isEmpty()) {
    fileName = Dialogs::Get().OpenFileName(this, "Open", openFileName_, kHexFilter, kHexSuffix);
    if (fileName.isEmpty()) return;
  }
  openFileName_ = fileName;
  try {
    LoadHexFile(fileName);
  } catch (const std::exception& e) {
    ShowError(fileName, e);
    return;
  }
  Label1->setText(fileName + ChecksumNote(dis_.slHexLines));
}

void TForm1::LoadHexFile(const QString& fileName) {
  BusyGuard busy(*this);
  dis_.slListing.clear();
  dis_.slWords.Clear();
  dis_.slHexLines.clear();
  meHex->clear();
  meWords->clear();
  meOut->clear();
  meHex->setEnabled(true);
  try {
    dis_.LoadHexFile(ToPath(fileName));
  } catch (...) {
    // What was read stays on view; the word list and the listing of a load
    // that failed are not shown.
    SetPane(meHex, dis_.slHexLines);
    throw;
  }
  SetPane(meHex, dis_.slHexLines);
  SetPane(meWords, dis_.slWords.items);
  SetPane(meOut, dis_.slListing);
}

void TForm1::btnSaveClick() {
  const std::filesystem::path target = Disassembler::ListingPath(ToPath(openFileName_));
  try {
    Disassembler::SaveListing(target, PaneLines(*meOut));
  } catch (const std::exception& e) {
    ShowError(FromPath(target), e);
  }
}

void TForm1::ShowError(const QString& file, const std::exception& e) {
  QString text = file;
  if (const auto* ie = dynamic_cast<const InputError*>(&e); ie && ie->line() > 0)
    text += ':' + QString::number(ie->line());
  text += ": " + QString::fromLocal8Bit(e.what());
  Dialogs::Get().Error(this, kCaption, text);
}

namespace {

// The lines as the pane shows them, parted by line feeds.
template <class Lines>
QString ShownText(const Lines& lines) {
  std::size_t total = 0;
  for (const std::string_view line : lines) total += line.size() + 1;
  std::string text;
  text.reserve(total);
  for (const auto& line : lines) AppendShownLine(text, line);
  if (!text.empty()) text.pop_back();  // no line end after the last line
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void TForm1::SetPane(QPlainTextEdit* pane, const std::vector<std::string>& lines) {
  pane->setPlainText(PaneText(lines));
}

void TForm1::SetPane(QPlainTextEdit* pane, const TextLines& lines) {
  pane->setPlainText(PaneText(lines));
}

QString TForm1::PaneText(const std::vector<std::string>& lines) { return ShownText(lines); }

QString TForm1::PaneText(const TextLines& lines) { return ShownText(lines); }

std::vector<std::string> TForm1::PaneLines(const QPlainTextEdit& pane) {
  // The raw text keeps every character as typed (the plain text would turn a
  // no-break space into a blank); blocks are parted by paragraph separators.
  QString text = pane.document()->toRawText();
  std::vector<std::string> lines;
  if (text.isEmpty()) return lines;
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  const QByteArray bytes = text.toLatin1();
  qsizetype start = 0;
  while (true) {
    const qsizetype end = bytes.indexOf('\n', start);
    if (end < 0) {
      lines.emplace_back(bytes.constData() + start, static_cast<std::size_t>(bytes.size() - start));
      break;
    }
    lines.emplace_back(bytes.constData() + start, static_cast<std::size_t>(end - start));
    start = end + 1;
  }
  return lines;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedHexFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString file = DroppedHexFile(event->mimeData());
  if (file.isEmpty()) return;
  event->acceptProposedAction();
  // The drop returns first; the open flow with its modal dialog runs after it.
  QMetaObject::invokeMethod(this, [this, file] { OpenFlow(file); }, Qt::QueuedConnection);
}

}  // namespace tolvane::gui
