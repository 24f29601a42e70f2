// A label whose text blinks: shown for BlinkOn ms, hidden for BlinkOff ms.
// The label keeps its place and size while the text is off.
#pragma once

#include <QLabel>
#include <QTimer>

namespace duz::ui {

class TBlinkingLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TBlinkingLabel(const QString& text, QWidget* parent = nullptr);

  bool Blinking() const { return blinking_; }
  void SetBlinking(bool on);
  bool TextShown() const { return shown_; }
  int BlinkOn() const { return onMs_; }
  int BlinkOff() const { return offMs_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Toggle();

  bool blinking_ = false;
  bool shown_ = true;
  int onMs_ = 600;
  int offMs_ = 300;
  QTimer timer_;
};

}  // namespace duz::ui
