/*
 * Draws a ring progress indicator. The position is clamped to 0..maximum and shown as an arc
 * running clockwise from twelve o'clock, with the raw position and a percent sign in the centre.
 * An optional marquee highlight circles the rim, driven by a 40 ms timer that runs only while the
 * widget is visible.
 */
#include "app/ui/circular_progress.h"

#include <QConicalGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

#include "app/ui/fonts.h"

namespace duz::ui {

TCircularProgress::TCircularProgress(QWidget* parent) : QWidget(parent) {
  marqueeTimer_.setInterval(40);
  connect(&marqueeTimer_, &QTimer::timeout, this, [this] {
    // Advancing 8 degrees every 40 ms makes a full turn in 45 ticks, or 1.8 s.
    marqueeAngle_ = (marqueeAngle_ + 8) % 360;
    update();
  });
}

void TCircularProgress::SetPosition(int position) {
  position = std::clamp(position, 0, maximum_);
  if (position == position_) return;
  position_ = position;
  update();
}

void TCircularProgress::SetMaximum(int maximum) {
  // Keeping the maximum at least 1 avoids a division by zero when the arc span is computed.
  maximum_ = std::max(1, maximum);
  position_ = std::min(position_, maximum_);
  update();
}

void TCircularProgress::StepIt() {
  const int next = position_ + step_;
  // Stepping past the maximum wraps back to 0: with maximum 100 and step 10, position 95 goes to
  // 0.
  SetPosition(next > maximum_ ? 0 : next);
}

void TCircularProgress::SetOuterColor(const QColor& colour) {
  outer_ = colour;
  update();
}

void TCircularProgress::SetMarquee(bool on) {
  marquee_ = on;
  // While hidden, the timer waits; showEvent starts it once the widget becomes visible.
  if (on && isVisible())
    marqueeTimer_.start();
  else
    marqueeTimer_.stop();
  update();
}

QString TCircularProgress::CentreText() const {
  return QString::number(position_) + QLatin1Char('%');
}

QFont TCircularProgress::CentreFont() const {
  return SegoeUI(11, true);
}

void TCircularProgress::showEvent(QShowEvent*) {
  if (marquee_) marqueeTimer_.start();
}

void TCircularProgress::hideEvent(QHideEvent*) { marqueeTimer_.stop(); }

void TCircularProgress::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 4 px margin leaves room for the outer pen and the marquee stroke.
  const qreal side = std::min(width(), height()) - 4;
  const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
  const QPointF c = box.center();
  const qreal ring = side * 0.11;

  // Outer circle in the settable colour.
  p.setPen(QPen(outer_, 2.2));
  QRadialGradient face(c, side / 2);
  face.setColorAt(0, QColor(255, 255, 255));
  face.setColorAt(0.8, QColor(242, 246, 251));
  face.setColorAt(1, QColor(222, 230, 240));
  p.setBrush(face);
  p.drawEllipse(box);

  // Track and filled arc.
  const QRectF arcBox = box.adjusted(ring, ring, -ring, -ring);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(214, 222, 232), ring, Qt::SolidLine, Qt::FlatCap));
  p.drawEllipse(arcBox);
  if (position_ > 0) {
    QConicalGradient sweep(c, 90);
    sweep.setColorAt(0, outer_.lighter(135));
    sweep.setColorAt(1, outer_);
    p.setPen(QPen(QBrush(sweep), ring, Qt::SolidLine, Qt::FlatCap));
    // A negative span draws clockwise, in sixteenths of a degree: position 25 of 100 gives -1440,
    // a quarter turn.
    const int span = -360 * 16 * position_ / maximum_;
    p.drawArc(arcBox, 90 * 16, span);
  }

  // Marquee: a short bright segment running round the outer circle.
  if (marquee_ && isVisible()) {
    // Conical gradient angles run counter-clockwise, so negating the growing angle moves the
    // bright head clockwise.
    QConicalGradient tail(c, -marqueeAngle_);
    QColor head = outer_.lighter(160);
    tail.setColorAt(0, head);
    tail.setColorAt(0.18, QColor(head.red(), head.green(), head.blue(), 0));
    tail.setColorAt(1, QColor(head.red(), head.green(), head.blue(), 0));
    p.setPen(QPen(QBrush(tail), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(box.adjusted(2.5, 2.5, -2.5, -2.5));
  }

  p.setFont(CentreFont());
  p.setPen(CentreColor());
  p.drawText(box, Qt::AlignCenter, CentreText());
}

}  // namespace duz::ui
