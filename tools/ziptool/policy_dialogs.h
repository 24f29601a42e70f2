// The fixed answers of ziptool to the archive component's prompts: the
// password prompt gets the command line's password once and is cancelled
// afterwards (the entry is skipped); Abort/Retry/Ignore after a failed entry
// is answered Ignore. Every skip and failure is reported on stderr and
// counted, so the tool can exit 1 when any entry was not extracted.
#pragma once

#include <cstdio>
#include <string>

#include "platform/dialogs.h"

namespace duz::ziptool {

class PolicyDialogs final : public IDialogs {
 public:
  PolicyDialogs(std::string password, std::FILE* err) : password_(std::move(password)), err_(err) {}

  int Skipped() const { return skipped_; }
  int Failed() const { return failed_; }

  MsgResult MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                       MsgIcon icon) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  bool PasswordDialog(const std::string& caption, const std::string& databaseName, std::string& password) override;
  void ProgressBegin(const std::string&, const std::string&) override {}
  bool ProgressUpdate(int, const std::string&) override { return true; }
  void ProgressEnd() override {}
  void ProcessMessages() override {}

 private:
  std::string password_;
  std::FILE* err_;
  bool passwordGiven_ = false;
  int skipped_ = 0;
  int failed_ = 0;
};

}  // namespace duz::ziptool
