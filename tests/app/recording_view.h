// A main window that records what the procedure shows.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/update/main_view.h"

namespace duz::test {

// Each setter either keeps the latest value or appends to a vector. Tests can therefore check both
// the final state and the whole sequence shown, such as every progress percent in order.
class RecordingView : public app::IMainView {
 public:
  std::string folder;
  // When set, answers InstallFolder instead of folder (called with the call number).
  std::function<std::string(int)> folderAt;
  // These starting texts let a test tell a label the handler never touched from one it set.
  std::map<app::ValueLabel, std::string> labels{{app::ValueLabel::Name, "Inconnue"},
                                                {app::ValueLabel::Type, "Inconnu"},
                                                {app::ValueLabel::Version, "Inconnue ..."},
                                                {app::ValueLabel::Build, "Inconnu..."}};
  std::vector<int> progress;
  std::vector<int> circle;
  std::vector<std::uint32_t> colors;
  std::vector<std::string> captions;
  bool circleVisible = false;
  bool captionVisible = false;
  bool applyEnabled = true;
  bool verifyEnabled = true;
  int closeCalls = 0;
  int processMessages = 0;
  // Mutable because InstallFolder is const but still counts its calls; folderAt receives the count
  // after incrementing, so the first call passes 1.
  mutable int folderCalls = 0;

  std::string InstallFolder() const override {
    ++folderCalls;
    return folderAt ? folderAt(folderCalls) : folder;
  }
  void SetValueLabel(app::ValueLabel which, const std::string& text) override { labels[which] = text; }
  void SetProgressBar(int percent) override { progress.push_back(percent); }
  void SetCircularPosition(int percent) override { circle.push_back(percent); }
  void SetCircularOuterColor(std::uint32_t rgb) override { colors.push_back(rgb); }
  void SetCircularVisible(bool visible) override { circleVisible = visible; }
  void SetYearCaption(const std::string& text) override { captions.push_back(text); }
  void SetYearCaptionVisible(bool visible) override { captionVisible = visible; }
  bool ApplyEnabled() const override { return applyEnabled; }
  // Both flags drop together; ApplyEnabled reports only applyEnabled.
  void DisableApplyAndVerify() override { applyEnabled = verifyEnabled = false; }
  // Closing and message processing are only counted: nothing stops the caller afterwards.
  void CloseMainWindow() override { ++closeCalls; }
  void ProcessMessages() override { ++processMessages; }
  void Log(const std::string& line) override { log.push_back(line); }

  std::vector<std::string> log;
};

}  // namespace duz::test
