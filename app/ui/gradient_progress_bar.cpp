/*
 * Paints a rounded percentage bar: a dark vertical-gradient track, a horizontal blue gradient fill
 * whose width follows percent_, gloss on the fill's upper half, and the percentage text centred
 * over the whole widget. SetPercent clamps its input and repaints only when the value changes.
 */
#include "app/ui/gradient_progress_bar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/ui/fonts.h"

namespace duz::ui {

TGradientProgressBar::TGradientProgressBar(QWidget* parent) : QWidget(parent) {}

void TGradientProgressBar::SetPercent(int percent) {
  // Out-of-range input is clamped, so -5 shows 0% and 150 shows 100%.
  percent = std::clamp(percent, 0, 100);
  // An unchanged value skips update(), which avoids needless repaints.
  if (percent == percent_) return;
  percent_ = percent;
  update();
}

QFont TGradientProgressBar::TextFont() const {
  return Tahoma(8, true);
}

void TGradientProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = 3;

  QLinearGradient track(frame.topLeft(), frame.bottomLeft());
  track.setColorAt(0, QColor(28, 40, 58));
  track.setColorAt(1, QColor(46, 62, 84));
  p.setPen(QColor(6, 16, 30));
  p.setBrush(track);
  p.drawRoundedRect(frame, radius, radius);

  const QRectF inner = frame.adjusted(1.5, 1.5, -1.5, -1.5);
  // The fill width is proportional: an inner width of 200 at 37% gives 74 pixels.
  const QRectF filled(inner.left(), inner.top(), inner.width() * percent_ / 100.0, inner.height());
  if (percent_ > 0) {
    QLinearGradient fill(inner.topLeft(), inner.topRight());
    fill.setColorAt(0, QColor(0, 92, 190));
    fill.setColorAt(0.6, QColor(20, 150, 235));
    fill.setColorAt(1, QColor(70, 205, 255));
    QPainterPath clip;
    clip.addRoundedRect(inner, radius - 1, radius - 1);
    p.save();
    // Clipping to the rounded inner rectangle rounds off the ends of the fill, which fillRect
    // alone would draw square.
    p.setClipPath(clip);
    p.fillRect(filled, fill);
    // Gloss on the upper half of the fill.
    QLinearGradient gloss(inner.topLeft(), QPointF(inner.left(), inner.center().y()));
    gloss.setColorAt(0, QColor(255, 255, 255, 120));
    gloss.setColorAt(1, QColor(255, 255, 255, 20));
    p.fillRect(QRectF(filled.left(), filled.top(), filled.width(), filled.height() / 2), gloss);
    // restore drops the clip, so the text is drawn across the whole widget and not only over the
    // fill.
    p.restore();
  }

  p.setFont(TextFont());
  p.setPen(Qt::white);
  p.drawText(rect(), Qt::AlignCenter, Text());
}

}  // namespace duz::ui
