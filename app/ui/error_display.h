// The program's default error display: an error escaping a window handler is
// shown with its own message in an error box, and the program goes on.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "dataset/db_error.h"

namespace duz::ui {

// Caption of the error box: the application's title.
inline constexpr const char* kApplicationTitle = "DuZired";

// Shows the message (Windows-1252) in an OK box with the error icon.
void ShowErrorMessage(const std::string& message);

// Runs a handler; an exception that escapes it is shown and swallowed. The
// silent EAbort (a cancelled login) ends the handler without a message.
// Returns false when the handler ended with an exception.
template <class Handler>
bool RunHandler(Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
    return true;
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what());
  } catch (...) {
    ShowErrorMessage("Unknown error");
  }
  return false;
}

}  // namespace duz::ui
