#include "app/ui/error_display.h"

#include "platform/dialogs.h"

namespace duz::ui {

void ShowErrorMessage(const std::string& message) {
  try {
    Dialogs().MessageBox(message, kApplicationTitle, MsgButtons::OK, MsgIcon::Error);
  } catch (...) {
    // Nothing sensible is left to do when the error box itself fails.
  }
}

}  // namespace duz::ui
