// The engine's own windows, shown through the installed dialogs interface:
// the password dialog of a database and the progress window of long
// database and table operations.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace duz {

class TORQDatabase;

class TORQPassDialog {
 public:
  static constexpr const char* kCaption = "Database authentication";
  // Asks for the password of the database; OK stores the typed text as its
  // Password and gives true, Cancel gives false.
  static bool Execute(TORQDatabase& database);
};

// Progress of one long operation. The window appears only once 500 ms have
// passed and only if the progress is then still at most 50 %; Abort sets a
// flag the operation polls through Update.
class TfrmWait {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr const char* kCaption = "Please Wait...";
  static constexpr const char* kInitialMessage = "Wait...";
  static constexpr std::chrono::milliseconds kShowDelay{500};
  static constexpr int kShowLimitPercent = 50;

  // clock: tests give their own; the default is the steady clock.
  explicit TfrmWait(std::string message, Clock clock = {});
  ~TfrmWait();
  TfrmWait(const TfrmWait&) = delete;
  TfrmWait& operator=(const TfrmWait&) = delete;

  // Reports the progress (0..100) and pumps window messages; false once the
  // user pressed Abort.
  bool Update(int percent);
  bool Shown() const { return shown_; }
  bool Aborted() const { return aborted_; }

 private:
  std::string message_;
  Clock clock_;
  std::chrono::steady_clock::time_point started_;
  bool shown_ = false;
  bool aborted_ = false;
};

}  // namespace duz
