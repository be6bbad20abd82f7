#pragma once
// The find bar below the panes: the text, how to match it (case, whole word,
// regular expression, or a byte sequence in the image), Previous and Next,
// and what the last search found.
#include <QWidget>

#include "text_search.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace tolvane::gui {

class FindBar : public QWidget {
  Q_OBJECT

 public:
  explicit FindBar(QWidget* parent = nullptr);

  QString Text() const;
  SearchOptions Options() const;
  // The text is a sequence of bytes to find in the image.
  bool BytesMode() const;
  // Says what the last search found ("Not found", "Continued from the top").
  void SetStatus(const QString& status);
  // Shows the bar with its text selected and the keyboard in it.
  void Open();

 signals:
  // Enter, Shift+Enter, Next and Previous.
  void FindRequested(bool backward);
  // Alt+Enter and Find all.
  void FindAllRequested();
  // Esc or the close button: the bar is hidden.
  void Closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Close();

  QLineEdit* text_;
  QCheckBox* matchCase_;
  QCheckBox* wholeWord_;
  QCheckBox* regex_;
  QCheckBox* bytes_;
  QLabel* status_;
};

}  // namespace tolvane::gui
