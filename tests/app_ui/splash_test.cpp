// The splash: placement from the screen size, its items, its 6-second timer
// started once on activation, and closing through the hide transition.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include "app/ui/block_dissolve.h"
#include "app/ui/form_splash.h"
#include "app/ui/splash_placement.h"
#include "ui_test_util.h"

namespace duz::ui {
namespace {

using test::Child;
using test::TextColour;

// A screen size and the top-left corner the splash should take on it.
struct PlacementCase {
  QSize screen;
  QPoint expected;
};

// x is half the width minus 264 and y half the height minus 174, then rounded half to even; e.g.
// 1365 gives 682.5 - 264 = 418.5, which becomes 418, and 1367 gives 419.5, which becomes 420.
TEST(SplashPlacement, HalvesRoundToEven) {
  const PlacementCase cases[] = {
      {{1366, 768}, {419, 210}},   // 683 - 264, 384 - 174
      {{1365, 768}, {418, 210}},   // 418.5 -> 418
      {{1367, 768}, {420, 210}},   // 419.5 -> 420
      {{1366, 767}, {419, 210}},   // 209.5 -> 210
      {{1366, 769}, {419, 210}},   // 210.5 -> 210
      {{1024, 768}, {248, 210}},
      {{1920, 1080}, {696, 366}},
      {{500, 300}, {-14, -24}},    // smaller than the splash: off the top-left edge
      {{501, 301}, {-14, -24}},    // -13.5 -> -14, -23.5 -> -24
  };
  for (const PlacementCase& c : cases)
    EXPECT_EQ(SplashPlacement(c.screen), c.expected) << c.screen.width() << "x" << c.screen.height();
}

// Ties go to the even neighbour on both signs (-1.5 to -2, -2.5 to -2); other values round to the
// nearest, e.g. 2.4999 to 2, 2.5001 to 3, -2.6 to -3.
TEST(SplashPlacement, RoundHalfEvenOnBothSigns) {
  const std::pair<double, int> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {2.4999, 2}, {2.5001, 3},
                                          {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {-2.6, -3}, {7.0, 7}};
  for (const auto& [value, expected] : cases) EXPECT_EQ(RoundHalfEven(value), expected) << value;
}

// Point size, boldness and horizontal alignment are always checked; geometry size and colour only
// when set.
struct SplashLabel {
  const char* name;
  const char* text;
  QRect geometry;  // empty size: only the position is fixed
  QColor colour;   // invalid: not fixed
  int pointSize;
  bool bold;
  Qt::Alignment horizontal;
};

TEST(FormSplash, ItemsAsDesigned) {
  TForm_Splash splash;
  EXPECT_EQ(splash.objectName(), "Form_Splash");
  EXPECT_EQ(splash.windowTitle(), QStringLiteral("Software VORTALIS DuZired"));
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(splash.size(), QSize(520, 315));
  // Equal minimum and maximum sizes fix the splash at 520x315 so it cannot be resized.
  EXPECT_EQ(splash.minimumSize(), splash.maximumSize());

  auto* image = Child<QLabel>(&splash, "Image1");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->geometry(), QRect(0, 0, 520, 315));
  // The image fills the whole form, so the labels below sit over it.
  EXPECT_EQ(image->pixmap().size(), QSize(520, 315));

  const SplashLabel labels[] = {
      {"Label1", "Bienvenue chez Software VORTALIS\nVotre partenaire de développement \nde logiciels.",
       {338, 66, 174, 39}, {}, 8, false, Qt::AlignLeft},
      {"Label2",
       "Cet utilitaire sert à mettre à jour votre logiciel de façon que quelques options seront ajoutés, "
       "modifiés et améliorées.",
       {332, 114, 181, 52}, {0, 105, 210}, 8, true, Qt::AlignLeft},
      {"Label4", ":: Version appliquée ::", {355, 173, 132, 14}, {214, 3, 9}, 9, true, Qt::AlignHCenter},
      {"Label3", "De Quorvel Pro : \n5.6 Vers 5.7 Build 1", {368, 192, 108, 28}, {79, 79, 79}, 9, false,
       Qt::AlignHCenter},
      {"Label5", "Software VORTALIS DuZired v3.5", {6, 295, 0, 0}, {72, 72, 72}, 8, false, Qt::AlignLeft},
  };
  // Each label is found by object name; a missing one stops only its own iteration, which
  // SCOPED_TRACE identifies.
  for (const SplashLabel& l : labels) {
    SCOPED_TRACE(l.name);
    auto* label = Child<QLabel>(&splash, l.name);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8(l.text));
    EXPECT_EQ(label->pos(), l.geometry.topLeft());
    // Label5 is given a 0x0 rectangle, so only its position is compared.
    if (!l.geometry.size().isEmpty()) {
      EXPECT_EQ(label->size(), l.geometry.size());
    }
    // Label1 has no colour in its row, so its text colour is not compared.
    if (l.colour.isValid()) {
      EXPECT_EQ(TextColour(label), l.colour);
    }
    EXPECT_EQ(label->font().pointSize(), l.pointSize);
    EXPECT_EQ(label->font().bold(), l.bold);
    // The mask keeps only the horizontal bits, so any vertical alignment passes.
    EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, l.horizontal);
    EXPECT_TRUE(label->testAttribute(Qt::WA_TranslucentBackground)) << "labels are transparent over the image";
  }
  // Only Label1 is checked for word wrap and font family.
  EXPECT_TRUE(Child<QLabel>(&splash, "Label1")->wordWrap());
  EXPECT_EQ(Child<QLabel>(&splash, "Label1")->font().family(), "Tahoma");
}

TEST(FormSplash, TimerAndTransitionSettings) {
  TForm_Splash splash;
  QTimer* timer = splash.Timer_Splash();
  ASSERT_EQ(timer, Child<QTimer>(&splash, "Timer_Splash"));
  EXPECT_EQ(timer->interval(), 6000);
  // The timer is created stopped; only activation starts it, as the later tests show.
  EXPECT_FALSE(timer->isActive()) << "disabled at creation";
  TBlockDissolveTransition* t = splash.Transition_FS();
  ASSERT_EQ(t, Child<TBlockDissolveTransition>(&splash, "Transition_FS"));
  EXPECT_EQ(t->Duration(), 1100);
  EXPECT_EQ(t->BlockSize(), 10);
  EXPECT_TRUE(splash.TransitionOnShow());
  EXPECT_TRUE(splash.TransitionOnHide());
}

TEST(FormSplash, ShowPlacesItFromTheScreenSize) {
  for (const PlacementCase& c : {PlacementCase{{1366, 768}, {419, 210}}, PlacementCase{{1365, 768}, {418, 210}}}) {
    TForm_Splash splash;
    // The injected source replaces the real screen query, so the offscreen platform's screen size
    // does not matter; one extra pixel of width moves the splash by one pixel after rounding.
    splash.SetScreenSizeSource([&] { return c.screen; });
    // A 1 ms show transition keeps show() from being held up by the animation.
    splash.Transition_FS()->SetDuration(1);
    splash.show();
    EXPECT_EQ(splash.pos(), c.expected);
    // Both are checked because the window is frameless, so frame and client positions should
    // coincide.
    EXPECT_EQ(splash.geometry().topLeft(), c.expected);
  }
}

// Activating starts the timer once; activating again (a click on the splash)
// does not restart it, so the splash's life is not extended.
TEST(FormSplash, ActivationStartsTheTimerOnce) {
  TForm_Splash splash;
  QTimer* timer = splash.Timer_Splash();
  splash.FormActivate();
  ASSERT_TRUE(timer->isActive());
  // After 120 ms the remaining time is below 5900; a restart would push it back near 6000 and fail
  // the last check.
  QTest::qWait(120);
  const int before = timer->remainingTime();
  EXPECT_LE(before, 6000 - 100);
  splash.FormActivate();
  // A WindowActivate event is also sent directly, covering the event path as well as the direct
  // call.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&splash, &activate);
  EXPECT_TRUE(timer->isActive());
  EXPECT_LE(timer->remainingTime(), before) << "the timer was restarted";
}

// The window becomes active while its show transition plays; the 6 seconds
// count from the end of the transition.
TEST(FormSplash, TimerStartsWhenShownAndActivated) {
  TForm_Splash splash;
  splash.Transition_FS()->SetDuration(1500);  // room for a slow machine to see it playing
  splash.show();
  splash.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&splash));
  EXPECT_TRUE(splash.Transition_FS()->IsPlaying());
  // Activation during the show transition does not start the timer yet.
  EXPECT_FALSE(splash.Timer_Splash()->isActive()) << "started before the show transition ended";
  EXPECT_TRUE(QTest::qWaitFor([&] { return splash.Timer_Splash()->isActive(); }, 5000));
  EXPECT_FALSE(splash.Transition_FS()->IsPlaying());
  // More than 5500 ms left means the timer started at the end of the transition, not at
  // activation.
  EXPECT_GT(splash.Timer_Splash()->remainingTime(), 5500);
}

// A tick of the timer closes the splash: the hide transition plays, then the
// modal display returns. Later ticks on the hidden splash do nothing.
TEST(FormSplash, TimerTickClosesTheModalSplash) {
  TForm_Splash splash;
  splash.Transition_FS()->SetDuration(200);
  bool tickSent = false;
  bool visibleDuringHide = false;
  // A zero-delay single shot runs once exec() below has entered its modal loop, so the lambda
  // works on the splash while it is shown.
  QTimer::singleShot(0, [&] {
    splash.activateWindow();
    // Three seconds leaves room for the 200 ms show transition to finish before the timer starts.
    const bool started = QTest::qWaitFor([&] { return splash.Timer_Splash()->isActive(); }, 3000);
    EXPECT_TRUE(started);
    // Without a running timer no tick could close the splash, so it is closed here to let exec()
    // return.
    if (!started) {
      splash.close();
      return;
    }
    // A timer event with the timer's own id, sent to the QTimer, makes it fire at once instead of
    // after six seconds.
    QTimerEvent tick(splash.Timer_Splash()->timerId());
    QApplication::sendEvent(splash.Timer_Splash(), &tick);
    tickSent = true;
    // Read right after the tick: still visible with the transition playing means the close goes
    // through the hide transition.
    visibleDuringHide = splash.isVisible() && splash.Transition_FS()->IsPlaying();
  });
  QElapsedTimer clock;
  clock.start();
  splash.exec();  // returns once the tick has closed it
  EXPECT_TRUE(tickSent);
  EXPECT_TRUE(visibleDuringHide) << "the hide transition plays before the window goes";
  EXPECT_FALSE(splash.isVisible());
  EXPECT_TRUE(splash.Timer_Splash()->isActive()) << "the timer is left enabled";
  // At least 400 ms: the 200 ms show and hide transitions both played.
  EXPECT_GE(clock.elapsed(), 400);  // show and hide transitions

  // A further tick on the hidden splash must start no new transition.
  QTimerEvent later(splash.Timer_Splash()->timerId());
  QApplication::sendEvent(splash.Timer_Splash(), &later);
  EXPECT_FALSE(splash.isVisible());
  EXPECT_FALSE(splash.Transition_FS()->IsPlaying());
}

}  // namespace
}  // namespace duz::ui
