/*
 * Runs a block-dissolve transition over a target widget. Play puts a TDissolveOverlay child on top
 * of the target, holding `other` and a shuffled order of its blocks. A 15 ms precise ticker turns
 * the elapsed time into a block count and passes it to SetChanged. When every block has changed,
 * the overlay is deleted and Finished is emitted. Backdrop builds the picture of what lies under a
 * window, to be used as `other`.
 */
#include "app/ui/block_dissolve.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <algorithm>
#include <numeric>

namespace duz::ui {

TBlockDissolveTransition::TBlockDissolveTransition(QObject* parent) : QObject(parent) {
  ticker_.setTimerType(Qt::PreciseTimer);
  ticker_.setInterval(15);
  connect(&ticker_, &QTimer::timeout, this, &TBlockDissolveTransition::Tick);
}

// overlay_ is a QPointer, so if the target has already destroyed its child overlay the pointer is
// null and the delete does nothing.
TBlockDissolveTransition::~TBlockDissolveTransition() { delete overlay_.data(); }

QSize TBlockDissolveTransition::Grid(QSize area) const {
  // Ceiling division counts partial blocks at the edges: 636 x 563 with 10 px blocks gives 64 x
  // 57.
  return {(area.width() + blockSize_ - 1) / blockSize_, (area.height() + blockSize_ - 1) / blockSize_};
}

int TBlockDissolveTransition::BlocksChangedAt(int blockCount, qint64 elapsedMs) const {
  // A non-positive duration finishes at once. Otherwise the count grows linearly: 3648 blocks at
  // 550 of 1100 ms gives 1824. The product is computed as qint64, because elapsedMs is qint64.
  if (duration_ <= 0 || elapsedMs >= duration_) return blockCount;
  if (elapsedMs <= 0) return 0;
  return static_cast<int>(blockCount * elapsedMs / duration_);
}

void TBlockDissolveTransition::Play(QWidget* target, const QPixmap& other, Direction direction) {
  // Stopping first deletes any running overlay, so only one transition is on screen at a time.
  Stop();
  direction_ = direction;
  // Reveal starts with every block covered; Hide starts with none covered.
  overlay_ = new TDissolveOverlay(target, other, blockSize_, direction == Direction::Reveal);
  overlay_->show();
  overlay_->raise();
  playing_ = true;
  clock_.start();
  ticker_.start();
}

void TBlockDissolveTransition::Tick() {
  // The overlay may disappear together with its target; the transition then stops without emitting
  // Finished.
  if (!overlay_) {
    Stop();
    return;
  }
  const int n = BlocksChangedAt(overlay_->BlockCount(), clock_.elapsed());
  overlay_->SetChanged(n);
  if (n >= overlay_->BlockCount()) {
    Stop();
    emit Finished();
  }
}

void TBlockDissolveTransition::Stop() {
  ticker_.stop();
  playing_ = false;
  delete overlay_.data();
}

QPixmap TBlockDissolveTransition::Backdrop(const QRect& area, const QWidget* exclude, const QPixmap* base) {
  QPixmap picture(area.size());
  picture.fill(QColor(24, 32, 44));
  QPainter p(&picture);
  if (base && !base->isNull()) {
    p.drawPixmap(0, 0, *base);
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // Window id 0 grabs the desktop, clipped to the given area.
    const QPixmap grabbed = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (!grabbed.isNull()) p.drawPixmap(0, 0, grabbed);
  }
  // Our own windows may not have reached the screen yet: paint them directly.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == exclude || !w->isVisible() || w->windowType() == Qt::Popup) continue;
    const QRect g = w->geometry();
    if (!g.intersects(area)) continue;
    // Each window's picture is placed relative to the area's top-left corner, the origin of the
    // backdrop.
    p.drawPixmap(g.topLeft() - area.topLeft(), w->grab());
  }
  return picture;
}

TDissolveOverlay::TDissolveOverlay(QWidget* target, const QPixmap& other, int blockSize, bool startCovered)
    : QWidget(target), other_(other), blockSize_(blockSize), startCovered_(startCovered) {
  setObjectName(QStringLiteral("DissolveOverlay"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(target->rect());
  // Uses the same ceiling division as Grid, taken after setGeometry so that it matches the
  // target's size.
  columns_ = (width() + blockSize_ - 1) / blockSize_;
  const int rows = (height() + blockSize_ - 1) / blockSize_;
  order_.resize(static_cast<size_t>(columns_) * rows);
  std::iota(order_.begin(), order_.end(), 0);
  std::shuffle(order_.begin(), order_.end(), *QRandomGenerator::global());
  covered_.assign(order_.size(), startCovered_);
}

int TDissolveOverlay::CoveredCount() const {
  return static_cast<int>(std::count(covered_.begin(), covered_.end(), true));
}

void TDissolveOverlay::SetChanged(int n) {
  n = std::clamp(n, 0, BlockCount());
  if (n == changed_) return;
  // Only the blocks between the previous count and n are flipped, so each tick touches just the
  // new ones.
  for (int i = changed_; i < n; ++i) covered_[order_[i]] = !startCovered_;
  changed_ = n;
  update();
}

QRect TDissolveOverlay::BlockRect(int index) const {
  // Block indices are row-major. Edge blocks can reach past the widget and are clipped when
  // painted.
  return {(index % columns_) * blockSize_, (index / columns_) * blockSize_, blockSize_, blockSize_};
}

void TDissolveOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const qreal dpr = other_.devicePixelRatio();
  for (size_t i = 0; i < covered_.size(); ++i) {
    if (!covered_[i]) continue;
    const QRect r = BlockRect(static_cast<int>(i));
    // The source rectangle is scaled by the pixmap's device pixel ratio, so at ratio 2 a 10 px
    // logical block reads 20 physical pixels.
    p.drawPixmap(r, other_, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr).toRect());
  }
}

}  // namespace duz::ui
