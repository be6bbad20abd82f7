#include "device_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>

#include "device/discovery.h"
#include "dialogs.h"

namespace tolvane::gui {

namespace {

// The folder part of a file name: everything up to and including its last '/',
// empty when it has none.
std::string FolderPart(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

std::string WithSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

QString FromBytes(const std::string& text) { return QFile::decodeName(QByteArray::fromStdString(text)); }

// What was typed, as the list names devices: "PIC18F87K" and "P18F87K" are
// the 18F87K.
QString DeviceText(const QString& typed) {
  static const QRegularExpression prefix("^(pic|p)(?=\\d)", QRegularExpression::CaseInsensitiveOption);
  QString text = typed.trimmed();
  text.remove(prefix);
  return text;
}

}  // namespace

bool DeviceMatches(const QString& device, const QString& typed) {
  return device.contains(DeviceText(typed), Qt::CaseInsensitive);
}

void DeviceList::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  emit DoubleClicked();
}

DeviceDialog::DeviceDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("deviceDialog");
  setWindowTitle(tr("Select device"));

  explanation_ =
      new QLabel(tr("In order to determine the names of the SFR's, it is necessary to select the device the hex "
                    "file was built for. If you don't know the device, only common SFR names are used."),
                 this);
  explanation_->setObjectName("explanation");
  explanation_->setWordWrap(true);

  filter_ = new QLineEdit(this);
  filter_->setObjectName("deviceFilter");
  filter_->setPlaceholderText(tr("Type part of the device name, then Enter"));
  filter_->setClearButtonEnabled(true);
  filter_->installEventFilter(this);

  list_ = new DeviceList(this);
  list_->setObjectName("deviceList");
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setMinimumSize(449, 241);

  hint_ = new QLabel(this);
  hint_->setObjectName("hint");
  hint_->setWordWrap(true);
  hint_->hide();
  folderLabel_ = new QLabel(this);
  folderLabel_->setObjectName("includeFolder");
  folderLabel_->setWordWrap(true);
  folderLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  unknown_ = new QCheckBox(tr("Device unknown"), this);
  unknown_->setObjectName("deviceUnknown");

  openFile_ = new QPushButton(tr("Open file..."), this);
  openFile_->setObjectName("openFile");
  openFile_->setDefault(true);
  chooseFolder_ = new QPushButton(tr("Folder..."), this);
  chooseFolder_->setObjectName("chooseFolder");
  chooseFolder_->setAutoDefault(false);
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName("cancel");
  cancel_->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(openFile_);
  buttons->addStretch(1);
  buttons->addWidget(chooseFolder_);
  buttons->addWidget(cancel_);

  // Every row takes the height it needs; the list takes what is left.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->addWidget(explanation_);
  layout->addWidget(filter_);
  layout->addWidget(list_, 1);
  layout->addWidget(hint_);
  layout->addWidget(folderLabel_);
  layout->addWidget(unknown_, 0, Qt::AlignLeft);
  layout->addLayout(buttons);
  setTabOrder(filter_, list_);
  setTabOrder(list_, unknown_);
  setTabOrder(unknown_, openFile_);
  setTabOrder(openFile_, chooseFolder_);
  setTabOrder(chooseFolder_, cancel_);

  // The selection is read on every way it can change (mouse, keyboard) and on
  // every click, which is harmless.
  connect(list_, &QListWidget::itemClicked, this, [this] { TakeSelection(); });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { TakeSelection(); });
  connect(list_, &DeviceList::DoubleClicked, this, [this] { TakeAndOpen(); });
  connect(unknown_, &QCheckBox::clicked, this, [this] { TickUnknown(); });
  connect(openFile_, &QPushButton::clicked, this, [this] { OpenFile(); });
  connect(chooseFolder_, &QPushButton::clicked, this, [this] { ChooseFolder(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(filter_, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });

  // The include folder is read once.
  folder_ = FolderFromSettings();
}

std::string DeviceDialog::FolderFromSettings() {
  QSettings settings;
  if (settings.contains(kIncludeFileKey))
    return FolderPart(QFile::encodeName(settings.value(kIncludeFileKey).toString()).toStdString());
  return DefaultIncDir();
}

DeviceDialog::~DeviceDialog() = default;

void DeviceDialog::FillList() {
  devices_ = ListDevices(folder_.empty() ? std::string(".") : folder_);
  list_->clear();
  QStringList names;
  names.reserve(static_cast<qsizetype>(devices_.size()));
  for (const auto& name : devices_) names << FromBytes(name);
  list_->addItems(names);
  folderLabel_->setText(tr("Include folder: %1").arg(folder_.empty() ? tr("the current folder") : FromBytes(folder_)));
  hint_->setText(
      tr("This folder holds no p18*.inc include files. Choose another with \"Folder...\", or tick "
         "\"Device unknown\"."));
  hint_->setVisible(devices_.empty());
  // Wrapped texts do not raise a window's minimum height by themselves: the
  // dialog is made as tall as its texts need at its width, so that none of
  // them is squeezed over the list.
  layout()->activate();
  setMinimumHeight(layout()->totalHeightForWidth(width()));
  ApplyFilter();
  Preselect();
}

void DeviceDialog::Preselect() {
  QList<QListWidgetItem*> found;
  if (!choice_.device.empty()) {
    // The device of the earlier choice, shown as selected without choosing anew.
    // Found as the include file is: without regard to case.
    found = list_->findItems(FromBytes(choice_.device), Qt::MatchFixedString);
    if (found.isEmpty()) return;
    const QSignalBlocker block(list_);
    list_->setCurrentItem(found.first());
  } else if (!unknown_->isChecked()) {
    // No choice yet in this run: the device read last time is chosen, as if
    // clicked.
    const QString last = QSettings().value(kLastDeviceKey).toString();
    if (last.isEmpty()) return;
    found = list_->findItems(last, Qt::MatchExactly);
    if (found.isEmpty()) return;
    list_->setCurrentItem(found.first());
    TakeSelection();
  }
  if (!found.isEmpty()) list_->scrollToItem(found.first());
}

void DeviceDialog::ApplyFilter() {
  const QString typed = filter_->text();
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    item->setHidden(!DeviceMatches(item->text(), typed));
  }
  QListWidgetItem* current = list_->currentItem();
  if (current && !current->isHidden())
    list_->scrollToItem(current);
  else
    list_->scrollToTop();
}

bool DeviceDialog::TakeFilterMatch() {
  const QString typed = DeviceText(filter_->text());
  QListWidgetItem* exact = nullptr;
  QListWidgetItem* single = nullptr;
  int shown = 0;
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    if (item->isHidden()) continue;
    ++shown;
    single = item;
    if (!exact && item->text().compare(typed, Qt::CaseInsensitive) == 0) exact = item;
  }
  QListWidgetItem* take = exact ? exact : shown == 1 ? single : nullptr;
  if (!take) {
    QListWidgetItem* current = list_->currentItem();
    if (current && current->isSelected() && !current->isHidden()) take = current;
  }
  if (!take) return false;
  list_->setCurrentItem(take);
  TakeAndOpen();
  return true;
}

void DeviceDialog::Walk(QKeyEvent* key) {
  QListWidgetItem* current = list_->currentItem();
  if (current && !current->isHidden()) {
    if (current->isSelected())
      QCoreApplication::sendEvent(list_, key);
    else
      list_->setCurrentItem(current);
    return;
  }
  // From a device the filter hides (or from none): the first shown device,
  // or going up the last.
  const bool up = key->key() == Qt::Key_Up || key->key() == Qt::Key_PageUp;
  const int count = list_->count();
  for (int k = 0; k < count; ++k) {
    QListWidgetItem* item = list_->item(up ? count - 1 - k : k);
    if (item->isHidden()) continue;
    list_->setCurrentItem(item);
    list_->scrollToItem(item);
    return;
  }
}

bool DeviceDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == filter_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: TakeFilterMatch(); return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown: Walk(key); return true;
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void DeviceDialog::TakeSelection() {
  const QListWidgetItem* item = list_->currentItem();
  if (item && item->isSelected()) choice_.device = QFile::encodeName(item->text()).toStdString();
}

void DeviceDialog::TakeAndOpen() {
  TakeSelection();
  OpenFile();
}

void DeviceDialog::TickUnknown() {
  if (unknown_->isChecked()) choice_.device.clear();
}

void DeviceDialog::OpenFile() {
  choice_.includeFolder = folder_;
  accept();
}

void DeviceDialog::ChooseFolder() {
  const QString dir = Dialogs::Get().ExistingDirectory(this, tr("Include folder"), FromBytes(folder_));
  if (dir.isEmpty()) return;
  folder_ = WithSeparator(QFile::encodeName(dir).toStdString());
  // The setting names the folder with its trailing separator, so that its
  // folder part is the folder itself.
  QSettings().setValue(kIncludeFileKey, FromBytes(folder_));
  FillList();
}

void DeviceDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  filter_->clear();
  FillList();
  filter_->setFocus(Qt::OtherFocusReason);
}

}  // namespace tolvane::gui
