/*
 * Blinks the label by restarting a single-shot timer with alternating on and off intervals, and
 * skips painting while the text is off, so the widget keeps its size.
 */
#include "app/ui/blinking_label.h"

namespace duz::ui {

TBlinkingLabel::TBlinkingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &TBlinkingLabel::Toggle);
}

// Switching blinking on or off always leaves the text shown.
void TBlinkingLabel::SetBlinking(bool on) {
  blinking_ = on;
  shown_ = true;
  if (on)
    timer_.start(onMs_);
  else
    timer_.stop();
  update();
}

void TBlinkingLabel::Toggle() {
  shown_ = !shown_;
  timer_.start(shown_ ? onMs_ : offMs_);
  update();
}

void TBlinkingLabel::paintEvent(QPaintEvent* event) {
  if (shown_) QLabel::paintEvent(event);
}

}  // namespace duz::ui
