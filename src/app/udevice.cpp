#include "udevice.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "device/discovery.h"
#include "dialogs.h"

namespace tolvane::gui {

namespace {

// The folder part of a file name: everything up to and including its last '/',
// empty when it has none.
std::string FolderPart(const std::string& fileName) {
  const int d = LastPos("/", fileName);
  return fileName.substr(0, static_cast<std::size_t>(d));
}

std::string WithSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

void DeviceListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  emit DoubleClicked();
}

TfDevice::TfDevice(QWidget* parent) : QDialog(parent) {
  setObjectName("fDevice");
  setWindowTitle("Select device");
  if (QFontDatabase::families().contains("Verdana")) setFont(QFont("Verdana", 8));

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setPlainText(
      "In order to determine the names of the SFR's, it is necessary to select the \n"
      "device the hex file was built for.\n"
      "If you don't know the device, only common SFR names are used.");
  // The explanation reads as plain text on the dialog's background.
  QPalette memoPalette = Memo1->palette();
  memoPalette.setColor(QPalette::Base, palette().color(QPalette::Window));
  Memo1->setPalette(memoPalette);
  // Only text to read: Enter and Tab belong to the controls.
  Memo1->setReadOnly(true);
  Memo1->setFocusPolicy(Qt::NoFocus);
  Memo1->setTextInteractionFlags(Qt::NoTextInteraction);
  Memo1->setFixedWidth(449);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // 49 pixels hold the explanation in the usual fonts; a wider or taller font
  // gets the height its wrapped lines need, so that nothing is hidden.
  const int margin = static_cast<int>(Memo1->document()->documentMargin());
  const int textWidth = 449 - 2 * Memo1->frameWidth() - 2 * margin - 2;
  const QRect needed = Memo1->fontMetrics().boundingRect(
      QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, Memo1->toPlainText());
  Memo1->setFixedHeight(std::max(49, needed.height() + 2 * margin + 2 * Memo1->frameWidth() + 2));

  edFilter = new QLineEdit(this);
  edFilter->setObjectName("edFilter");
  edFilter->setPlaceholderText("Type part of the device name, then Enter");
  edFilter->setClearButtonEnabled(true);
  edFilter->setFixedWidth(449);
  edFilter->installEventFilter(this);

  lbDevices = new DeviceListBox(this);
  lbDevices->setObjectName("lbDevices");
  lbDevices->setSelectionMode(QAbstractItemView::SingleSelection);
  lbDevices->setFixedSize(449, 241);

  lblHint = new QLabel(this);
  lblHint->setObjectName("lblHint");
  lblHint->setWordWrap(true);
  lblHint->setFixedWidth(449);
  lblHint->hide();
  lblFolder = new QLabel(this);
  lblFolder->setObjectName("lblFolder");
  lblFolder->setWordWrap(true);
  lblFolder->setFixedWidth(449);
  lblFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);

  CheckBox1 = new QCheckBox("Device unknown", this);
  CheckBox1->setObjectName("CheckBox1");

  Button1 = new QPushButton("Open file...", this);
  Button1->setObjectName("Button1");
  Button1->setFixedSize(97, 33);
  btnFolder = new QPushButton("Folder...", this);
  btnFolder->setObjectName("btnFolder");
  btnFolder->setFixedSize(97, 33);
  btnFolder->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addStretch(1);
  buttons->addWidget(btnFolder);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 8, 16, 8);
  layout->addWidget(Memo1);
  layout->addWidget(edFilter);
  layout->addWidget(lbDevices);
  layout->addWidget(lblHint);
  layout->addWidget(lblFolder);
  layout->addWidget(CheckBox1, 0, Qt::AlignLeft);
  layout->addLayout(buttons);
  layout->addStretch(1);
  resize(481, 438);
  setTabOrder(edFilter, lbDevices);
  setTabOrder(lbDevices, CheckBox1);
  setTabOrder(CheckBox1, Button1);
  setTabOrder(Button1, btnFolder);

  // The click handler reads the selection, so running it on every way the
  // selection can change (mouse, keyboard) and on every click is harmless.
  connect(lbDevices, &QListWidget::itemClicked, this, [this] { lbDevicesClick(); });
  connect(lbDevices, &QListWidget::itemSelectionChanged, this, [this] { lbDevicesClick(); });
  connect(lbDevices, &DeviceListBox::DoubleClicked, this, [this] { lbDevicesDblClick(); });
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(btnFolder, &QPushButton::clicked, this, [this] { btnFolderClick(); });
  connect(edFilter, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });

  // The include folder is read once. Without a setting, gputils' header folder
  // is used when it is installed.
  QSettings settings;
  if (settings.contains(kIncludeFileKey)) {
    mpasmDir_ = FolderPart(QFile::encodeName(settings.value(kIncludeFileKey).toString()).toStdString());
  } else {
    mpasmDir_ = DefaultIncDir();
  }
}

TfDevice::~TfDevice() = default;

void TfDevice::FillDeviceList() {
  slIncFiles_ = DeviceNamesFromFiles(FindIncFiles(mpasmDir_.empty() ? std::string(".") : mpasmDir_));
  lbDevices->clear();
  QStringList names;
  names.reserve(static_cast<qsizetype>(slIncFiles_.size()));
  for (const auto& name : slIncFiles_) names << QFile::decodeName(QByteArray::fromStdString(name));
  lbDevices->addItems(names);
  const QString folder = mpasmDir_.empty() ? QString("the current folder")
                                           : QFile::decodeName(QByteArray::fromStdString(mpasmDir_));
  lblFolder->setText("Include folder: " + folder);
  lblHint->setText("This folder holds no p18*.inc include files. Choose another with "
                   "\"Folder...\", or tick \"Device unknown\".");
  lblHint->setVisible(slIncFiles_.empty());
  ApplyFilter();
  Preselect();
}

void TfDevice::Preselect() {
  QList<QListWidgetItem*> found;
  if (!choice_.device.empty()) {
    // The device of the earlier choice, shown as selected without choosing anew.
    // Found as the include file is: without regard to case.
    found = lbDevices->findItems(QFile::decodeName(QByteArray::fromStdString(choice_.device)),
                                 Qt::MatchFixedString);
    if (found.isEmpty()) return;
    const QSignalBlocker block(lbDevices);
    lbDevices->setCurrentItem(found.first());
  } else if (!CheckBox1->isChecked()) {
    // No choice yet in this run: the device read last time is chosen, as if
    // clicked.
    const QString last = QSettings().value(kLastDeviceKey).toString();
    if (last.isEmpty()) return;
    found = lbDevices->findItems(last, Qt::MatchExactly);
    if (found.isEmpty()) return;
    lbDevices->setCurrentItem(found.first());
    lbDevicesClick();
  }
  if (!found.isEmpty()) lbDevices->scrollToItem(found.first());
}

void TfDevice::ApplyFilter() {
  const QString filter = edFilter->text().trimmed();
  for (int i = 0; i < lbDevices->count(); ++i) {
    QListWidgetItem* item = lbDevices->item(i);
    item->setHidden(!item->text().contains(filter, Qt::CaseInsensitive));
  }
  QListWidgetItem* current = lbDevices->currentItem();
  if (current && !current->isHidden())
    lbDevices->scrollToItem(current);
  else
    lbDevices->scrollToTop();
}

bool TfDevice::TakeFilterMatch() {
  QListWidgetItem* single = nullptr;
  int visible = 0;
  for (int i = 0; i < lbDevices->count(); ++i) {
    if (lbDevices->item(i)->isHidden()) continue;
    ++visible;
    single = lbDevices->item(i);
  }
  QListWidgetItem* take = visible == 1 ? single : nullptr;
  if (!take) {
    QListWidgetItem* current = lbDevices->currentItem();
    if (current && current->isSelected() && !current->isHidden()) take = current;
  }
  if (!take) return false;
  lbDevices->setCurrentItem(take);
  lbDevicesDblClick();
  return true;
}

bool TfDevice::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edFilter && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        TakeFilterMatch();
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        // The list is walked from the filter field.
        QCoreApplication::sendEvent(lbDevices, event);
        return true;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfDevice::lbDevicesClick() {
  const QListWidgetItem* item = lbDevices->currentItem();
  if (item && item->isSelected()) choice_.device = QFile::encodeName(item->text()).toStdString();
}

void TfDevice::lbDevicesDblClick() {
  lbDevicesClick();
  Button1Click();
}

void TfDevice::CheckBox1Click() {
  if (CheckBox1->isChecked()) choice_.device.clear();
}

void TfDevice::Button1Click() {
  choice_.includeFolder = mpasmDir_;
  accept();
}

void TfDevice::btnFolderClick() {
  const QString start = QFile::decodeName(QByteArray::fromStdString(mpasmDir_));
  const QString dir = Dialogs::Get().ExistingDirectory(this, "Include folder", start);
  if (dir.isEmpty()) return;
  mpasmDir_ = WithSeparator(QFile::encodeName(dir).toStdString());
  // The setting names the folder with its trailing separator, so that its
  // folder part is the folder itself.
  QSettings settings;
  settings.setValue(kIncludeFileKey, QFile::decodeName(QByteArray::fromStdString(mpasmDir_)));
  FillDeviceList();
}

void TfDevice::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  edFilter->clear();
  FillDeviceList();
  edFilter->setFocus(Qt::OtherFocusReason);
}

}  // namespace tolvane::gui
