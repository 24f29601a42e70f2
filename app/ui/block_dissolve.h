// Block-dissolve transition: a window appears (or disappears) as random
// square blocks of it replace what was under it, spread evenly over the
// duration. An overlay child paints the blocks still showing the other
// picture; the window's own widgets show through everywhere else.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace duz::ui {

class TDissolveOverlay;

class TBlockDissolveTransition : public QObject {
  Q_OBJECT
 public:
  explicit TBlockDissolveTransition(QObject* parent = nullptr);
  ~TBlockDissolveTransition() override;

  int Duration() const { return duration_; }
  void SetDuration(int ms) { duration_ = ms; }
  int BlockSize() const { return blockSize_; }
  void SetBlockSize(int px) { blockSize_ = px; }

  // Reveal: target starts fully covered by `other` and ends fully visible.
  // Hide: target starts visible and ends fully covered by `other`.
  enum class Direction { Reveal, Hide };
  void Play(QWidget* target, const QPixmap& other, Direction direction);
  bool IsPlaying() const { return playing_; }

  // Blocks of the target's area (columns x rows) and how many of them have
  // changed over after `elapsedMs`.
  QSize Grid(QSize area) const;
  int BlocksChangedAt(int blockCount, qint64 elapsedMs) const;

  // The current overlay (while playing), for inspection.
  TDissolveOverlay* Overlay() const { return overlay_; }

  // What lies under `area` (global coordinates) apart from `exclude`: the
  // screen's picture (or `base`, an earlier one) with the program's other
  // visible windows painted over it.
  static QPixmap Backdrop(const QRect& area, const QWidget* exclude, const QPixmap* base = nullptr);

 signals:
  void Finished();

 private:
  void Tick();
  void Stop();

  int duration_ = 1100;
  int blockSize_ = 10;
  bool playing_ = false;
  Direction direction_ = Direction::Reveal;
  QTimer ticker_;
  QElapsedTimer clock_;
  QPointer<TDissolveOverlay> overlay_;
};

// Paints the blocks of `other` that are still covering the target.
class TDissolveOverlay : public QWidget {
  Q_OBJECT
 public:
  TDissolveOverlay(QWidget* target, const QPixmap& other, int blockSize, bool startCovered);

  int BlockCount() const { return static_cast<int>(order_.size()); }
  int CoveredCount() const;
  // Flips the first n blocks of the random order from their start state.
  void SetChanged(int n);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QRect BlockRect(int index) const;

  QPixmap other_;
  int blockSize_;
  int columns_;
  bool startCovered_;
  std::vector<int> order_;         // random permutation of block indices
  std::vector<bool> covered_;      // by block index
  int changed_ = 0;
};

}  // namespace duz::ui
