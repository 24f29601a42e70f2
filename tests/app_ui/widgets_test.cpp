// The custom widgets: circular display, percentage bar, blinking label,
// reflection title and the folder picker.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileSystemModel>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "app/ui/blinking_label.h"
#include "app/ui/circular_progress.h"
#include "app/ui/folder_combo.h"
#include "app/ui/gradient_progress_bar.h"
#include "app/ui/reflection_label.h"

namespace duz::ui {
namespace {

// Counts pixels within tolerance of c, measured as the sum of absolute red, green and blue
// differences, ignoring alpha; e.g. (10,120,15) against (0,128,0) is 10+8+15 = 33, counted at 40.
int CountColour(const QImage& img, const QColor& c, int tolerance = 40) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) <= tolerance)
        ++n;
    }
  return n;
}

TEST(CircularProgress, PositionIsClampedAndShownAsPercent) {
  TCircularProgress pc;
  // Values outside 0..100 are clamped before being shown, so 150 reads 100% and -3 reads 0%.
  const std::pair<int, const char*> cases[] = {{0, "0%"}, {42, "42%"}, {100, "100%"}, {150, "100%"}, {-3, "0%"}};
  for (const auto& [set, text] : cases) {
    pc.SetPosition(set);
    EXPECT_EQ(pc.CentreText(), text) << set;
  }
  pc.SetPosition(90);
  // One step from 90 lands exactly on 100; the next step, past the maximum, wraps to 0.
  pc.StepIt();
  EXPECT_EQ(pc.Position(), 100);
  pc.StepIt();
  EXPECT_EQ(pc.Position(), 0) << "stepping past the maximum wraps";
}

TEST(CircularProgress, OuterCircleTakesTheSetColour) {
  TCircularProgress pc;
  pc.resize(102, 94);
  // Marquee off keeps the drawing still, so the pixels depend only on colour and position.
  pc.SetMarquee(false);
  pc.SetPosition(0);
  pc.SetOuterColor(QColor(0, 128, 0));
  const QImage green = pc.grab().toImage();
  pc.SetOuterColor(QColor(255, 0, 0));
  pc.SetPosition(0);
  const QImage red = pc.grab().toImage();
  EXPECT_GT(CountColour(green, QColor(0, 128, 0), 30), 50);
  // The red image must hold at least 50 more near-red pixels than the green one, so red in the
  // picture comes from the outer circle.
  EXPECT_GT(CountColour(red, QColor(255, 0, 0), 10), CountColour(green, QColor(255, 0, 0), 10) + 50)
      << "the outer circle is drawn in red";
}

TEST(CircularProgress, FilledArcGrowsWithThePosition) {
  TCircularProgress pc;
  pc.resize(102, 94);
  pc.SetMarquee(false);
  pc.SetOuterColor(QColor(0, 0, 255));
  pc.SetPosition(10);
  // A loose tolerance of 120 counts shaded and anti-aliased arc pixels too.
  const int at10 = CountColour(pc.grab().toImage(), QColor(0, 0, 255), 120);
  pc.SetPosition(80);
  const int at80 = CountColour(pc.grab().toImage(), QColor(0, 0, 255), 120);
  // At 80% the blue area must be more than twice that at 10%, so the arc grows with the position.
  EXPECT_GT(at80, at10 * 2);
}

TEST(GradientProgressBar, FillFollowsThePercentage) {
  TGradientProgressBar bar;
  bar.resize(486, 17);
  auto filledColumns = [&] {
    const QImage img = bar.grab().toImage();
    int n = 0;
    // Two border columns are skipped on each side, leaving 482 columns, so 50% expects about 241
    // filled and 100% about 482; row 13 is the only row sampled.
    for (int x = 2; x < img.width() - 2; ++x)
      if (img.pixelColor(x, 13).blue() > 150) ++n;  // the fill is blue, the track dark
    return n;
  };
  bar.SetPercent(0);
  EXPECT_LT(filledColumns(), 10);  // only the centred text may be light
  bar.SetPercent(50);
  EXPECT_NEAR(filledColumns(), 241, 12);
  bar.SetPercent(100);
  EXPECT_NEAR(filledColumns(), 482, 6);
  // Percent is clamped to 0..100 like the circle's position.
  bar.SetPercent(140);
  EXPECT_EQ(bar.Percent(), 100);
  bar.SetPercent(-1);
  EXPECT_EQ(bar.Percent(), 0);
}

TEST(BlinkingLabel, TextGoesOffAndOnAgain) {
  TBlinkingLabel label(QStringLiteral("Remarque importante :"));
  label.SetBlinking(true);
  EXPECT_TRUE(label.TextShown());
  // Each wait allows one blink phase plus two seconds of slack for a slow machine.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !label.TextShown(); }, label.BlinkOn() + 2000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return label.TextShown(); }, label.BlinkOff() + 2000));
  label.SetBlinking(false);
  EXPECT_TRUE(label.TextShown());
  // Waiting past an on phase would have hidden the text if blinking had not stopped.
  QTest::qWait(label.BlinkOn() + 100);
  EXPECT_TRUE(label.TextShown()) << "stopped blinking";
}

TEST(ReflectionLabel, MirrorAppearsBelowTheText) {
  TReflectionLabel title(QStringLiteral("Software VORTALIS DuZired"));
  QFont f = title.font();
  f.setPointSize(12);
  f.setBold(true);
  title.setFont(f);
  title.SetTextColor(QColor(0, 0, 0));
  // The size hint must leave room under the text for the reflection, which the assertion below
  // requires as about two line heights.
  title.resize(title.sizeHint());
  const QImage img = title.grab().toImage();
  const int lineHeight = QFontMetrics(f).height();
  ASSERT_GE(title.height(), 2 * lineHeight - 1);
  // Counts rows holding at least one drawn pixel that is dark enough (lightness under 200); the
  // break counts each row once.
  auto inkRows = [&](int from, int to) {
    int rows = 0;
    for (int y = from; y < to; ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qAlpha(img.pixel(x, y)) > 0 && img.pixelColor(x, y).lightness() < 200) {
          ++rows;
          break;
        }
    return rows;
  };
  EXPECT_GT(inkRows(0, lineHeight), 5);
  EXPECT_GT(inkRows(lineHeight, title.height()), 2) << "a reflection under the text";
}

TEST(FolderComboBox, PickingAFolderPutsItsFullPathInTheText) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString target = root.path() + QStringLiteral("/Données");
  // The nested folder and the file let the check show that folders with content are listed while
  // files are not.
  ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/Quorvel")));
  {
    QFile f(root.path() + QStringLiteral("/a-file.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }

  QWidget window;
  TFolderComboBox combo(&window);
  combo.setGeometry(10, 10, 464, 22);
  window.resize(500, 60);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  combo.SetPath(root.path());
  combo.showPopup();
  ASSERT_TRUE(combo.PopupVisible());
  // A 464-pixel combo gives a 434-pixel popup.
  EXPECT_EQ(combo.Tree()->parentWidget()->width(), 434);

  auto* model = qobject_cast<QFileSystemModel*>(combo.Tree()->model());
  ASSERT_NE(model, nullptr);
  const QModelIndex parent = model->index(root.path());
  combo.Tree()->expand(parent);
  // The model reads folders in the background.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(parent) == 1; }, 5000))
      << "only the folder is listed, not the file";
  const QModelIndex child = model->index(target);
  ASSERT_TRUE(child.isValid());
  combo.Tree()->scrollTo(child);
  // The row has a valid visual rectangle only once the view has laid it out, so the test waits
  // before clicking its centre.
  ASSERT_TRUE(QTest::qWaitFor([&] { return combo.Tree()->visualRect(child).isValid(); }, 2000));

  QSignalSpy chosen(&combo, &TFolderComboBox::FolderChosen);
  QTest::mouseClick(combo.Tree()->viewport(), Qt::LeftButton, {}, combo.Tree()->visualRect(child).center());
  // The path is returned with native separators, not the model's forward slashes.
  EXPECT_EQ(combo.Path(), QDir::toNativeSeparators(target));
  EXPECT_EQ(chosen.count(), 1);
  EXPECT_FALSE(combo.PopupVisible());
}

}  // namespace
}  // namespace duz::ui
