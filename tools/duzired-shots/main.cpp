// Renders the program's windows to PNG files for review: the splash (and
// its dissolve halfway), the main window idle, the main window mid-run with
// the circular display and the year caption shown, the engines' password
// forms and progress window, and the quit question.
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/ui/block_dissolve.h"
#include "app/ui/duz_application.h"
#include "app/ui/folder_combo.h"
#include "app/ui/form_main.h"
#include "app/ui/form_splash.h"
#include "app/ui/qt_dialogs.h"
#include "app/update/main_view.h"
#include "platform/dialogs.h"

namespace {

void Wait(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

// What the X server shows in the window's area (falls back to rendering the
// widget when the platform cannot grab the screen).
bool Save(QWidget* w, const QString& path) {
  QPixmap shot;
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect g = w->frameGeometry();
    shot = s->grabWindow(0, g.x(), g.y(), g.width(), g.height());
  }
  if (shot.isNull()) shot = w->grab();
  const bool ok = shot.save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

// Shoots the modal dialog `show` puts up (with a password typed into it)
// and closes it.
bool ShootModal(const QString& path, const std::function<void()>& show) {
  bool ok = false;
  QTimer::singleShot(600, [&] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d) {
      std::printf("FAILED %s (no dialog)\n", qPrintable(path));
      return;
    }
    for (QLineEdit* e : d->findChildren<QLineEdit*>())
      if (!e->isReadOnly()) e->setText(QStringLiteral("qerix"));
    Wait(100);
    ok = Save(d, path);
    d->reject();
  });
  show();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  duz::ui::TDuzApplication app(argc, argv);
  duz::ui::InstallUiDefaults();
  duz::ui::TQtDialogs dialogs;
  duz::SetDialogs(&dialogs);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  QDir().mkpath(out);
  bool ok = true;

  duz::ui::TForm_Main main;
  duz::ui::TForm_Splash splash(&main);
  main.SetSplash(&splash);
  main.SetVerifyAction([](duz::app::IMainView&) {});
  // The splash runs modally inside the main window's show: shoot it from timers.
  QTimer::singleShot(650, [&] { ok &= Save(&splash, out + QStringLiteral("/splash_dissolving.png")); });
  QTimer::singleShot(1800, [&] { ok &= Save(&splash, out + QStringLiteral("/splash.png")); });
  QTimer::singleShot(2000, [&] { splash.Timer_SplashTimer(); });
  main.show();
  Wait(200);
  while (splash.isVisible()) Wait(50);
  Wait(300);
  ok &= Save(&main, out + QStringLiteral("/main.png"));

  // Mid-run: what the update shows while it recomputes a year's totals.
  duz::app::IMainView& view = main;
  view.SetProgressBar(10);
  view.SetCircularVisible(true);
  view.SetYearCaptionVisible(true);
  view.SetYearCaption("2019 / 1327104");
  view.SetCircularOuterColor(0x008000);
  view.SetCircularPosition(64);
  view.SetValueLabel(duz::app::ValueLabel::Name, "Quorvel");
  view.SetValueLabel(duz::app::ValueLabel::Type, "Pro");
  view.SetValueLabel(duz::app::ValueLabel::Version, "5.6");
  view.SetValueLabel(duz::app::ValueLabel::Build, "(Build 3)");
  Wait(400);
  ok &= Save(&main, out + QStringLiteral("/main_running.png"));

  // The folder picker opened on the root of the file system.
  auto* combo = main.findChild<duz::ui::TFolderComboBox*>(QStringLiteral("Combo_Path"));
  combo->SetPath(QStringLiteral("/usr"));
  combo->showPopup();
  Wait(700);
  {
    const QRect g = main.frameGeometry().united(combo->Tree()->window()->frameGeometry());
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      const QString path = out + QStringLiteral("/main_folder_picker.png");
      const bool saved = s->grabWindow(0, g.x(), g.y(), g.width(), g.height()).save(path);
      std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
      ok &= saved;
    }
  }
  combo->hidePopup();

  // The engines' own windows: the SQL engine's password form, the store's
  // login form and the progress window of a long database operation.
  std::string password;
  ok &= ShootModal(out + QStringLiteral("/password_database.png"),
                   [&] { dialogs.PasswordDialog("Database authentication", "QUORVELDB", password); });
  ok &= ShootModal(out + QStringLiteral("/password_store.png"),
                   [&] { dialogs.PasswordDialog("Database Login", "/opt/quorvel/scg.fnc", password); });
  dialogs.ProgressBegin("Please Wait...", "Changing Database Settings...");
  dialogs.ProgressUpdate(35, "Changing Database Settings...");
  Wait(400);
  ok &= Save(dialogs.Progress(), out + QStringLiteral("/progress_window.png"));
  dialogs.ProgressEnd();
  Wait(200);

  // The quit question, as "&Quitter" asks it.
  QTimer::singleShot(600, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      QRect g = box->frameGeometry().united(main.frameGeometry());
      if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QPixmap shot = s->grabWindow(0, g.x(), g.y(), g.width(), g.height());
        const QString path = out + QStringLiteral("/main_quit_question.png");
        std::printf("%s %s\n", shot.save(path) ? "wrote" : "FAILED", qPrintable(path));
      }
      box->reject();
    }
  });
  main.findChild<QWidget*>(QStringLiteral("Btn_Exit"))->metaObject()->invokeMethod(
      main.findChild<QWidget*>(QStringLiteral("Btn_Exit")), "click");
  duz::SetDialogs(nullptr);
  return ok ? 0 : 1;
}
