#include "console_view.h"

#include "platform/text.h"

namespace duz::batch {

void ConsoleView::SetValueLabel(app::ValueLabel which, const std::string& text) {
  static const char* const names[] = {"Application", "Type", "Version", "Build"};
  std::fprintf(out_, "%s : %s\n", names[static_cast<int>(which)], Cp1252ToUtf8(text).c_str());
}

void ConsoleView::SetProgressBar(int percent) {
  std::fprintf(out_, "Progression : %d %%\n", percent);
  std::fflush(out_);
}

// Only every tenth of the circle, so long record loops stay readable.
void ConsoleView::SetCircularPosition(int percent) {
  if (percent == 0 || percent / 10 != lastCircle_ / 10 || percent == 100) {
    if (percent != lastCircle_) std::fprintf(out_, "  documents : %d %%\n", percent);
  }
  lastCircle_ = percent;
}

void ConsoleView::Log(const std::string& line) {
  std::fprintf(out_, "%s\n", Cp1252ToUtf8(line).c_str());
  std::fflush(out_);
}

void ConsoleView::SetYearCaption(const std::string& text) {
  std::fprintf(out_, "Exercice %s\n", Cp1252ToUtf8(text).c_str());
}

}  // namespace duz::batch
