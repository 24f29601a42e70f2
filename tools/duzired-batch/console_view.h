// The main window of the batch run: the installation folder comes from the
// command line, everything the window would show is printed on stdout. Off a
// terminal the bar and the circle are plain lines; on a terminal one status
// line is redrawn in place (percentage, database, documents recomputed).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/update/main_view.h"
#include "progress_line.h"

namespace duz::batch {

class ConsoleView final : public app::IMainView {
 public:
  ConsoleView(std::string installFolder, std::FILE* out, ProgressLine& line)
      : folder_(std::move(installFolder)), out_(out), line_(line) {}

  bool CloseRequested() const { return closeRequested_; }
  // Documents whose totals were recomputed in the whole run.
  long DocumentsRecomputed() const { return documentsTotal_; }
  // Time spent in the totals loops (from the first sale of a database to its
  // last purchase), in seconds.
  double TotalsSeconds() const;

  std::string InstallFolder() const override { return folder_; }
  void SetValueLabel(app::ValueLabel which, const std::string& text) override;
  void SetProgressBar(int percent) override;
  void SetCircularPosition(int percent) override;
  void SetCircularOuterColor(std::uint32_t rgb) override;
  void SetCircularVisible(bool) override {}
  void SetYearCaption(const std::string& text) override;
  void SetYearCaptionVisible(bool) override {}
  bool ApplyEnabled() const override { return applyEnabled_; }
  void DisableApplyAndVerify() override { applyEnabled_ = false; }
  void CloseMainWindow() override { closeRequested_ = true; }
  // Called once after every document of the totals loops.
  void ProcessMessages() override;
  void Log(const std::string& line) override;

 private:
  void Redraw();
  // Adds the database's loops to the totals time once they are over.
  void EndLoops();
  // A plain line, the status line first taken away.
  void Print(const std::string& utf8);

  std::string folder_;
  std::FILE* out_;
  ProgressLine& line_;
  bool applyEnabled_ = true;
  bool closeRequested_ = false;
  int bar_ = 0;
  int circle_ = 0;
  int lastCircle_ = -1;
  std::string year_;        // UTF-8
  const char* side_ = "";   // "ventes" / "achats"
  long documents_ = 0;      // of the current loop
  long documentsTotal_ = 0;
  using Clock = std::chrono::steady_clock;
  bool inLoops_ = false;
  Clock::time_point loopsStart_, lastDocument_;
  Clock::duration totals_{};
};

}  // namespace duz::batch
