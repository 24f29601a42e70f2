/*
 * Paints a rounded, two-tone glossy button with the emblem artwork centred as its glyph, using a
 * lighter top colour while the pointer is over it. enterEvent and leaveEvent flip hover_ and
 * request a repaint, and paintEvent reads hover_ to choose the top colour.
 */
#include "app/ui/glass_button.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/artwork.h"

namespace duz::ui {

TGlassButton::TGlassButton(QWidget* parent) : QAbstractButton(parent) {
  // NoFocus keeps the button out of the tab order and stops clicks from taking focus.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
}

void TGlassButton::enterEvent(QEnterEvent* event) {
  hover_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void TGlassButton::leaveEvent(QEvent* event) {
  hover_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void TGlassButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the one-pixel antialiased outline on pixel centres, so it stays
  // sharp.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = 6;

  QLinearGradient body(r.topLeft(), r.bottomLeft());
  const QColor top = hover_ ? QColor(58, 110, 176) : QColor(40, 82, 140);
  body.setColorAt(0, top);
  body.setColorAt(0.5, top.darker(125));
  // The stops at 0.5 and 0.51 make a near-hard edge across the middle, which gives the split glass
  // look.
  body.setColorAt(0.51, QColor(12, 34, 66));
  body.setColorAt(1, QColor(30, 74, 130));
  p.setPen(QColor(10, 28, 54));
  p.setBrush(body);
  p.drawRoundedRect(r, radius, radius);

  // Glass highlight on the upper half.
  QPainterPath shine;
  shine.addRoundedRect(r.adjusted(1.5, 1.5, -1.5, -r.height() / 2), radius - 1, radius - 1);
  QLinearGradient gloss(r.topLeft(), QPointF(r.left(), r.center().y()));
  gloss.setColorAt(0, QColor(255, 255, 255, 150));
  gloss.setColorAt(1, QColor(255, 255, 255, 25));
  p.setPen(Qt::NoPen);
  p.setBrush(gloss);
  p.drawPath(shine);

  // The emblem as the button's glyph.
  const int side = std::min(width(), height()) - 14;
  p.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side), Emblem(side * 2));
  p.setPen(QColor(255, 255, 255, 40));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
}

}  // namespace duz::ui
