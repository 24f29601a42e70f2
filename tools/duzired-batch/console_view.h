// The main window of the batch run: the installation folder comes from the
// command line, everything the window would show is printed on stdout.
#pragma once

#include <cstdio>
#include <string>

#include "app/update/main_view.h"

namespace duz::batch {

class ConsoleView final : public app::IMainView {
 public:
  ConsoleView(std::string installFolder, std::FILE* out) : folder_(std::move(installFolder)), out_(out) {}

  bool CloseRequested() const { return closeRequested_; }

  std::string InstallFolder() const override { return folder_; }
  void SetValueLabel(app::ValueLabel which, const std::string& text) override;
  void SetProgressBar(int percent) override;
  void SetCircularPosition(int percent) override;
  void SetCircularOuterColor(std::uint32_t) override {}
  void SetCircularVisible(bool) override {}
  void SetYearCaption(const std::string& text) override;
  void SetYearCaptionVisible(bool) override {}
  bool ApplyEnabled() const override { return applyEnabled_; }
  void DisableApplyAndVerify() override { applyEnabled_ = false; }
  void CloseMainWindow() override { closeRequested_ = true; }
  void ProcessMessages() override {}
  void Log(const std::string& line) override;

 private:
  std::string folder_;
  std::FILE* out_;
  bool applyEnabled_ = true;
  bool closeRequested_ = false;
  int lastCircle_ = -1;
};

}  // namespace duz::batch
