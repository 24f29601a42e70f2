// The progress window of long engine operations: a message, a bar and an
// "Abort" button. Pressing Abort is remembered until the window is reused.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace duz::ui {

class TProgressWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TProgressWindow(QWidget* parent = nullptr);

  void Begin(const QString& caption, const QString& message);
  void SetProgress(int percent, const QString& message);
  bool Aborted() const { return aborted_; }

  QPushButton* AbortButton() const { return abort_; }
  QProgressBar* Bar() const { return bar_; }
  QLabel* Message() const { return message_; }

 protected:
  void reject() override;  // Escape or the close box count as Abort

 private:
  QLabel* message_;
  QProgressBar* bar_;
  QPushButton* abort_;
  bool aborted_ = false;
};

}  // namespace duz::ui
