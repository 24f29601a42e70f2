/*
 * Builds the fixed-size main window by hand: the skin controller, background and emblem pictures,
 * title, progress displays, three skinned buttons, explanatory texts, value labels and folder
 * picker, then applies the skin once every child exists. With an engine factory it creates the
 * components and the handlers and binds the apply and verify actions to them. The handlers then
 * drive the window back through the IMainView methods. Each button click goes through Click, which
 * refuses re-entry while a handler runs and sends exceptions to the default error display. Showing
 * the window fixes its outer height, centres it the first time and opens the splash modally
 * afterwards.
 */
#include "app/ui/form_main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <cstdio>

#include "app/ui/artwork.h"
#include "app/ui/blinking_label.h"
#include "app/ui/circular_progress.h"
#include "app/ui/error_display.h"
#include "app/ui/folder_combo.h"
#include "app/ui/form_splash.h"
#include "app/ui/glass_button.h"
#include "app/ui/gradient_progress_bar.h"
#include "app/ui/qt_dialogs.h"
#include "app/ui/reflection_label.h"
#include "app/ui/skins.h"
#include "platform/text.h"
#include "app/ui/fonts.h"
#include "app/update/messages.h"
#include "platform/dialogs.h"

namespace duz::ui {
namespace {

const QColor kLime(0, 255, 0);
const QColor kGreen(0, 128, 0);
const QColor kValueRed(191, 0, 0);
const QColor kBodyText(30, 38, 50);

// The settings for one label, written as a brace list at each call in the constructor.
struct LabelItem {
  const char* name;
  QString text;
  QRect geometry;  // empty size: fit the text
  QColor colour;
  bool bold;
  bool wrap;
};

QLabel* MakeLabel(QWidget* parent, const LabelItem& s) {
  auto* label = new QLabel(s.text, parent);
  label->setObjectName(QString::fromLatin1(s.name));
  // Lets the background picture show through behind the text.
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setWordWrap(s.wrap);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, s.colour);
  label->setPalette(pal);
  if (s.bold) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
  }
  // Example: {459, 44, 0, 0} has an empty size, so the label takes its text's size and only the
  // position 459, 44 is used.
  if (s.geometry.size().isEmpty()) {
    label->adjustSize();
    label->move(s.geometry.topLeft());
  } else {
    label->setGeometry(s.geometry);
  }
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, QRect geometry,
                        const QString& skin, bool bold) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(geometry);
  button->setFont(Tahoma(9, bold));
  button->setCursor(Qt::PointingHandCursor);
  SetButtonSkin(button, skin);
  return button;
}

}  // namespace

TForm_Main::TForm_Main(app::IEngineFactory* factory, app::UpdateEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("Form_Main"));
  setWindowTitle(QStringLiteral("Software VORTALIS DuZired v3.5"));
  setWindowIcon(QIcon(Emblem(64)));
  setFont(Tahoma(8));
  setFixedSize(kDesignedClientWidth, kDesignedClientHeight);

  // Created first; ApplyTo at the end of the constructor runs after every child widget has been
  // created.
  skins_ = new TSkinController(this);
  skins_->setObjectName(QStringLiteral("dxSkinController1"));
  skins_->SetSkinName(QStringLiteral("Blue"));

  image2_ = new QLabel(this);
  image2_->setObjectName(QStringLiteral("Image2"));
  // Created before the other children, so they stack above it and the picture stays behind them.
  image2_->setGeometry(0, 0, kDesignedClientWidth, kDesignedClientHeight);
  image2_->setPixmap(BackgroundBitmap());

  image1_ = new QLabel(this);
  image1_->setObjectName(QStringLiteral("Image1"));
  image1_->setGeometry(128, 33, 64, 64);
  image1_->setPixmap(Emblem(64));

  title_ = new TReflectionLabel(QStringLiteral("Software VORTALIS DuZired"), this);
  title_->setObjectName(QStringLiteral("AdvReflectionLabel1"));
  title_->setFont(Tahoma(12, true));
  title_->SetTextColor(Qt::white);
  title_->move(209, 20);
  title_->resize(title_->sizeHint());

  label4_ = MakeLabel(this, {"Label4", QStringLiteral("Quorvel Pro 5.6 to 5.7 B1"), {459, 44, 0, 0}, kLime, true, false});

  pc_ = new TCircularProgress(this);
  pc_->setObjectName(QStringLiteral("PC"));
  pc_->setGeometry(109, 19, 102, 94);
  pc_->SetMaximum(100);
  pc_->SetStep(10);
  pc_->SetMarquee(true);
  // Stays hidden until the update procedure shows it through SetCircularVisible; labelEx_ below is
  // handled the same way through SetYearCaptionVisible.
  pc_->hide();

  labelEx_ = MakeLabel(this, {"Label_Ex", QStringLiteral("00 / 1"), {211, 92, 260, 16}, kLime, true, false});
  labelEx_->hide();

  btnOK_ = MakeButton(this, "Btn_OK", QStringLiteral("&Appliquer"), {5, 148, 142, 48}, QStringLiteral("Blue"), true);
  btnVerif_ = MakeButton(this, "Btn_Verif", QStringLiteral("&Vérifier"), {5, 200, 142, 48},
                         QStringLiteral("iMaginary"), false);
  btnExit_ = MakeButton(this, "Btn_Exit", QStringLiteral("&Quitter"), {5, 253, 142, 48}, QStringLiteral("Lilian"),
                        false);
  // Each button calls its handler through Click, never directly, so the re-entry guard and error
  // display apply to all three.
  connect(btnOK_, &QPushButton::clicked, this, [this] { Click(&TForm_Main::Btn_OKClick); });
  connect(btnVerif_, &QPushButton::clicked, this, [this] { Click(&TForm_Main::Btn_VerifClick); });
  connect(btnExit_, &QPushButton::clicked, this, [this] { Click(&TForm_Main::Btn_ExitClick); });

  glass_ = new TGlassButton(this);
  glass_->setObjectName(QStringLiteral("AdvGlassButton1"));
  glass_->setGeometry(6, 306, 140, 46);

  MakeLabel(this, {"Label1",
                   QStringLiteral("Software VORTALIS DuZired.\n"
                                  "Cet utilitaire permet aux utilisateurs des logiciels de Software VORTALIS de "
                                  "mettre à jour leurs copies et versions de façon que quelques options seront "
                                  "ajoutées, modifiées et améliorées.\n"
                                  "L'utilitaire DuZired applique des modifications sur votre copie de logiciel "
                                  "installé sur votre PC.\n"
                                  "Vos données ne seront plus perdues si vous appliquez les modifications d'une "
                                  "façon correcte."),
                   {170, 160, 445, 78}, kBodyText, false, true});

  rzLabel1_ = new TBlinkingLabel(QStringLiteral("Remarque importante :"), this);
  rzLabel1_->setObjectName(QStringLiteral("RzLabel1"));
  {
    QFont f = rzLabel1_->font();
    f.setBold(true);
    rzLabel1_->setFont(f);
    QPalette pal = rzLabel1_->palette();
    pal.setColor(QPalette::WindowText, QColor(223, 0, 0));
    rzLabel1_->setPalette(pal);
    rzLabel1_->adjustSize();
    rzLabel1_->move(169, 241);
    rzLabel1_->SetBlinking(true);
  }

  MakeLabel(this, {"Label2",
                   QStringLiteral("Il est fortement recommandé de fermer votre application et faire une copie de "
                                  "sauvegarde de votre travail avant toute opération de mise à jour."),
                   {171, 253, 448, 30}, kBodyText, false, true});
  MakeLabel(this, {"Label3",
                   QStringLiteral("Veuillez SVP être sur de nom de l'application, type, version et build que cet "
                                  "updater correspond à votre copie. Vous pouvez faire une vérification "
                                  "confirmative. Cliquer sur le bouton [Vérifier]."),
                   {172, 286, 447, 44}, kBodyText, false, true});
  MakeLabel(this, {"Label5", QStringLiteral("Appliqué pour : Quorvel Pro : 5.6 Vers 5.7 Build 1"), {169, 332, 0, 0},
                   QColor(0, 105, 210), true, false});
  MakeLabel(this, {"Label6", QStringLiteral("Application :"), {165, 349, 0, 0}, kGreen, false, false});
  MakeLabel(this, {"Label7", QStringLiteral("Type : "), {312, 349, 0, 0}, kGreen, false, false});
  MakeLabel(this, {"Label8", QStringLiteral("Version : "), {422, 349, 0, 0}, kGreen, false, false});
  MakeLabel(this, {"Label9", QStringLiteral("Build : "), {533, 349, 0, 0}, kGreen, false, false});
  labelName_ = MakeLabel(this, {"Label_Name", QStringLiteral("Inconnue"), {165, 365, 142, 16}, kValueRed, true, false});
  labelType_ = MakeLabel(this, {"Label_Type", QStringLiteral("Inconnu"), {312, 365, 105, 16}, kValueRed, true, false});
  labelVer_ = MakeLabel(this, {"Label_Ver", QStringLiteral("Inconnue ..."), {422, 365, 106, 16}, kValueRed, true, false});
  labelBuild_ = MakeLabel(this, {"Label_Build", QStringLiteral("Inconnu..."), {533, 365, 92, 16}, kValueRed, true, false});

  MakeLabel(this, {"Label12", QStringLiteral("Chemin de l'App."), {35, 412, 0, 0}, Qt::white, true, false});
  comboPath_ = new TFolderComboBox(this);
  comboPath_->setObjectName(QStringLiteral("Combo_Path"));
  comboPath_->setGeometry(160, 406, 464, 22);
  comboPath_->SetDropDownWidth(434);

  MakeLabel(this, {"Label13", QStringLiteral("Progression"), {65, 437, 0, 0}, Qt::white, true, false});
  pbar_ = new TGradientProgressBar(this);
  pbar_->setObjectName(QStringLiteral("PBar"));
  pbar_->setGeometry(147, 438, 486, 17);
  pbar_->SetPercent(0);

  skins_->ApplyTo(this);

  // The handlers get this window and the components, so components_ is created first; its member
  // is declared before handlers_, so the handlers are destroyed before the components.
  if (factory) {
    components_ = std::make_unique<app::MainComponents>(*factory);
    handlers_ = std::make_unique<app::MainHandlers>(*this, *components_, std::move(environment));
    // The lambdas ignore their view argument, since the handlers were given this window when they
    // were built.
    apply_ = [this](app::IMainView&) { handlers_->Btn_OKClick(); };
    verify_ = [this](app::IMainView&) { handlers_->Btn_VerifClick(); };
  }
}

TForm_Main::~TForm_Main() = default;

void TForm_Main::SetSplash(TForm_Splash* splash) { splash_ = splash; }

void TForm_Main::Click(void (TForm_Main::*handler)()) {
  // A handler that pumps messages (the record loops of the update) must not
  // be entered again from a click delivered meanwhile.
  if (handlerRunning_) return;
  handlerRunning_ = true;
  // RunHandler lets no exception out, so the flag is always cleared on the next line.
  RunHandler([&] { (this->*handler)(); });
  handlerRunning_ = false;
}

void TForm_Main::Btn_OKClick() {
  if (apply_) apply_(*this);
}

void TForm_Main::Btn_VerifClick() {
  if (verify_) verify_(*this);
}

void TForm_Main::Btn_ExitClick() {
  // Asks for confirmation only while Apply is still enabled; after DisableApplyAndVerify, Quit
  // closes at once.
  if (ApplyEnabled() && app::ShowMessage(app::kMsgConfirmExit) != MsgResult::OK) return;
  CloseMainWindow();
}

void TForm_Main::ApplyOuterHeight() {
  // Outer height counts the frame; before the window manager has framed the
  // window the frame is taken as zero and corrected when it is known.
  const int frame = frameGeometry().height() - geometry().height();
  // Example: with a 30-pixel frame the fixed size becomes 636 by 460, so the framed window is 490
  // high, and the 563-high background picture extends past the bottom of the client area.
  setFixedSize(kDesignedClientWidth, kOuterHeight - frame);
}

void TForm_Main::FormShow() {
  ApplyOuterHeight();
  // The splash is modal: shown once this window is on the screen.
  if (splash_) QTimer::singleShot(0, this, &TForm_Main::ShowSplashModal);
}

void TForm_Main::ShowSplashModal() {
  // Checked again because the window may be hidden by the time the timer fires; splash_ is a
  // QPointer, so it reads as null once the splash is destroyed.
  if (splash_ && isVisible()) splash_->exec();
}

void TForm_Main::CentreOnScreen() {
  // Uses the current frame size, which may still equal the client size; the deferred step in
  // showEvent centres again once the frame is known.
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize outer = frameGeometry().size();
  // Example: a 1920 by 1040 available area and a 636 by 490 frame give x = 642 and y = 275.
  move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

void TForm_Main::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shows that come from the window system, such as a restore from minimised, skip the show
  // handler and the placement.
  if (event->spontaneous()) return;
  // FormShow runs under RunHandler, so an error in it is displayed and the window still shows.
  RunHandler([this] { FormShow(); });
  const bool firstPlacement = !placed_;
  placed_ = true;
  // placed_ centres the window only on its first show, so a window the user has moved stays where
  // it is on later shows.
  if (firstPlacement) CentreOnScreen();
  // The window manager's frame is known only once the window is mapped.
  QTimer::singleShot(0, this, [this, firstPlacement] {
    // The window may have been hidden again before this deferred step runs.
    if (!isVisible()) return;
    ApplyOuterHeight();
    if (firstPlacement) CentreOnScreen();
  });
}

void TForm_Main::closeEvent(QCloseEvent* event) {
  // The close box never asks; it is only refused while a handler runs, so
  // the run is not cut off halfway. The run itself may close the window.
  if (handlerRunning_ && !closingByProgram_) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

std::string TForm_Main::InstallFolder() const { return ToCp1252(comboPath_->Path()); }

void TForm_Main::SetValueLabel(app::ValueLabel which, const std::string& text) {
  // Initialised, so label is never null even for a value the switch does not list.
  QLabel* label = labelName_;
  switch (which) {
    case app::ValueLabel::Name: label = labelName_; break;
    case app::ValueLabel::Type: label = labelType_; break;
    case app::ValueLabel::Version: label = labelVer_; break;
    case app::ValueLabel::Build: label = labelBuild_; break;
  }
  // The engine's text arrives in Windows-1252 and is converted for display.
  label->setText(FromCp1252(text));
}

void TForm_Main::SetProgressBar(int percent) { pbar_->SetPercent(percent); }

void TForm_Main::SetCircularPosition(int percent) { pc_->SetPosition(percent); }

void TForm_Main::SetCircularOuterColor(std::uint32_t rgb) {
  // Reads 0xRRGGBB: for example 0x1F5FA8 splits into red 31, green 95 and blue 168.
  pc_->SetOuterColor(QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
}

void TForm_Main::SetCircularVisible(bool visible) { pc_->setVisible(visible); }

void TForm_Main::SetYearCaption(const std::string& text) { labelEx_->setText(FromCp1252(text)); }

void TForm_Main::SetYearCaptionVisible(bool visible) { labelEx_->setVisible(visible); }

bool TForm_Main::ApplyEnabled() const { return btnOK_->isEnabled(); }

void TForm_Main::DisableApplyAndVerify() {
  btnOK_->setEnabled(false);
  btnVerif_->setEnabled(false);
}

void TForm_Main::CloseMainWindow() {
  // close() delivers the close event before it returns, so the flag covers exactly that delivery
  // and a close asked for by a handler is not refused.
  closingByProgram_ = true;
  close();
  closingByProgram_ = false;
}

// Keeps the window painted and responsive during the handlers' long loops; the handlerRunning_
// guard stops clicks delivered here from starting another handler.
void TForm_Main::ProcessMessages() { QCoreApplication::processEvents(); }

// The window has no place for it: the program's standard error is its log.
void TForm_Main::Log(const std::string& line) { std::fprintf(stderr, "%s\n", Cp1252ToUtf8(line).c_str()); }

}  // namespace duz::ui
