#include "progress_line.h"

#include <unistd.h>

namespace duz::batch {

ProgressLine::ProgressLine(std::FILE* out) : out_(out), terminal_(isatty(fileno(out)) == 1) {}

void ProgressLine::Show(const std::string& utf8) {
  if (!terminal_) return;
  // Carriage return, the text, then erase what a longer line left behind.
  std::fprintf(out_, "\r%s\x1b[K", utf8.c_str());
  std::fflush(out_);
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  std::fprintf(out_, "\r\x1b[K");
  std::fflush(out_);
  shown_ = false;
}

}  // namespace duz::batch
