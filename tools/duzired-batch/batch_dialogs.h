// The fixed answers of the batch run: every message is printed, a
// confirmation is answered yes (OK), a failed archive entry is ignored and
// counted, password and input prompts are cancelled.
#pragma once

#include <cstdio>
#include <string>

#include "platform/dialogs.h"
#include "progress_line.h"

namespace duz::batch {

class BatchDialogs final : public IDialogs {
 public:
  BatchDialogs(std::FILE* out, std::FILE* err, ProgressLine& line) : out_(out), err_(err), line_(line) {}

  int IgnoredFailures() const { return ignored_; }

  MsgResult MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                       MsgIcon icon) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  bool PasswordDialog(const std::string& caption, const std::string& databaseName, std::string& password) override;
  void ProgressBegin(const std::string& caption, const std::string& message) override;
  bool ProgressUpdate(int, const std::string&) override { return true; }
  void ProgressEnd() override {}
  void ProcessMessages() override {}

 private:
  std::FILE* out_;
  std::FILE* err_;
  ProgressLine& line_;
  int ignored_ = 0;
};

}  // namespace duz::batch
