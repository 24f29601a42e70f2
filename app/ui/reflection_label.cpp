#include "app/ui/reflection_label.h"

#include <QEvent>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace duz::ui {

TReflectionLabel::TReflectionLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {}

void TReflectionLabel::setText(const QString& text) {
  text_ = text;
  updateGeometry();
  update();
}

void TReflectionLabel::SetTextColor(const QColor& colour) {
  colour_ = colour;
  update();
}

QSize TReflectionLabel::sizeHint() const {
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(text_) + 4, fm.height() * 2};
}

void TReflectionLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(event);
}

void TReflectionLabel::paintEvent(QPaintEvent*) {
  const qreal dpr = devicePixelRatioF();
  const QFontMetrics fm(font());
  const int lineHeight = fm.height();

  // The text on its own transparent image, so it can be mirrored.
  QImage line(QSize(width(), lineHeight) * dpr, QImage::Format_ARGB32_Premultiplied);
  line.setDevicePixelRatio(dpr);
  line.fill(Qt::transparent);
  {
    QPainter lp(&line);
    lp.setRenderHint(QPainter::TextAntialiasing);
    lp.setFont(font());
    lp.setPen(colour_);
    lp.drawText(QRect(2, 0, width() - 2, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

  // Mirror and fade: strong just under the text, gone at two thirds down.
  QImage mirror = line.mirrored(false, true);
  {
    QPainter mp(&mirror);
    mp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient fade(0, 0, 0, lineHeight);
    fade.setColorAt(0, QColor(0, 0, 0, 110));
    fade.setColorAt(0.65, QColor(0, 0, 0, 0));
    mp.fillRect(QRect(0, 0, width(), lineHeight), fade);
  }

  QPainter p(this);
  // Descenders sit just above the mirror line: place the mirror under the baseline.
  const int gap = lineHeight - fm.ascent() - fm.descent() / 2;
  p.drawImage(QPoint(0, lineHeight - gap), mirror);
  p.drawImage(QPoint(0, 0), line);
}

}  // namespace duz::ui
