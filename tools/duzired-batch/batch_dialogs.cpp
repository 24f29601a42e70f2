/*
 * Answers every dialog of the update code without asking anyone: messages are printed, errors and
 * warnings on the error stream, and each button set gets a fixed choice that is echoed on stdout.
 * Each call clears the shared progress line first, so printed text never lands on a half-drawn
 * status line. Input and password prompts are refused, and each AbortRetryIgnore answer is counted
 * for IgnoredFailures.
 */
#include "batch_dialogs.h"

#include "platform/text.h"

namespace duz::batch {

MsgResult BatchDialogs::MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                                   MsgIcon icon) {
  line_.Clear();
  // Flushed before anything may go to err_, so the two streams keep their order on one terminal.
  std::fflush(out_);
  std::FILE* to = icon == MsgIcon::Error || icon == MsgIcon::Warning ? err_ : out_;
  std::fprintf(to, "[%s] %s\n", Cp1252ToUtf8(caption).c_str(), Cp1252ToUtf8(text).c_str());
  switch (buttons) {
    case MsgButtons::OK: return MsgResult::OK;
    case MsgButtons::OKCancel: std::fprintf(out_, "  -> OK\n"); return MsgResult::OK;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: std::fprintf(out_, "  -> Oui\n"); return MsgResult::Yes;
    // Each ignored failure is counted; the batch's main turns any count into exit 1.
    case MsgButtons::AbortRetryIgnore: ++ignored_; std::fprintf(out_, "  -> Ignorer\n"); return MsgResult::Ignore;
    case MsgButtons::RetryCancel: std::fprintf(out_, "  -> Annuler\n"); return MsgResult::Cancel;
  }
  return MsgResult::Cancel;
}

bool BatchDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string&) {
  line_.Clear();
  std::fprintf(err_, "[%s] %s -> cancelled (no input in batch mode)\n", Cp1252ToUtf8(caption).c_str(),
               Cp1252ToUtf8(prompt).c_str());
  return false;
}

bool BatchDialogs::PasswordDialog(const std::string& caption, const std::string& databaseName, std::string&) {
  line_.Clear();
  std::fprintf(err_, "[%s] password asked for %s -> cancelled (no input in batch mode)\n",
               Cp1252ToUtf8(caption).c_str(), Cp1252ToUtf8(databaseName).c_str());
  return false;
}

void BatchDialogs::ProgressBegin(const std::string& caption, const std::string& message) {
  line_.Clear();
  std::fprintf(out_, "%s\n", Cp1252ToUtf8(message.empty() ? caption : message).c_str());
}

}  // namespace duz::batch
