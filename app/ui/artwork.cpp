/*
 * Paints the splash picture, the main window background and the emblem with QPainter, in layers
 * drawn back to front. A shared navy and blue palette and three helpers keep the pictures
 * consistent: PaintBadge, drawn by both Emblem and SplashBitmap, draws its arrows through
 * PaintUpdateArrows, and PaintStreaks lays light bands on the splash panel and the background
 * header. Each public function creates its own pixmap and painter and returns the finished pixmap.
 * Both full pictures cover their whole pixmap with gradient fills, so they need no initial fill;
 * only Emblem clears to transparent.
 */
#include "app/ui/artwork.h"

#include <cmath>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace duz::ui {
namespace {

// Shared palette: the darkest navy through to the light accent blue, used for panels, bands and
// accent lines.
const QColor kNavyDark(9, 27, 52);
const QColor kNavy(18, 52, 94);
const QColor kBlue(31, 95, 168);
const QColor kAccent(64, 160, 255);

// Two circular arrows chasing each other: the "update" sign.
void PaintUpdateArrows(QPainter& p, QPointF centre, qreal radius, qreal width, const QColor& colour) {
  p.save();
  // FlatCap makes each stroke stop exactly at its arc ends, so the arrow head starts where the
  // stroke stops.
  QPen pen(colour, width, Qt::SolidLine, Qt::FlatCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  // Two arcs of 125 degrees, starting at 30 and 210 degrees, leave two 55-degree gaps; the first
  // arc ends at 155 degrees and the second at 335.
  for (int half = 0; half < 2; ++half) {
    const qreal start = 30 + half * 180;  // degrees, counter-clockwise from 3 o'clock
    const qreal span = 125;
    // Qt arc angles are in sixteenths of a degree, hence the factor 16.
    p.drawArc(box, int(start * 16), int(span * 16));
    // Arrow head at the end of the arc, pointing along the direction of travel.
    const qreal end = qDegreesToRadians(start + span);
    // Screen y grows downward, so the sine term is subtracted to place the tip on the arc.
    const QPointF tip(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
    // This is the derivative of (cos, -sin) with respect to the angle. The head therefore points
    // counter-clockwise on screen, the way the arc was drawn, while normal points away from the
    // centre.
    const QPointF tangent(-std::sin(end), -std::cos(end));  // direction of increasing angle on screen
    const QPointF normal(std::cos(end), -std::sin(end));
    const qreal head = width * 1.7;
    QPolygonF arrow;
    // A triangle whose point lies 1.3 head lengths ahead of the arc end, with its base spread one
    // head length to either side across the stroke.
    arrow << tip + tangent * head * 1.3 << tip + normal * head << tip - normal * head;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(arrow);
    // Restores the stroke pen, because the next loop pass draws its arc with the current pen.
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
  }
  p.restore();
}

void PaintBadge(QPainter& p, const QRectF& r) {
  // Corner radius, arrow radius and arrow stroke all scale with width. For a 64 px emblem the
  // badge is about 58.9 px wide, giving a radius near 13, an arrow radius near 15.9 and a stroke
  // near 5.3.
  const qreal radius = r.width() * 0.22;
  // Soft shadow.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 60));
  // The shadow is the badge shape moved down by 3% of its height, so it shows only along the
  // bottom edge.
  p.drawRoundedRect(r.translated(0, r.height() * 0.03), radius, radius);
  QLinearGradient body(r.topLeft(), r.bottomLeft());
  body.setColorAt(0, QColor(74, 156, 240));
  body.setColorAt(1, QColor(22, 72, 150));
  p.setBrush(body);
  // Border width grows with the badge but never drops below 1 px; an 84 px badge gets 1.75 px.
  p.setPen(QPen(QColor(14, 48, 102), qMax<qreal>(1, r.width() / 48)));
  p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
  // Gloss on the upper half.
  QPainterPath gloss;
  // The gloss shape spans from 5% to 48% of the height, inset 6% on each side.
  gloss.addRoundedRect(r.adjusted(r.width() * 0.06, r.height() * 0.05, -r.width() * 0.06, -r.height() * 0.52),
                       radius * 0.8, radius * 0.8);
  QLinearGradient shine(r.topLeft(), QPointF(r.left(), r.center().y()));
  shine.setColorAt(0, QColor(255, 255, 255, 110));
  shine.setColorAt(1, QColor(255, 255, 255, 10));
  p.setPen(Qt::NoPen);
  p.setBrush(shine);
  p.drawPath(gloss);
  PaintUpdateArrows(p, r.center(), r.width() * 0.27, r.width() * 0.09, Qt::white);
}

// Faint diagonal light bands over a dark surface.
void PaintStreaks(QPainter& p, const QRectF& area, int count, int alpha) {
  p.save();
  // Clipping keeps the slanted bands, which reach past the area's edges, inside it.
  p.setClipRect(area);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < count; ++i) {
    // Bands start at 15%, 37%, 59% and 81% of the width, and each band's alpha is 3 lower than the
    // one before. With count 3 and alpha 16 that gives 16, 13 and 10; the alpha must stay at least
    // 3 times (count - 1) for the last band to keep a valid value.
    const qreal x = area.left() + area.width() * (0.15 + 0.22 * i);
    QPolygonF band;
    band << QPointF(x, area.top()) << QPointF(x + 60 + 25 * i, area.top())
         << QPointF(x - 90 + 25 * i, area.bottom()) << QPointF(x - 150, area.bottom());
    p.setBrush(QColor(255, 255, 255, alpha - 3 * i));
    p.drawPolygon(band);
  }
  p.restore();
}

}  // namespace

QPixmap Emblem(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The badge takes 92% of the size, with 2% above it, so its 3% shadow ends at 97% of the height
  // and stays inside the pixmap.
  PaintBadge(p, QRectF(size * 0.04, size * 0.02, size * 0.92, size * 0.92));
  return pm;
}

QPixmap SplashBitmap() {
  const int w = 520, h = 315, footer = 30;
  QPixmap pm(w, h);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  // Right-hand text area: near-white with a cool tint.
  QLinearGradient light(0, 0, 0, h);
  light.setColorAt(0, QColor(252, 253, 255));
  light.setColorAt(1, QColor(232, 239, 248));
  // This fill covers the whole pixmap before anything else is drawn, which replaces an initial
  // clear.
  p.fillRect(pm.rect(), light);

  // Brand panel with a slanted edge.
  QPolygonF panel;
  // The panel's edge slants from x 322 at the top to 296 at the footer line (y 285).
  panel << QPointF(0, 0) << QPointF(322, 0) << QPointF(296, h - footer) << QPointF(0, h - footer);
  QLinearGradient blue(0, 0, 320, h);
  blue.setColorAt(0, kNavyDark);
  blue.setColorAt(0.55, kNavy);
  blue.setColorAt(1, kBlue);
  p.setPen(Qt::NoPen);
  p.setBrush(blue);
  p.drawPolygon(panel);
  PaintStreaks(p, QRectF(0, 0, 322, h - footer), 3, 16);
  // Accent line along the slanted edge.
  p.setPen(QPen(kAccent, 3));
  // Drawn one pixel right of the panel edge, so the 3 px line covers the seam between panel and
  // text area.
  p.drawLine(QPointF(323, 0), QPointF(297, h - footer));

  // Emblem and word mark.
  PaintBadge(p, QRectF(34, 52, 84, 84));
  p.setPen(Qt::white);
  // The point size of 1 is only a placeholder; setPixelSize on the next line sets the real size.
  QFont mark("DejaVu Sans", 1, QFont::Bold);
  mark.setPixelSize(40);
  p.setFont(mark);
  p.drawText(QRectF(132, 58, 190, 48), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("DuZired"));
  QFont maker("DejaVu Sans", 1, QFont::Normal);
  maker.setPixelSize(13);
  maker.setLetterSpacing(QFont::AbsoluteSpacing, 2.2);
  p.setFont(maker);
  p.setPen(QColor(170, 205, 245));
  p.drawText(QRectF(134, 106, 190, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("SOFTWARE VORTALIS"));

  // Tag line and a thin rule.
  p.setPen(QPen(QColor(255, 255, 255, 70), 1));
  p.drawLine(QPointF(36, 168), QPointF(284, 168));
  QFont tag("DejaVu Sans", 1);
  tag.setPixelSize(14);
  p.setFont(tag);
  p.setPen(QColor(225, 236, 250));
  p.drawText(QRectF(36, 178, 260, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Utilitaire de mise à jour"));
  QFont small("DejaVu Sans", 1);
  small.setPixelSize(11);
  p.setFont(small);
  p.setPen(QColor(150, 188, 232));
  p.drawText(QRectF(36, 200, 260, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Quorvel Pro  \u2022  5.6 \u2192 5.7 Build 1"));

  // Small progress-like dots as a decorative motif.
  for (int i = 0; i < 5; ++i) {
    p.setPen(Qt::NoPen);
    // The first four dots get alphas of 70, 100, 130 and 160; the fifth is singled out at 230,
    // centred at x 40, 54, 68, 82 and 96.
    p.setBrush(QColor(255, 255, 255, i == 4 ? 230 : 70 + 30 * i));
    p.drawEllipse(QPointF(40 + i * 14, 246), 3.2, 3.2);
  }

  // Top accent bar on the text area.
  QLinearGradient bar(330, 0, w, 0);
  bar.setColorAt(0, kAccent);
  bar.setColorAt(1, kBlue);
  p.setPen(Qt::NoPen);
  p.setBrush(bar);
  // The bar starts exactly at the panel's top corner (x 322) and spans the remaining 198 px.
  p.drawRect(QRectF(322, 0, w - 322, 5));

  // Footer strip with the rights notice on the right.
  QLinearGradient foot(0, h - footer, 0, h);
  foot.setColorAt(0, QColor(236, 240, 246));
  foot.setColorAt(1, QColor(220, 227, 237));
  p.fillRect(QRectF(0, h - footer, w, footer), foot);
  p.setPen(QColor(190, 200, 214));
  // The half-pixel offset centres the 1 px antialiased line on a pixel row, so it stays sharp.
  p.drawLine(QPointF(0, h - footer + 0.5), QPointF(w, h - footer + 0.5));
  QFont notice("DejaVu Sans", 1);
  notice.setPixelSize(10);
  p.setFont(notice);
  p.setPen(QColor(110, 118, 130));
  p.drawText(QRectF(200, h - footer, w - 208, footer), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("\u00A9 2010-2020 Software VORTALIS. Tous droits réservés."));

  // Hairline frame: the splash has no window border of its own.
  p.setPen(QColor(40, 70, 110));
  p.setBrush(Qt::NoBrush);
  // The rectangle is offset by half a pixel and shrunk by one, so the 1 px border lands on the
  // outermost pixel rows and columns.
  p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
  return pm;
}

QPixmap BackgroundBitmap() {
  const int w = 636, h = 563;
  // The header covers y 0 to 130, the body y 130 to 394, and the footer y 394 to 563; together the
  // three fills cover the whole pixmap.
  const int header = 130, footerTop = 394;
  QPixmap pm(w, h);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);

  // Body: light steel.
  QLinearGradient body(0, header, 0, footerTop);
  body.setColorAt(0, QColor(233, 238, 245));
  body.setColorAt(1, QColor(214, 223, 234));
  p.fillRect(QRect(0, header, w, footerTop - header), body);

  // Button column, a shade darker, with a separator.
  QLinearGradient column(0, 0, 156, 0);
  column.setColorAt(0, QColor(208, 218, 231));
  column.setColorAt(1, QColor(222, 230, 240));
  p.fillRect(QRect(0, header, 156, footerTop - header), column);
  p.setPen(QColor(186, 198, 214));
  // The separator sits at x 155.5, on the column's last pixel column, and stays sharp.
  p.drawLine(QPointF(155.5, header), QPointF(155.5, footerTop));

  // Content panel: white card with a soft shadow.
  const QRectF card(161, 141, 469, 247);
  // Drawn from the largest and faintest (alpha 10) to the smallest and darkest (alpha 30). Each
  // layer's top edge ends at y 142, one pixel below the card, and its bottom edge reaches 2i
  // pixels below, so the shadow grows downward.
  for (int i = 3; i >= 1; --i) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 50, 80, 10 * (4 - i)));
    p.drawRoundedRect(card.translated(0, i).adjusted(-i, -i + 1, i, i), 7 + i, 7 + i);
  }
  QLinearGradient paper(card.topLeft(), card.bottomLeft());
  paper.setColorAt(0, QColor(255, 255, 255));
  paper.setColorAt(1, QColor(246, 249, 253));
  p.setBrush(paper);
  p.setPen(QColor(196, 207, 222));
  p.drawRoundedRect(card, 7, 7);
  // Divider above the installed-product headings.
  p.setPen(QColor(220, 228, 238));
  // The divider sits at y 345.5, inside the card, which spans y 141 to 388, and is inset 10 px
  // from each side.
  p.drawLine(QPointF(card.left() + 10, 345.5), QPointF(card.right() - 10, 345.5));

  // Header band.
  QLinearGradient top(0, 0, w, header);
  top.setColorAt(0, kNavyDark);
  top.setColorAt(0.6, kNavy);
  top.setColorAt(1, QColor(26, 74, 132));
  p.fillRect(QRect(0, 0, w, header), top);
  PaintStreaks(p, QRectF(0, 0, w, header), 4, 13);
  // Halo behind the emblem and the circular progress.
  QRadialGradient halo(QPointF(160, 66), 70);
  halo.setColorAt(0, QColor(90, 170, 255, 70));
  halo.setColorAt(1, QColor(90, 170, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(halo);
  p.drawEllipse(QPointF(160, 66), 70, 70);
  QLinearGradient accent(0, 0, w, 0);
  accent.setColorAt(0, QColor(64, 160, 255, 40));
  accent.setColorAt(0.5, kAccent);
  accent.setColorAt(1, QColor(64, 160, 255, 40));
  // The accent gradient is faint at both ends and solid in the middle. It is used twice: 3 px
  // along the bottom of the header and 2 px along the top of the footer.
  p.fillRect(QRect(0, header - 3, w, 3), accent);

  // Footer band for the folder picker and the progress bar.
  QLinearGradient bottom(0, footerTop, 0, h);
  bottom.setColorAt(0, kNavy);
  bottom.setColorAt(0.35, kNavyDark);
  bottom.setColorAt(1, kNavyDark);
  p.fillRect(QRect(0, footerTop, w, h - footerTop), bottom);
  p.fillRect(QRect(0, footerTop, w, 2), accent);
  return pm;
}

}  // namespace duz::ui
