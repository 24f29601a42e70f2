/*
 * Draws a "label NN%" line on standard error only when it is a terminal; the shared flag tells
 * EndProgressLine whether to finish it.
 */
#include "progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace duz::orqtool {
namespace {
bool drawn = false;
}

TORQProgressEvent ProgressLine(const char* label) {
  return [label](TORQDatabase&, int percent, bool&) {
    if (!::isatty(STDERR_FILENO)) return;
    std::fprintf(stderr, "\r%s %3d%%", label, percent);
    std::fflush(stderr);
    drawn = true;
  };
}

void EndProgressLine() {
  if (drawn) std::fputc('\n', stderr);
  drawn = false;
}

}  // namespace duz::orqtool
