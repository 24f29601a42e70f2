/*
 * Turns the update's window calls into console output through one shared progress line. The bar,
 * the circle and the document counts are kept as fields; on a terminal they are redrawn as one
 * status line, and off a terminal they are printed as plain lines. SetCircularOuterColor and
 * SetYearCaption mark where a database's totals loops start and end, and the time from their first
 * to their last document adds up in TotalsSeconds.
 */
#include "console_view.h"

#include "app/update/totals_recompute.h"
#include "platform/text.h"

namespace duz::batch {

void ConsoleView::Print(const std::string& utf8) {
  line_.Clear();
  std::fprintf(out_, "%s\n", utf8.c_str());
  std::fflush(out_);
}

void ConsoleView::SetValueLabel(app::ValueLabel which, const std::string& text) {
  // Indexed by the ValueLabel value, so this order must follow that enum.
  static const char* const names[] = {"Application", "Type", "Version", "Build"};
  Print(std::string(names[static_cast<int>(which)]) + " : " + Cp1252ToUtf8(text));
}

void ConsoleView::SetProgressBar(int percent) {
  bar_ = percent;
  EndLoops();
  if (line_.OnTerminal())
    Redraw();
  else
    Print("Progression : " + std::to_string(percent) + " %");
}

// Off a terminal only every tenth of the circle, so long loops stay readable.
void ConsoleView::SetCircularPosition(int percent) {
  circle_ = percent;
  if (line_.OnTerminal()) return;  // redrawn with the document count
  // lastCircle_ starts at -1 and -1/10 is 0, so from the start the positions 5, 12, 19 and 23
  // print only 12 and 23.
  if (percent == 0 || percent / 10 != lastCircle_ / 10 || percent == 100) {
    if (percent != lastCircle_) Print("  documents : " + std::to_string(percent) + " %");
  }
  lastCircle_ = percent;
}

void ConsoleView::SetCircularOuterColor(std::uint32_t rgb) {
  // Each new color starts a new count of documents; only the sales color opens a new loop span.
  side_ = rgb == app::kPurchasesCircleColor ? "achats" : "ventes";
  documents_ = 0;
  if (rgb == app::kSalesCircleColor) {
    EndLoops();
    inLoops_ = true;
    loopsStart_ = lastDocument_ = Clock::now();
  }
}

void ConsoleView::EndLoops() {
  if (!inLoops_) return;
  // The span ends at the last document, not at this call, so time after the loops is left out.
  totals_ += lastDocument_ - loopsStart_;
  inLoops_ = false;
}

double ConsoleView::TotalsSeconds() const {
  Clock::duration d = totals_;
  if (inLoops_) d += lastDocument_ - loopsStart_;
  return std::chrono::duration<double>(d).count();
}

void ConsoleView::Log(const std::string& line) { Print(Cp1252ToUtf8(line)); }

void ConsoleView::SetYearCaption(const std::string& text) {
  EndLoops();
  year_ = Cp1252ToUtf8(text);
  side_ = "";
  documents_ = 0;
  Print("Exercice " + year_);
}

void ConsoleView::ProcessMessages() {
  lastDocument_ = Clock::now();
  ++documents_;
  ++documentsTotal_;
  // Redrawing for every document would cost more than the document itself.
  if (line_.OnTerminal() && (documents_ % 25 == 0 || circle_ == 100)) Redraw();
}

void ConsoleView::Redraw() {
  std::string where;
  if (bar_ < 27)
    where = year_.empty() ? "Ex_Data" : "Exercice " + year_;
  else if (bar_ < 59)
    where = "Common\\WrkData.FDB";
  else if (bar_ < 67)
    where = "ssn.prm";
  else if (bar_ < 73)
    where = "Quorvel.exe";
  else if (bar_ < 100)
    where = "swfnbfp.fip";
  else
    where = "scg.fnc";
  std::string text = "[" + std::to_string(bar_) + " %] " + where;
  // The side and document count are shown only while the bar is below 27.
  if (bar_ < 27 && *side_)
    text += " : " + std::string(side_) + " " + std::to_string(documents_) + " documents (" + std::to_string(circle_) + " %)";
  line_.Show(text);
}

}  // namespace duz::batch
