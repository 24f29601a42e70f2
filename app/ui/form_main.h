// The main window: background and title, the three action buttons, the
// explanatory texts, the installed-product labels, the folder picker and the
// progress displays. It is what the update procedure sees (IMainView).
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include <memory>

#include "app/engine/main_components.h"
#include "app/update/main_handlers.h"
#include "app/update/main_view.h"
#include "app/update/update_run.h"

class QLabel;
class QPushButton;

namespace duz::ui {

class TBlinkingLabel;
class TCircularProgress;
class TFolderComboBox;
class TForm_Splash;
class TGlassButton;
class TGradientProgressBar;
class TReflectionLabel;
class TSkinController;

class TForm_Main : public QWidget, public app::IMainView {
  Q_OBJECT
 public:
  // Creates every engine component with `factory` and owns them for the
  // window's life; without a factory "&Appliquer" and "&Vérifier" do nothing.
  explicit TForm_Main(app::IEngineFactory* factory = nullptr,
                      app::UpdateEnvironment environment = app::DefaultEnvironment(), QWidget* parent = nullptr);
  ~TForm_Main() override;

  app::MainComponents* Components() const { return components_.get(); }

  // The splash shown modally when this window is shown (none: no splash).
  void SetSplash(TForm_Splash* splash);

  // What "&Appliquer" and "&Vérifier" run: the update and the inspection
  // when the window has engine components; replaceable.
  using Action = std::function<void(app::IMainView&)>;
  void SetApplyAction(Action action) { apply_ = std::move(action); }
  void SetVerifyAction(Action action) { verify_ = std::move(action); }

  // True while a button handler runs (and possibly pumps messages).
  bool HandlerRunning() const { return handlerRunning_; }

  // Handlers.
  void FormShow();
  void Btn_OKClick();
  void Btn_VerifClick();
  void Btn_ExitClick();

  // IMainView.
  std::string InstallFolder() const override;
  void SetValueLabel(app::ValueLabel which, const std::string& text) override;
  void SetProgressBar(int percent) override;
  void SetCircularPosition(int percent) override;
  void SetCircularOuterColor(std::uint32_t rgb) override;
  void SetCircularVisible(bool visible) override;
  void SetYearCaption(const std::string& text) override;
  void SetYearCaptionVisible(bool visible) override;
  bool ApplyEnabled() const override;
  void DisableApplyAndVerify() override;
  void CloseMainWindow() override;
  void ProcessMessages() override;
  void Log(const std::string& line) override;

  static constexpr int kDesignedClientWidth = 636;
  static constexpr int kDesignedClientHeight = 563;
  static constexpr int kOuterHeight = 490;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Runs a click handler: refused while another handler runs; errors go to
  // the default error display.
  void Click(void (TForm_Main::*handler)());
  void ShowSplashModal();
  void ApplyOuterHeight();
  void CentreOnScreen();

  std::unique_ptr<app::MainComponents> components_;
  std::unique_ptr<app::MainHandlers> handlers_;
  QPointer<TForm_Splash> splash_;
  Action apply_;
  Action verify_;
  bool handlerRunning_ = false;
  bool closingByProgram_ = false;
  bool placed_ = false;

  QLabel* image2_;
  QLabel* image1_;
  TReflectionLabel* title_;
  QLabel* label4_;
  TCircularProgress* pc_;
  QLabel* labelEx_;
  QPushButton* btnOK_;
  QPushButton* btnVerif_;
  QPushButton* btnExit_;
  TGlassButton* glass_;
  TBlinkingLabel* rzLabel1_;
  QLabel* labelName_;
  QLabel* labelType_;
  QLabel* labelVer_;
  QLabel* labelBuild_;
  TFolderComboBox* comboPath_;
  TGradientProgressBar* pbar_;
  TSkinController* skins_;
};

}  // namespace duz::ui
