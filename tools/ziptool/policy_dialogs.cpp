/*
 * Answers the archive component's prompts without a user. The skipped_ and failed_ counters are
 * read by Extract after ExtractByMask returns.
 */
#include "tools/ziptool/policy_dialogs.h"

#include "platform/text.h"

namespace duz::ziptool {

MsgResult PolicyDialogs::MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                                    MsgIcon icon) {
  std::fprintf(err_, "ziptool: %s\n", Cp1252ToUtf8(text).c_str());
  switch (buttons) {
    case MsgButtons::AbortRetryIgnore:
      // Retrying would fail the same way; the entry counts as failed.
      ++failed_;
      return MsgResult::Ignore;
    case MsgButtons::OK: return MsgResult::OK;
    // A YesNo prompt gets No, and any other button set gets Cancel.
    case MsgButtons::YesNo: return MsgResult::No;
    default: return MsgResult::Cancel;
  }
}

bool PolicyDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  // Only the first password prompt gets the command-line password, even an empty one; every later
  // prompt skips its entry.
  if (!passwordGiven_) {
    passwordGiven_ = true;
    value = password_;
    return true;
  }
  // The caption names the entry: Password for "NAME".
  const auto open = caption.find('"');
  const auto close = caption.rfind('"');
  // For example, the caption Password for "a.txt" gives a.txt; a caption without two quotes is
  // used whole.
  const std::string name =
      open != std::string::npos && close > open ? caption.substr(open + 1, close - open - 1) : caption;
  std::fprintf(err_, "ziptool: wrong password for \"%s\", entry skipped\n", Cp1252ToUtf8(name).c_str());
  ++skipped_;
  return false;
}

bool PolicyDialogs::PasswordDialog(const std::string& caption, const std::string& databaseName,
                                   std::string& password) {
  // The database password dialog is always declined.
  return false;
}

}  // namespace duz::ziptool
