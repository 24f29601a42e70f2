// The splash window: borderless, 520 x 315, placed from the screen size,
// dissolving in and out, closing itself 6 seconds after it became active.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QSize>
#include <functional>

class QLabel;
class QTimer;

namespace duz::ui {

class TBlockDissolveTransition;

class TForm_Splash : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_Splash(QWidget* parent = nullptr);

  QTimer* Timer_Splash() const { return timer_; }
  TBlockDissolveTransition* Transition_FS() const { return transition_; }
  // Both the show and the hide transition play (Form_Splash_Transitions).
  bool TransitionOnShow() const { return true; }
  bool TransitionOnHide() const { return true; }

  // The screen whose size places the splash (primary screen by default).
  void SetScreenSizeSource(std::function<QSize()> source) { screenSize_ = std::move(source); }

  // Handlers.
  void FormShow();          // places the splash
  void FormActivate();      // starts the timer unless it already runs
  void Timer_SplashTimer(); // closes the splash

  // Closing plays the hide transition first; the window hides (and a modal
  // exec returns) when it ends.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void TransitionFinished();

  QTimer* timer_;
  TBlockDissolveTransition* transition_;
  std::function<QSize()> screenSize_;
  bool revealing_ = false;
  bool hiding_ = false;
  bool activatedWhileRevealing_ = false;
  int pendingResult_ = 0;
  QPixmap underneath_;
};

}  // namespace duz::ui
