// Program entry: the application object, the dialogs, the main window and
// then the splash; the message loop runs until the main window closes.
#include "app/engine/engine_factory.h"
#include "app/update/restore_point.h"
#include "app/ui/duz_application.h"
#include "app/ui/form_main.h"
#include "app/ui/form_splash.h"
#include "app/ui/qt_dialogs.h"
#include "platform/dialogs.h"

int main(int argc, char** argv) {
  duz::ui::TDuzApplication application(argc, argv);
  duz::ui::InstallUiDefaults();
  duz::ui::TQtDialogs dialogs;
  duz::SetDialogs(&dialogs);
  // A run that was killed left copies behind: they go back before anything
  // else, with a message.
  duz::app::RestoreInterruptedRuns({});

  // Created first, the main window is the one whose closing ends the program;
  // it creates and owns every engine component the update uses.
  duz::app::EngineFactory engines;
  duz::ui::TForm_Main formMain(&engines);
  duz::ui::TForm_Splash formSplash(&formMain);
  formMain.SetSplash(&formSplash);
  formMain.show();

  const int rc = application.exec();
  duz::SetDialogs(nullptr);
  return rc;
}
