#include "find_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace tolvane::gui {

FindBar::FindBar(QWidget* parent) : QWidget(parent) {
  setObjectName("findBar");
  auto* label = new QLabel(tr("Find:"), this);
  text_ = new QLineEdit(this);
  text_->setObjectName("findText");
  text_->setClearButtonEnabled(true);
  text_->setAcceptDrops(false);
  text_->installEventFilter(this);
  label->setBuddy(text_);
  auto* previous = new QPushButton(tr("Previous"), this);
  previous->setObjectName("findPreviousButton");
  auto* next = new QPushButton(tr("Next"), this);
  next->setObjectName("findNextButton");
  auto* all = new QPushButton(tr("Find all"), this);
  all->setObjectName("findAllButton");
  all->setToolTip(tr("List every place in the Found dock (Alt+Enter); F3 then walks them"));
  for (QPushButton* b : {previous, next, all}) b->setAutoDefault(false);
  auto box = [this](const char* name, const QString& text, const QString& tip) {
    auto* check = new QCheckBox(text, this);
    check->setObjectName(name);
    check->setToolTip(tip);
    return check;
  };
  matchCase_ = box("findMatchCase", tr("Match case"), tr("Upper and lower case differ"));
  wholeWord_ = box("findWholeWord", tr("Whole word"),
                   tr("Only where the text neither starts nor ends inside a word: CALL, not L_000110_CALL"));
  regex_ = box("findRegex", tr("Regular expression"), tr("The text is a regular expression (Perl syntax)"));
  bytes_ = box("findBytes", tr("Bytes"), tr("The text is a sequence of bytes in the image, such as 0E 41"));
  status_ = new QLabel(this);
  status_->setObjectName("findStatus");
  auto* close = new QToolButton(this);
  close->setObjectName("findClose");
  close->setText(QString::fromUtf8("\u2715"));
  close->setToolTip(tr("Close the find bar (Esc)"));
  close->setAutoRaise(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 2, 8, 2);
  row->addWidget(label);
  row->addWidget(text_, 1);
  row->addWidget(previous);
  row->addWidget(next);
  row->addWidget(all);
  for (QCheckBox* check : {matchCase_, wholeWord_, regex_, bytes_}) row->addWidget(check);
  row->addWidget(status_, 1);
  row->addWidget(close);
  connect(previous, &QPushButton::clicked, this, [this] { emit FindRequested(true); });
  connect(next, &QPushButton::clicked, this, [this] { emit FindRequested(false); });
  connect(all, &QPushButton::clicked, this, &FindBar::FindAllRequested);
  connect(close, &QToolButton::clicked, this, &FindBar::Close);
  // Bytes are found in the image, where case, words and expressions mean nothing.
  connect(bytes_, &QCheckBox::toggled, this, [this](bool on) {
    for (QCheckBox* check : {matchCase_, wholeWord_, regex_}) check->setEnabled(!on);
  });
  hide();
}

QString FindBar::Text() const { return text_->text(); }

SearchOptions FindBar::Options() const {
  return {matchCase_->isChecked(), wholeWord_->isChecked(), regex_->isChecked()};
}

bool FindBar::BytesMode() const { return bytes_->isChecked(); }

void FindBar::SetStatus(const QString& status) { status_->setText(status); }

void FindBar::Open() {
  show();
  text_->setFocus(Qt::ShortcutFocusReason);
  text_->selectAll();
}

void FindBar::Close() {
  hide();
  emit Closed();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == text_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (key->modifiers() & Qt::AltModifier)
        emit FindAllRequested();
      else
        emit FindRequested(key->modifiers() & Qt::ShiftModifier);
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      Close();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tolvane::gui
