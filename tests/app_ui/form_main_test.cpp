// The main window: every item where and as designed, the frame and the
// 490-px outer height, quitting, the default error display, refused clicks
// during a handler, and the effects of the procedure's view on the widgets.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "app/ui/blinking_label.h"
#include "app/ui/block_dissolve.h"
#include "app/ui/circular_progress.h"
#include "app/ui/folder_combo.h"
#include "app/ui/form_main.h"
#include "app/ui/form_splash.h"
#include "app/ui/glass_button.h"
#include "app/ui/gradient_progress_bar.h"
#include "app/ui/reflection_label.h"
#include "app/ui/skins.h"
#include "dataset/db_error.h"
#include "platform/error.h"
#include "support/scripted_dialogs.h"
#include "ui_test_util.h"

namespace duz::ui {
namespace {

using test::Child;
using test::Cp;
using test::TextColour;
using duz::test::ScriptedDialogs;

// These are the text colours the design sets: lime for the header, green for captions, a dark red
// for the four value labels and white for the bottom labels.
const QColor kLime(0, 255, 0);
const QColor kGreen(0, 128, 0);
const QColor kValueRed(191, 0, 0);
const QColor kWhite(255, 255, 255);

// One row of the design table. Each optional field has a sentinel meaning "not checked", so one
// table covers widgets with different fixed properties.
struct Item {
  const char* name;
  const char* text;  // nullptr: no text to check
  QPoint pos;
  QSize size;        // empty: not fixed
  QColor colour;     // invalid: not fixed
  int bold;          // 1 bold, 0 regular, -1 not fixed
  bool visible;
};

// Data typed from the window's design table.
const Item kItems[] = {
    {"Image2", nullptr, {0, 0}, {636, 563}, {}, -1, true},
    {"Image1", nullptr, {128, 33}, {64, 64}, {}, -1, true},
    {"Label4", "Quorvel Pro 5.6 to 5.7 B1", {459, 44}, {}, kLime, 1, true},
    {"PC", nullptr, {109, 19}, {102, 94}, {}, -1, false},
    {"Label_Ex", "00 / 1", {211, 92}, {}, kLime, 1, false},
    {"Btn_OK", "&Appliquer", {5, 148}, {142, 48}, {}, 1, true},
    {"Btn_Verif", "&Vérifier", {5, 200}, {142, 48}, {}, 0, true},
    {"Btn_Exit", "&Quitter", {5, 253}, {142, 48}, {}, 0, true},
    {"AdvGlassButton1", "", {6, 306}, {140, 46}, {}, -1, true},
    {"Label1",
     "Software VORTALIS DuZired.\nCet utilitaire permet aux utilisateurs des logiciels de Software VORTALIS de "
     "mettre à jour leurs copies et versions de façon que quelques options seront ajoutées, modifiées et "
     "améliorées.\nL'utilitaire DuZired applique des modifications sur votre copie de logiciel installé sur votre "
     "PC.\nVos données ne seront plus perdues si vous appliquez les modifications d'une façon correcte.",
     {170, 160}, {445, 78}, {}, 0, true},
    {"RzLabel1", "Remarque importante :", {169, 241}, {}, {223, 0, 0}, 1, true},
    {"Label2",
     "Il est fortement recommandé de fermer votre application et faire une copie de sauvegarde de votre travail "
     "avant toute opération de mise à jour.",
     {171, 253}, {}, {}, 0, true},
    {"Label3",
     "Veuillez SVP être sur de nom de l'application, type, version et build que cet updater correspond à votre "
     "copie. Vous pouvez faire une vérification confirmative. Cliquer sur le bouton [Vérifier].",
     {172, 286}, {}, {}, 0, true},
    {"Label5", "Appliqué pour : Quorvel Pro : 5.6 Vers 5.7 Build 1", {169, 332}, {}, {0, 105, 210}, 1, true},
    {"Label6", "Application :", {165, 349}, {}, kGreen, -1, true},
    {"Label7", "Type : ", {312, 349}, {}, kGreen, -1, true},
    {"Label8", "Version : ", {422, 349}, {}, kGreen, -1, true},
    {"Label9", "Build : ", {533, 349}, {}, kGreen, -1, true},
    {"Label_Name", "Inconnue", {165, 365}, {}, kValueRed, 1, true},
    {"Label_Type", "Inconnu", {312, 365}, {}, kValueRed, 1, true},
    {"Label_Ver", "Inconnue ...", {422, 365}, {}, kValueRed, 1, true},
    {"Label_Build", "Inconnu...", {533, 365}, {}, kValueRed, 1, true},
    {"Label12", "Chemin de l'App.", {35, 412}, {}, kWhite, 1, true},
    {"Combo_Path", "", {160, 406}, {}, {}, -1, true},
    {"Label13", "Progression", {65, 437}, {}, kWhite, 1, true},
    {"PBar", nullptr, {147, 438}, {486, 17}, {}, -1, true},
};

// Returns the displayed text for the widget kinds handled here, and an empty string for any other
// kind. Rows for such widgets must therefore leave text null.
QString TextOf(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* r = qobject_cast<TReflectionLabel*>(w)) return r->text();
  return {};
}

TEST(FormMain, ItemsAsDesigned) {
  TForm_Main form;
  // Position and visibility are checked for every row. Text, size, colour and weight are checked
  // only where the row fixes them.
  for (const Item& item : kItems) {
    SCOPED_TRACE(item.name);
    auto* w = Child<QWidget>(&form, item.name);
    ASSERT_NE(w, nullptr);
    if (item.text) {
      // The expected texts hold accented characters as UTF-8, so they are decoded with fromUtf8
      // before comparing.
      EXPECT_EQ(TextOf(w), QString::fromUtf8(item.text));
    }
    EXPECT_EQ(w->pos(), item.pos);
    if (!item.size.isEmpty()) {
      EXPECT_EQ(w->size(), item.size);
    }
    if (item.colour.isValid()) {
      EXPECT_EQ(TextColour(w), item.colour);
    }
    if (item.bold >= 0) {
      EXPECT_EQ(w->font().bold(), item.bold == 1);
    }
    // isHidden reads the widget's own flag, so the check works before the form is shown. At that
    // point isVisible would be false for every child.
    EXPECT_EQ(!w->isHidden(), item.visible);
  }
  EXPECT_TRUE(Child<QLabel>(&form, "Label1")->wordWrap());
  EXPECT_EQ(Child<QWidget>(&form, "Btn_OK")->font().family(), "Tahoma");

  // The title is not in the design table, so it is checked here, including its font size and
  // family.
  auto* title = Child<TReflectionLabel>(&form, "AdvReflectionLabel1");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Software VORTALIS DuZired");
  EXPECT_EQ(title->pos(), QPoint(209, 20));
  EXPECT_TRUE(title->font().bold());
  EXPECT_EQ(title->font().pointSize(), 12);
  EXPECT_EQ(title->font().family(), "Tahoma");

  auto* combo = Child<TFolderComboBox>(&form, "Combo_Path");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->width(), 464);
  // The drop-down list is 30 pixels narrower than the combo itself: 434 against 464.
  EXPECT_EQ(combo->DropDownWidth(), 434);

  auto* pc = Child<TCircularProgress>(&form, "PC");
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(pc->Maximum(), 100);
  EXPECT_EQ(pc->Step(), 10);
  EXPECT_TRUE(pc->Marquee());
  EXPECT_EQ(pc->CentreFont().family(), "Segoe UI");
  EXPECT_TRUE(pc->CentreFont().bold());
  // CentreColor is read from the class, not from the widget found above.
  EXPECT_EQ(TCircularProgress::CentreColor(), QColor(255, 0, 0));

  auto* pbar = Child<TGradientProgressBar>(&form, "PBar");
  ASSERT_NE(pbar, nullptr);
  EXPECT_EQ(pbar->Percent(), 0);
  EXPECT_EQ(pbar->Text(), "0%");
  EXPECT_TRUE(pbar->TextFont().bold());
  EXPECT_EQ(pbar->TextFont().family(), "Tahoma");

  auto* blink = Child<TBlinkingLabel>(&form, "RzLabel1");
  ASSERT_NE(blink, nullptr);
  EXPECT_TRUE(blink->Blinking());
  ASSERT_NE(Child<TGlassButton>(&form, "AdvGlassButton1"), nullptr);
}

TEST(FormMain, ButtonsWearThreeSkins) {
  TForm_Main form;
  // Each button carries its own skin name and the style sheet built for that name.
  const std::pair<const char*, const char*> skins[] = {
      {"Btn_OK", "Blue"}, {"Btn_Verif", "iMaginary"}, {"Btn_Exit", "Lilian"}};
  QStringList sheets;
  for (const auto& [button, skin] : skins) {
    auto* b = Child<QPushButton>(&form, button);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->property("skinName").toString(), skin);
    EXPECT_EQ(b->styleSheet(), ButtonSkinStyleSheet(QString::fromLatin1(skin)));
    EXPECT_FALSE(b->styleSheet().isEmpty());
    sheets << b->styleSheet();
  }
  sheets.removeDuplicates();
  // After removeDuplicates, a count of 3 shows that the three sheets all differ.
  EXPECT_EQ(sheets.size(), 3);
  auto* controller = Child<TSkinController>(&form, "dxSkinController1");
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->SkinName(), "Blue");
  // The controller uses the same skin as Btn_OK. An unknown skin name gives an empty sheet.
  EXPECT_TRUE(ButtonSkinStyleSheet("Unknown").isEmpty());
}

TEST(FormMain, FixedDialogFrameAndOuterHeightAfterShow) {
  TForm_Main form;
  EXPECT_EQ(form.objectName(), "Form_Main");
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Software VORTALIS DuZired v3.5"));
  // Before show, the client area keeps the designed 636 x 563. The 490-pixel outer height only
  // comes with showing.
  EXPECT_EQ(form.size(), QSize(636, 563)) << "client area as designed";
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTest::qWait(20);
  // The frame height includes the title bar and borders, so the client area ends up shorter than
  // the designed 563.
  EXPECT_EQ(form.frameGeometry().height(), 490);
  EXPECT_EQ(form.width(), 636);
  EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "not resizable";
  // Centred on the screen when first placed.
  const QRect screen = form.screen()->availableGeometry();
  const QRect frame = form.frameGeometry();
  // Centring is checked on both axes with one pixel of slack, for odd leftover space.
  EXPECT_NEAR(frame.left() - screen.left(), screen.right() - frame.right(), 1);
  EXPECT_NEAR(frame.top() - screen.top(), screen.bottom() - frame.bottom(), 1);

  // Shown again: the height is set again, whatever it was.
  form.hide();
  // Restoring the designed size before the second show proves the height is applied on every show,
  // not just the first.
  form.setFixedSize(636, 563);
  form.show();
  QTest::qWait(20);
  EXPECT_EQ(form.frameGeometry().height(), 490);
}

TEST(FormMain, ShowingTheWindowShowsTheSplashModally) {
  TForm_Main form;
  TForm_Splash splash(&form);
  // A short transition keeps the splash's closing brief.
  splash.Transition_FS()->SetDuration(50);
  form.SetSplash(&splash);
  // The splash's modal loop runs inside the event processing below: watch it
  // from a timer, which that loop also serves.
  bool sawModal = false;
  bool mainVisible = false;
  int heightMeanwhile = 0;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // Only the first tick with the splash visible records anything. After that, sawModal stops
    // later ticks from overwriting the values.
    if (sawModal || !splash.isVisible()) return;
    sawModal = QApplication::activeModalWidget() == &splash;
    mainVisible = form.isVisible();
    heightMeanwhile = form.frameGeometry().height();
    // Calls the splash's timer handler by hand, and the wait below expects the splash to close
    // after it.
    splash.Timer_SplashTimer();
  });
  watch.start();
  form.show();
  // qWaitFor keeps serving events, and the watch timer with them, until the splash has been seen
  // modal and has closed, or 5 seconds pass.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sawModal && !splash.isVisible(); }, 5000));
  EXPECT_TRUE(mainVisible);
  EXPECT_EQ(heightMeanwhile, 490) << "set before the splash shows";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// An ASSERT in a void helper only returns from the helper. A missing button then fails the test
// without aborting the caller.
void Click(TForm_Main& form, const char* button) {
  auto* b = Child<QPushButton>(&form, button);
  ASSERT_NE(b, nullptr);
  QTest::mouseClick(b, Qt::LeftButton);
}

TEST(FormMain, QuitAsksWhileApplyIsEnabled) {
  ScriptedDialogs dialogs;
  TForm_Main form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  // The scripted answer is set before the click that asks the question.
  dialogs.AnswerMessage(MsgResult::Cancel);
  Click(form, "Btn_Exit");
  ASSERT_EQ(dialogs.Prompts().size(), 1u);
  const auto& prompt = dialogs.Prompts()[0];
  EXPECT_EQ(prompt.text, "Etes vous sur de vouloir Quitter le DuZired ?");
  EXPECT_EQ(prompt.caption, "Confirmation de Fermeture");
  EXPECT_EQ(prompt.buttons, MsgButtons::OKCancel);
  EXPECT_EQ(prompt.icon, MsgIcon::Warning);
  EXPECT_TRUE(form.isVisible()) << "Cancel keeps the program running";

  dialogs.AnswerMessage(MsgResult::OK);
  Click(form, "Btn_Exit");
  // The second answer, OK, closes the window, and a second prompt was recorded.
  EXPECT_EQ(dialogs.Prompts().size(), 2u);
  EXPECT_FALSE(form.isVisible());
}

TEST(FormMain, QuitClosesAtOnceAfterASuccessfulUpdate) {
  ScriptedDialogs dialogs;
  TForm_Main form;
  form.show();
  // Disabling Apply, as after a successful update, makes Exit close without asking.
  form.DisableApplyAndVerify();
  Click(form, "Btn_Exit");
  EXPECT_TRUE(dialogs.Prompts().empty());
  EXPECT_FALSE(form.isVisible());
}

TEST(FormMain, CloseBoxNeverAsks) {
  ScriptedDialogs dialogs;  // an unexpected OK/Cancel prompt fails the test
  TForm_Main form;
  form.show();
  // close() returning true shows the close was accepted without any prompt.
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(dialogs.Prompts().empty());
}

TEST(FormMain, ErrorsEscapingAHandlerAreShownAndTheProgramGoesOn) {
  ScriptedDialogs dialogs;
  TForm_Main form;
  form.show();
  int calls = 0;
  // Each call ends a different way. The library Exception and the std exception are both shown,
  // EAbort is silent, and the fourth call returns normally. So four calls give two prompts.
  form.SetVerifyAction([&](app::IMainView& view) {
    ++calls;
    view.SetProgressBar(10);
    if (calls == 1) throw Exception(Cp("Fichier verrouillé - Native error: 00042"));
    if (calls == 2) throw std::runtime_error("plain failure");
    if (calls == 3) throw EAbort();  // a cancelled login: silent
  });
  Click(form, "Btn_Verif");
  Click(form, "Btn_Verif");
  Click(form, "Btn_Verif");
  Click(form, "Btn_Verif");
  EXPECT_EQ(calls, 4);
  ASSERT_EQ(dialogs.Prompts().size(), 2u);
  EXPECT_EQ(dialogs.Prompts()[0].text, Cp("Fichier verrouillé - Native error: 00042"));
  EXPECT_EQ(dialogs.Prompts()[0].buttons, MsgButtons::OK);
  EXPECT_EQ(dialogs.Prompts()[0].icon, MsgIcon::Error);
  EXPECT_EQ(dialogs.Prompts()[1].text, "plain failure");
  EXPECT_TRUE(form.isVisible());
  // HandlerRunning is reset even when the handler throws.
  EXPECT_FALSE(form.HandlerRunning());
  EXPECT_EQ(Child<TGradientProgressBar>(&form, "PBar")->Percent(), 10) << "what the handler did stays";
}

// While a handler pumps messages, clicks on the three buttons and the close
// box are refused; the handler itself may close the window.
TEST(FormMain, ClicksDuringARunAreRefused) {
  ScriptedDialogs dialogs;
  TForm_Main form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  int applyCalls = 0, verifyCalls = 0;
  bool closeRefused = false;
  // Inside the handler, clicks on all three buttons and a queued close are tried while events are
  // pumped. The counters and closeRefused then show that none of them took effect.
  form.SetApplyAction([&](app::IMainView& view) {
    ++applyCalls;
    EXPECT_TRUE(form.HandlerRunning());
    Click(form, "Btn_OK");
    Click(form, "Btn_Verif");
    Click(form, "Btn_Exit");
    // Queuing the close with a zero-delay timer makes it run during ProcessMessages, while the
    // handler is still active.
    QTimer::singleShot(0, &form, [&] { closeRefused = !form.close(); });
    view.ProcessMessages();
    // Pumps again after a short wait, so the queued timer has certainly run before the handler
    // returns.
    QTest::qWait(10);
    view.ProcessMessages();
  });
  form.SetVerifyAction([&](app::IMainView&) { ++verifyCalls; });
  Click(form, "Btn_OK");
  EXPECT_EQ(applyCalls, 1);
  EXPECT_EQ(verifyCalls, 0);
  // While Apply is enabled, Exit would ask the quit question, so no prompt means the Exit click
  // was refused.
  EXPECT_TRUE(dialogs.Prompts().empty()) << "the quit question was not asked";
  EXPECT_TRUE(closeRefused);
  EXPECT_TRUE(form.isVisible());

  // Once the handler has returned, the buttons work again.
  Click(form, "Btn_Verif");
  EXPECT_EQ(verifyCalls, 1);
  // A handler may close the window through CloseMainWindow, even though the close box is refused
  // during a run.
  form.SetApplyAction([&](app::IMainView& view) { view.CloseMainWindow(); });
  Click(form, "Btn_OK");
  EXPECT_FALSE(form.isVisible()) << "the run may close the window itself";
}

TEST(FormMain, ViewChangesTheWidgets) {
  TForm_Main form;
  // Drives the form only through its IMainView interface, the way the procedure's view reaches the
  // widgets.
  app::IMainView& view = form;
  auto* pbar = Child<TGradientProgressBar>(&form, "PBar");
  auto* pc = Child<TCircularProgress>(&form, "PC");
  auto* labelEx = Child<QLabel>(&form, "Label_Ex");

  const std::pair<app::ValueLabel, const char*> values[] = {{app::ValueLabel::Name, "Label_Name"},
                                                            {app::ValueLabel::Type, "Label_Type"},
                                                            {app::ValueLabel::Version, "Label_Ver"},
                                                            {app::ValueLabel::Build, "Label_Build"}};
  for (const auto& [which, name] : values) {
    // Cp gives the Windows-1252 encoded string the view takes, and the label shows the decoded
    // text.
    view.SetValueLabel(which, Cp("Réf (Build 1)"));
    EXPECT_EQ(Child<QLabel>(&form, name)->text(), QStringLiteral("Réf (Build 1)")) << name;
    view.SetValueLabel(which, "");
    EXPECT_EQ(Child<QLabel>(&form, name)->text(), "") << name;
  }

  for (int percent : {10, 27, 78, 100}) {
    view.SetProgressBar(percent);
    EXPECT_EQ(pbar->Percent(), percent);
    // The bar's text follows the percentage as the number with a percent sign.
    EXPECT_EQ(pbar->Text(), QString::number(percent) + "%");
  }

  // The form must be shown for isVisible on its children to become true.
  form.show();
  view.SetCircularVisible(true);
  view.SetYearCaptionVisible(true);
  EXPECT_TRUE(pc->isVisible());
  EXPECT_TRUE(labelEx->isVisible());
  view.SetCircularPosition(57);
  // The centre text follows the position, with a percent sign.
  EXPECT_EQ(pc->Position(), 57);
  EXPECT_EQ(pc->CentreText(), "57%");
  // The integer reads as 0xRRGGBB, so 0x008000 gives (0, 128, 0) and 0xFF0000 gives (255, 0, 0).
  view.SetCircularOuterColor(0x008000);
  EXPECT_EQ(pc->OuterColor(), QColor(0, 128, 0));
  view.SetCircularOuterColor(0xFF0000);
  EXPECT_EQ(pc->OuterColor(), QColor(255, 0, 0));
  view.SetYearCaption("2019 / 1327104");
  EXPECT_EQ(labelEx->text(), "2019 / 1327104");
  EXPECT_GE(labelEx->sizeHint().width(), 0);
  EXPECT_LE(labelEx->fontMetrics().horizontalAdvance(labelEx->text()), labelEx->width()) << "fits its box";
  view.SetCircularVisible(false);
  view.SetYearCaptionVisible(false);
  EXPECT_FALSE(pc->isVisible());
  EXPECT_FALSE(labelEx->isVisible());

  EXPECT_TRUE(view.ApplyEnabled());
  // Besides disabling both buttons, this turns ApplyEnabled false, which Exit reads to decide
  // whether to ask before quitting.
  view.DisableApplyAndVerify();
  EXPECT_FALSE(view.ApplyEnabled());
  EXPECT_FALSE(Child<QPushButton>(&form, "Btn_OK")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(&form, "Btn_Verif")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(&form, "Btn_Exit")->isEnabled());

  view.CloseMainWindow();
  EXPECT_FALSE(form.isVisible());
}

TEST(FormMain, InstallFolderIsThePickerTextInWindows1252) {
  TForm_Main form;
  auto* combo = Child<TFolderComboBox>(&form, "Combo_Path");
  // InstallFolder re-encodes the picker's text, so a non-ASCII path comes back as Windows-1252
  // bytes. An empty path comes back as an empty string.
  combo->SetPath(QStringLiteral("/srv/Données/Quorvel"));
  EXPECT_EQ(form.InstallFolder(), Cp("/srv/Données/Quorvel"));
  combo->SetPath(QString());
  EXPECT_EQ(form.InstallFolder(), "");
}

}  // namespace
}  // namespace duz::ui
