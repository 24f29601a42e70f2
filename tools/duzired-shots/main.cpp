// Renders the program's windows to PNG files for review: the splash (and
// its dissolve halfway), the main window idle, the main window mid-run with
// the circular display and the year caption shown, the engines' password
// forms and progress window, the quit question, and a real update of a demo
// installation (make-demo-install) with the real engines: during the sales
// and the purchases loops, the success message, and the window after it.
#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/engine/engine_factory.h"
#include "app/ui/block_dissolve.h"
#include "app/ui/circular_progress.h"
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

// A screenshot of the union of two windows (a message box over the main one).
bool SaveBoth(QWidget* a, QWidget* b, const QString& path) {
  QPixmap shot;
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect g = a->frameGeometry().united(b->frameGeometry());
    shot = s->grabWindow(0, g.x(), g.y(), g.width(), g.height());
  }
  if (shot.isNull()) shot = a->grab();
  const bool ok = shot.save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

// The whole update on a fresh demo installation, clicked through the window:
// shots while the circle runs through the sales and the purchases, of the
// success message, and of the window after it.
bool ShootUpdate(const QString& out) {
  QTemporaryDir dir;
  const QString demo = dir.path() + QStringLiteral("/demo");
  QProcess make;
  make.start(QCoreApplication::applicationDirPath() + QStringLiteral("/make-demo-install"),
             {demo, QStringLiteral("--docs"), QStringLiteral("300")});
  if (!make.waitForFinished(300000) || make.exitCode() != 0) {
    std::printf("FAILED make-demo-install: %s\n", make.readAllStandardError().constData());
    return false;
  }
  duz::app::EngineFactory factory;
  duz::app::UpdateEnvironment env;
  const std::string package = (demo + QStringLiteral("/swfnbfp.fip")).toStdString();
  env.PackagePath = [package] { return package; };
  env.IsProcessRunning = [](const std::string&) { return false; };
  duz::ui::TForm_Main form(&factory, env);
  form.findChild<duz::ui::TFolderComboBox*>(QStringLiteral("Combo_Path"))->SetPath(demo + QStringLiteral("/install"));
  form.show();
  Wait(300);
  form.findChild<QPushButton*>(QStringLiteral("Btn_Verif"))->click();
  Wait(200);

  bool ok = true, sales = false, purchases = false, done = false;
  QElapsedTimer boxUp;  // the success message is shot once it is painted
  auto* circle = form.findChild<duz::ui::TCircularProgress*>(QStringLiteral("PC"));
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      if (box->text().startsWith(QStringLiteral("Votre copie"))) {
        if (!boxUp.isValid()) boxUp.start();
        if (boxUp.elapsed() < 500) return;
        ok &= SaveBoth(&form, box, out + QStringLiteral("/update_success.png"));
        done = true;
      }
      // The confirmation is answered OK, the success message closed.
      if (QAbstractButton* okButton = box->button(QMessageBox::Ok))
        okButton->click();
      else
        box->accept();
      return;
    }
    if (!circle->isVisible()) return;
    const bool red = circle->OuterColor() == QColor(255, 0, 0);
    if (!sales && !red && circle->Position() >= 40) {
      sales = true;
      ok &= Save(&form, out + QStringLiteral("/update_sales_loop.png"));
    } else if (!purchases && red && circle->Position() >= 60) {
      purchases = true;
      ok &= Save(&form, out + QStringLiteral("/update_purchases_loop.png"));
    }
  });
  watch.start(20);
  form.findChild<QPushButton*>(QStringLiteral("Btn_OK"))->click();
  watch.stop();
  Wait(300);
  ok &= Save(&form, out + QStringLiteral("/update_done.png"));
  if (!sales || !purchases || !done) std::printf("FAILED the update shots (loops seen: %d %d, success: %d)\n", sales, purchases, done);
  return ok && sales && purchases && done;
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

  ok &= ShootUpdate(out);
  duz::SetDialogs(nullptr);
  return ok ? 0 : 1;
}
