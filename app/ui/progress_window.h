// The progress window of long engine operations: a centred message, a bar
// from 0 to 100, "Abort" and "Background Mode". It stays on top, shows the
// wait cursor and, while shown, blocks the other windows of the program.
// Abort is remembered until the window is reused. Background Mode hides it
// and minimises the program's windows; it comes back when one of them is
// restored or activated.
#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace duz::ui {

class TProgressWindow : public QDialog {
  Q_OBJECT
 public:
  static constexpr const char* kCaption = "Please Wait...";
  static constexpr const char* kInitialMessage = "Wait...";

  explicit TProgressWindow(QWidget* parent = nullptr);

  // Empty texts keep the window's own caption and message.
  void Begin(const QString& caption, const QString& message);
  void SetProgress(int percent, const QString& message);
  void End();
  bool Aborted() const { return aborted_; }
  bool InBackground() const { return background_; }

  QPushButton* AbortButton() const { return abort_; }
  QPushButton* BackgroundButton() const { return backgroundButton_; }
  QProgressBar* Bar() const { return bar_; }
  QLabel* Message() const { return message_; }

 protected:
  void reject() override;  // Escape counts as Abort
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EnterBackground();
  void LeaveBackground();
  void StopWatching();

  QLabel* message_;
  QProgressBar* bar_;
  QPushButton* abort_;
  QPushButton* backgroundButton_;
  bool aborted_ = false;
  bool background_ = false;
  QList<QPointer<QWidget>> minimised_;  // the windows Background Mode minimised
};

}  // namespace duz::ui
