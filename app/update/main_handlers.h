// The main window's button handlers, independent of the window toolkit. The
// window calls them from its click events inside its error display: engine
// errors propagate out of them as duz::Exception.
#pragma once

#include "app/engine/main_components.h"
#include "app/update/main_view.h"
#include "app/update/update_run.h"

namespace duz::app {

class MainHandlers {
 public:
  MainHandlers(IMainView& view, MainComponents& components, UpdateEnvironment env = DefaultEnvironment())
      : view_(view), c_(components), env_(std::move(env)) {}

  // "&Vérifier": the installation inspection.
  void Btn_VerifClick();
  // "&Appliquer": the update run.
  RunOutcome Btn_OKClick();
  // "&Quitter": asks for confirmation while "&Appliquer" is enabled, then
  // closes the main window; false when the user declined.
  bool Btn_ExitClick();

 private:
  IMainView& view_;
  MainComponents& c_;
  UpdateEnvironment env_;
};

}  // namespace duz::app
