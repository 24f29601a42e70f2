// Block dissolve: the target's area is cut into 10 x 10 blocks, each block
// changes over exactly once, in random order, spread over the duration.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "app/ui/block_dissolve.h"

namespace duz::ui {
namespace {

const QColor kTarget(200, 20, 20);
const QColor kOther(20, 20, 200);

// The target fills its background with kTarget and the other picture is solid kOther, so a block's
// colour tells which side it shows.
struct Fixture {
  QWidget target;
  QPixmap other;
  Fixture() : other(52, 33) {
    target.resize(52, 33);  // partial blocks on the right and bottom edges
    QPalette pal = target.palette();
    pal.setColor(QPalette::Window, kTarget);
    target.setPalette(pal);
    target.setAutoFillBackground(true);
    other.fill(kOther);
  }
  // Blocks of the rendered target that show the other picture.
  int BlocksShowingOther() {
    // Grabs the widget as it is rendered now, so the check sees what the overlay actually painted.
    const QImage img = target.grab().toImage();
    int n = 0;
    for (int y = 0; y < target.height(); y += 10)
      for (int x = 0; x < target.width(); x += 10) {
        const QColor c = img.pixelColor(x, y);
        // Samples the block's last pixel, clamped to the widget for the partial edge blocks. Only
        // the top-left colour is counted.
        const QColor far = img.pixelColor(std::min(x + 9, target.width() - 1), std::min(y + 9, target.height() - 1));
        EXPECT_EQ(c, far) << "block " << x << "," << y << " is painted whole";
        if (c == kOther) ++n;
      }
    return n;
  }
};

TEST(BlockDissolve, GridCoversPartialBlocks) {
  TBlockDissolveTransition t;
  // Partial blocks round up. A height of 315 gives 31 full rows plus one partial, so 32 rows. A 52
  // x 33 target gives 6 x 4 = 24 blocks, the count the overlay tests expect.
  EXPECT_EQ(t.Grid({520, 315}), QSize(52, 32));
  EXPECT_EQ(t.Grid({52, 33}), QSize(6, 4));
  EXPECT_EQ(t.Grid({10, 10}), QSize(1, 1));
}

TEST(BlockDissolve, BlocksChangeEvenlyOverTheDuration) {
  TBlockDissolveTransition t;
  t.SetDuration(1100);
  EXPECT_EQ(t.BlocksChangedAt(1664, 0), 0);
  // The count grows linearly and rounds down: 1664 * 550 / 1100 = 832, and 1664 * 1099 / 1100 =
  // 1662.49, which gives 1662. Times past the duration clamp to the total, 52 x 32 = 1664.
  EXPECT_EQ(t.BlocksChangedAt(1664, 550), 832);
  EXPECT_EQ(t.BlocksChangedAt(1664, 1099), 1662);
  EXPECT_EQ(t.BlocksChangedAt(1664, 1100), 1664);
  EXPECT_EQ(t.BlocksChangedAt(1664, 5000), 1664);
  t.SetDuration(0);
  EXPECT_EQ(t.BlocksChangedAt(1664, 0), 1664) << "no duration: done at once";
}

TEST(BlockDissolve, OverlayPaintsTheCoveredBlocksOnly) {
  // Reveal starts with every block covered by the other picture and uncovers them. Hide starts
  // uncovered and covers them, so CoveredCount moves in opposite directions.
  for (bool reveal : {true, false}) {
    SCOPED_TRACE(reveal ? "reveal" : "hide");
    Fixture f;
    TDissolveOverlay overlay(&f.target, f.other, 10, reveal);
    overlay.show();
    const int total = overlay.BlockCount();
    ASSERT_EQ(total, 24);
    EXPECT_EQ(f.BlocksShowingOther(), reveal ? total : 0);
    overlay.SetChanged(7);
    EXPECT_EQ(overlay.CoveredCount(), reveal ? total - 7 : 7);
    EXPECT_EQ(f.BlocksShowingOther(), overlay.CoveredCount());
    overlay.SetChanged(total);
    EXPECT_EQ(f.BlocksShowingOther(), reveal ? 0 : total) << "every block changed exactly once";
    // A count above the total clamps instead of wrapping or failing.
    overlay.SetChanged(total + 5);
    EXPECT_EQ(overlay.CoveredCount(), reveal ? 0 : total);
  }
}

TEST(BlockDissolve, PlayRunsForTheDurationThenRemovesTheOverlay) {
  Fixture f;
  f.target.show();
  TBlockDissolveTransition t;
  t.SetDuration(300);
  QSignalSpy finished(&t, &TBlockDissolveTransition::Finished);
  QElapsedTimer clock;
  clock.start();
  t.Play(&f.target, f.other, TBlockDissolveTransition::Direction::Reveal);
  ASSERT_NE(t.Overlay(), nullptr);
  EXPECT_TRUE(t.IsPlaying());
  EXPECT_EQ(f.BlocksShowingOther(), 24) << "starts fully covered";
  // wait runs the event loop, so the transition's timer can fire. 3000 ms bounds the wait well
  // past the 300 ms duration.
  ASSERT_TRUE(finished.wait(3000));
  EXPECT_GE(clock.elapsed(), 300);
  EXPECT_EQ(finished.count(), 1);
  EXPECT_FALSE(t.IsPlaying());
  EXPECT_EQ(t.Overlay(), nullptr);
  EXPECT_EQ(f.target.findChildren<TDissolveOverlay*>().size(), 0);
  EXPECT_EQ(f.BlocksShowingOther(), 0);
}

TEST(BlockDissolve, ReplayReplacesTheRunningOverlay) {
  Fixture f;
  TBlockDissolveTransition t;
  // A long duration keeps the first run going when the second Play arrives.
  t.SetDuration(5000);
  t.Play(&f.target, f.other, TBlockDissolveTransition::Direction::Reveal);
  t.Play(&f.target, f.other, TBlockDissolveTransition::Direction::Hide);
  EXPECT_EQ(f.target.findChildren<TDissolveOverlay*>().size(), 1);
  // The replacing overlay runs in the hide direction, so it starts with nothing covered.
  EXPECT_EQ(t.Overlay()->CoveredCount(), 0);
}

}  // namespace
}  // namespace duz::ui
