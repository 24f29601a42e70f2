// The engines' progress window through the Qt dialogs: its texts and bar,
// Abort reported by ProgressUpdate, the other windows blocked while it is
// up, and Background Mode minimising the program until it is restored.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "app/ui/progress_window.h"
#include "app/ui/qt_dialogs.h"
#include "ui_test_util.h"

namespace duz::ui {
namespace {

// A main window with a button that counts its clicks.
struct MainWindow {
  QWidget window;
  // Parented to the window, so Qt deletes the button with it and the struct needs no destructor.
  QPushButton* button = new QPushButton(QStringLiteral("Go"), &window);
  int clicks = 0;

  // A non-default state lets a test start maximised; waiting for exposure means later clicks and
  // state changes reach a real, mapped window.
  explicit MainWindow(Qt::WindowStates state = Qt::WindowNoState) {
    window.resize(300, 200);
    button->setGeometry(10, 10, 100, 30);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    window.setWindowState(state);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // A click the way the window system delivers it, so modality applies.
  void Click() {
    // The position is the button's centre mapped into window coordinates, because the event is
    // aimed at the top-level window rather than at the button widget.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->mapTo(&window, button->rect().center()));
  }
  // Window states are flags, so this is true whenever the minimised bit is set, even if the window
  // is also maximised.
  bool Minimised() const { return window.windowState() & Qt::WindowMinimized; }
};

TEST(ProgressWindow, TextsBarAndWindowKind) {
  MainWindow main;
  TQtDialogs dialogs;
  // An empty message is given here, which is why the label shows the initial "Wait..." checked
  // below.
  dialogs.ProgressBegin("Please Wait...", "");
  TProgressWindow* w = dialogs.Progress();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Please Wait..."));
  EXPECT_EQ(w->Message()->text(), QStringLiteral("Wait...")) << "no message shows the initial text";
  EXPECT_TRUE(w->Message()->alignment() & Qt::AlignHCenter);
  EXPECT_EQ(w->AbortButton()->text(), QStringLiteral("Abort"));
  EXPECT_EQ(w->BackgroundButton()->text(), QStringLiteral("Background Mode"));
  EXPECT_EQ(w->Bar()->minimum(), 0);
  EXPECT_EQ(w->Bar()->maximum(), 100);
  EXPECT_EQ(w->Bar()->value(), 0);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(w->cursor().shape(), Qt::WaitCursor);
  EXPECT_EQ(w->Message()->cursor().shape(), Qt::WaitCursor) << "the hourglass covers the whole window";

  // Pairs of the percent passed and the bar value expected: 30 stays 30, -5 clamps to 0 and 140
  // clamps to 100. Out-of-range values are clamped, not rejected, and every update returns true
  // because Abort has not been pressed.
  const std::pair<int, int> percents[] = {{30, 30}, {-5, 0}, {140, 100}};
  for (const auto& [given, shown] : percents) {
    EXPECT_TRUE(dialogs.ProgressUpdate(given, "Changing Database Settings..."));
    EXPECT_EQ(w->Bar()->value(), shown) << given;
  }
  EXPECT_EQ(w->Message()->text(), QStringLiteral("Changing Database Settings..."));
  EXPECT_TRUE(dialogs.ProgressUpdate(50, ""));
  EXPECT_EQ(w->Message()->text(), QStringLiteral("Changing Database Settings..."))
      << "an empty message keeps the last one";

  // Cp gives Windows-1252 bytes, so the window must decode that encoding to show the accented
  // text. The same window object w is reused by this second ProgressBegin.
  dialogs.ProgressBegin("Please Wait...", test::Cp("Réparation..."));
  EXPECT_EQ(w->Message()->text(), QStringLiteral("Réparation..."));
  EXPECT_EQ(w->Bar()->value(), 0) << "a new operation starts the bar again";
  dialogs.ProgressEnd();
  // ProgressEnd only hides the window; the object stays owned by dialogs, and later tests keep
  // using the pointer after ending.
  EXPECT_FALSE(w->isVisible());
}

TEST(ProgressWindow, AbortIsReportedUntilTheNextOperation) {
  MainWindow main;
  TQtDialogs dialogs;
  dialogs.ProgressBegin("Please Wait...", "Repairing Database...");
  TProgressWindow* w = dialogs.Progress();
  EXPECT_TRUE(dialogs.ProgressUpdate(10, ""));
  // The click goes straight to the button widget. From then on, each update returns false until
  // the next ProgressBegin clears the flag.
  QTest::mouseClick(w->AbortButton(), Qt::LeftButton);
  EXPECT_FALSE(dialogs.ProgressUpdate(20, ""));
  EXPECT_FALSE(dialogs.ProgressUpdate(30, "")) << "Abort stays set";
  dialogs.ProgressEnd();

  // A new operation clears the Abort flag, so the first update returns true again.
  dialogs.ProgressBegin("Please Wait...", "Again");
  EXPECT_TRUE(dialogs.ProgressUpdate(10, ""));
  QTest::keyClick(w, Qt::Key_Escape);
  EXPECT_FALSE(dialogs.ProgressUpdate(20, "")) << "Escape is Abort";
  EXPECT_TRUE(w->isVisible()) << "the operation decides when the window goes";
  dialogs.ProgressEnd();
}

TEST(ProgressWindow, BlocksTheOtherWindowsWhileShown) {
  MainWindow main;
  // A baseline click shows the helper works before any progress window exists.
  main.Click();
  ASSERT_EQ(main.clicks, 1) << "the click reaches the button without the window";
  TQtDialogs dialogs;
  dialogs.ProgressBegin("Please Wait...", "");
  // ProgressBegin makes the window application-modal, which is what blocks the click that follows.
  EXPECT_EQ(QApplication::activeModalWidget(), dialogs.Progress());
  main.Click();
  EXPECT_EQ(main.clicks, 1) << "blocked while the progress window is up";
  dialogs.ProgressEnd();
  // After ProgressEnd, modality is gone and clicks reach the main window again.
  main.Click();
  EXPECT_EQ(main.clicks, 2);
}

TEST(ProgressWindow, BackgroundModeMinimisesUntilRestored) {
  // Starting both normal and maximised checks that a restore brings back the earlier state, not
  // just an unminimised one.
  for (Qt::WindowStates before : {Qt::WindowStates(Qt::WindowNoState), Qt::WindowStates(Qt::WindowMaximized)}) {
    SCOPED_TRACE(static_cast<int>(before));
    MainWindow main(before);
    MainWindow other;  // a second window of the program
    TQtDialogs dialogs;
    dialogs.ProgressBegin("Please Wait...", "");
    TProgressWindow* w = dialogs.Progress();
    // Background Mode hides the progress window and minimises both other windows, as the next
    // checks show.
    QTest::mouseClick(w->BackgroundButton(), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(main.Minimised());
    EXPECT_TRUE(other.Minimised());
    // Background Mode is not Abort: updates keep returning true.
    EXPECT_TRUE(dialogs.ProgressUpdate(40, "")) << "the operation goes on in the background";

    // The user restores one window.
    other.window.setWindowState(other.window.windowState() & ~Qt::WindowMinimized);
    // Restoring any one window of the program brings the progress window back and ends Background
    // Mode.
    EXPECT_TRUE(w->isVisible()) << "the window comes back with the program";
    EXPECT_FALSE(w->InBackground());
    // WindowActive is masked off because which window holds focus is up to the platform; e.g. a
    // maximised start reads Maximized|Active and compares as Maximized.
    EXPECT_EQ(main.window.windowState() & ~Qt::WindowActive, before)
        << "the rest of the program comes back as it was";
    EXPECT_EQ(QApplication::activeModalWidget(), w);

    // Ending in the background: the program stays minimised and the window
    // does not come back when the program is restored later.
    QTest::mouseClick(w->BackgroundButton(), Qt::LeftButton);
    // Ending while in the background: nothing is restored here, and a later restore of main must
    // not bring the ended window back.
    dialogs.ProgressEnd();
    main.window.setWindowState(main.window.windowState() & ~Qt::WindowMinimized);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(other.Minimised());
  }
}

TEST(ProgressWindow, BackgroundModeWithoutOtherWindowsMinimisesItself) {
  TQtDialogs dialogs;
  dialogs.ProgressBegin("Please Wait...", "");
  TProgressWindow* w = dialogs.Progress();
  QTest::mouseClick(w->BackgroundButton(), Qt::LeftButton);
  // With no other window to restore from, the window minimises itself instead of hiding.
  EXPECT_TRUE(w->isVisible()) << "hidden, it could never be restored";
  EXPECT_TRUE(w->isMinimized());
  // Restoring the progress window itself also ends Background Mode.
  w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
  EXPECT_FALSE(w->isMinimized());
  EXPECT_FALSE(w->InBackground());
  dialogs.ProgressEnd();
}

}  // namespace
}  // namespace duz::ui
