// The console's last line: on a terminal a status line redrawn in place,
// cleared before any other output; elsewhere nothing (plain lines only).
#pragma once

#include <cstdio>
#include <string>

namespace duz::batch {

class ProgressLine {
 public:
  explicit ProgressLine(std::FILE* out);

  bool OnTerminal() const { return terminal_; }
  // Redraws the line (terminal only).
  void Show(const std::string& utf8);
  // Takes the line away so that other output starts on a clean line.
  void Clear();

 private:
  std::FILE* out_;
  bool terminal_;
  bool shown_ = false;
};

}  // namespace duz::batch
