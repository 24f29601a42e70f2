/*
 * Shows a database's password prompt and a progress window that appears only after a delay, both
 * through the installed Dialogs interface.
 */
#include "sqlengine/api/orq_dialogs.h"

#include "platform/dialogs.h"
#include "sqlengine/api/orq_database.h"

namespace duz {

bool TORQPassDialog::Execute(TORQDatabase& database) {
  std::string password;
  if (!Dialogs().PasswordDialog(kCaption, database.DatabaseName(), password)) return false;
  database.SetPassword(password);
  return true;
}

TfrmWait::TfrmWait(std::string message, Clock clock)
    : message_(message.empty() ? std::string(kInitialMessage) : std::move(message)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      started_(clock_()) {}

TfrmWait::~TfrmWait() {
  if (shown_) Dialogs().ProgressEnd();
}

bool TfrmWait::Update(int percent) {
  if (aborted_) return false;
  // At 600 ms a report of 30 % opens the window, while a report of 70 % at 600 ms does not.
  if (!shown_ && percent <= kShowLimitPercent && clock_() - started_ >= kShowDelay) {
    Dialogs().ProgressBegin(kCaption, message_);
    shown_ = true;
  }
  // Once Abort is reported, aborted_ stays set, and later calls return false at once.
  if (shown_ && !Dialogs().ProgressUpdate(percent, message_)) aborted_ = true;
  Dialogs().ProcessMessages();
  return !aborted_;
}

}  // namespace duz
