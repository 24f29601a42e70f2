// What the update procedure and the inspection see of the main window: the
// controls they read or change. The Qt window implements it; the batch tool
// prints; tests record. Texts are Windows-1252.
#pragma once

#include <cstdint>
#include <string>

namespace duz::app {

enum class ValueLabel { Name, Type, Version, Build };  // Label_Name, Label_Type, Label_Ver, Label_Build

class IMainView {
 public:
  virtual ~IMainView() = default;

  // Text of Combo_Path: the installation folder, without trailing separator.
  virtual std::string InstallFolder() const = 0;

  virtual void SetValueLabel(ValueLabel which, const std::string& text) = 0;

  virtual void SetProgressBar(int percent) = 0;           // PBar, 0..100
  virtual void SetCircularPosition(int percent) = 0;      // PC position, 0..100
  virtual void SetCircularOuterColor(std::uint32_t rgb) = 0;  // PC outer circle, 0xRRGGBB
  virtual void SetCircularVisible(bool visible) = 0;      // PC
  virtual void SetYearCaption(const std::string& text) = 0;  // Label_Ex text
  virtual void SetYearCaptionVisible(bool visible) = 0;      // Label_Ex

  virtual bool ApplyEnabled() const = 0;                  // Btn_OK
  virtual void DisableApplyAndVerify() = 0;               // Btn_OK and Btn_Verif, for good

  // Closes the main window, which ends the program.
  virtual void CloseMainWindow() = 0;
  // Processes pending window messages (repaint during record loops).
  virtual void ProcessMessages() = 0;
  // A line of the run's log: something the user may want to know that asks
  // for no answer (damage the archive reader got over).
  virtual void Log(const std::string& line) = 0;
};

}  // namespace duz::app
