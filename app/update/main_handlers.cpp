/*
 * Forwards the window's three buttons to the inspection, the update run and the exit confirmation.
 */
#include "app/update/main_handlers.h"

#include "app/update/installation_check.h"
#include "app/update/messages.h"

namespace duz::app {

void MainHandlers::Btn_VerifClick() { CheckInstallation(view_, *c_.DB); }

RunOutcome MainHandlers::Btn_OKClick() { return RunUpdate(view_, c_, env_); }

bool MainHandlers::Btn_ExitClick() {
  // Anything but OK keeps the window open.
  if (view_.ApplyEnabled() && ShowMessage(kMsgConfirmExit) != MsgResult::OK) return false;
  view_.CloseMainWindow();
  return true;
}

}  // namespace duz::app
