/*
 * Builds a borderless splash dialog from a full-size bitmap and five positioned labels, then
 * drives it through a block-dissolve reveal and hide. showEvent places the window using the size
 * from screenSize_, grabs what lies beneath it and plays the reveal. An activation during the
 * reveal is only recorded, and TransitionFinished replays it by starting the timer afterwards. A
 * timer tick calls close(), which for a QDialog ends in done(); done plays the hide transition and
 * stores the result, and TransitionFinished later passes that result to QDialog::done. The flags
 * revealing_ and hiding_ keep the two transitions and repeated closes from overlapping.
 */
#include "app/ui/form_splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include "app/ui/artwork.h"
#include "app/ui/block_dissolve.h"
#include "app/ui/splash_placement.h"
#include "app/ui/fonts.h"

namespace duz::ui {
namespace {

// Labels sit over the splash bitmap, so their background is left translucent to let the image show
// through.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(geometry);
  label->setAttribute(Qt::WA_TranslucentBackground);
  return label;
}

void SetColour(QLabel* label, QColor colour) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, colour);
  label->setPalette(pal);
}

void SetFont(QLabel* label, int pointSize, bool bold) {
  QFont f = label->font();
  f.setPointSize(pointSize);
  f.setBold(bold);
  label->setFont(f);
}

}  // namespace

TForm_Splash::TForm_Splash(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      timer_(new QTimer(this)),
      transition_(new TBlockDissolveTransition(this)),
      screenSize_([] {
        // The source is called on each show rather than here, so SetScreenSizeSource can replace
        // it any time before the splash appears; with no primary screen, 1024 x 768 is assumed.
        QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->size() : QSize(1024, 768);
      }) {
  setObjectName(QStringLiteral("Form_Splash"));
  setWindowTitle(QStringLiteral("Software VORTALIS DuZired"));
  setFixedSize(520, 315);
  setFont(Tahoma(8));

  // Created before the labels so it stays beneath them in stacking order; it covers the whole 520
  // x 315 client area.
  auto* image = new QLabel(this);
  image->setObjectName(QStringLiteral("Image1"));
  image->setGeometry(0, 0, 520, 315);
  image->setPixmap(SplashBitmap());

  QLabel* l1 = MakeLabel(this, "Label1",
                         QStringLiteral("Bienvenue chez Software VORTALIS\nVotre partenaire de développement \n"
                                        "de logiciels."),
                         {338, 66, 174, 39});
  l1->setWordWrap(true);
  SetColour(l1, QColor(40, 48, 60));

  QLabel* l2 = MakeLabel(this, "Label2",
                         QStringLiteral("Cet utilitaire sert à mettre à jour votre logiciel de façon que quelques "
                                        "options seront ajoutés, modifiés et améliorées."),
                         {332, 114, 181, 52});
  l2->setWordWrap(true);
  SetFont(l2, 8, true);
  SetColour(l2, QColor(0, 105, 210));

  QLabel* l4 = MakeLabel(this, "Label4", QStringLiteral(":: Version appliquée ::"), {355, 173, 132, 14});
  l4->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  SetFont(l4, 9, true);
  SetColour(l4, QColor(214, 3, 9));

  QLabel* l3 = MakeLabel(this, "Label3", QStringLiteral("De Quorvel Pro : \n5.6 Vers 5.7 Build 1"),
                         {368, 192, 108, 28});
  l3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  SetFont(l3, 9, false);
  SetColour(l3, QColor(79, 79, 79));

  // Given an empty rectangle here, then sized to its one-line text by adjustSize and placed at 6,
  // 295.
  QLabel* l5 = MakeLabel(this, "Label5", QStringLiteral("Software VORTALIS DuZired v3.5"), {6, 295, 0, 0});
  SetColour(l5, QColor(72, 72, 72));
  l5->adjustSize();
  l5->move(6, 295);

  timer_->setObjectName(QStringLiteral("Timer_Splash"));
  // The first tick, and so the close, comes 6000 ms after FormActivate starts the timer, not 6000
  // ms after the window appears.
  timer_->setInterval(6000);
  timer_->setTimerType(Qt::PreciseTimer);
  timer_->setSingleShot(false);  // left running: later ticks close the hidden splash again, harmlessly
  connect(timer_, &QTimer::timeout, this, &TForm_Splash::Timer_SplashTimer);

  transition_->setObjectName(QStringLiteral("Transition_FS"));
  transition_->SetDuration(1100);
  transition_->SetBlockSize(10);
  connect(transition_, &TBlockDissolveTransition::Finished, this, &TForm_Splash::TransitionFinished);
}

// Placement is recomputed on every program-requested show, using whichever size source is current
// at that moment.
void TForm_Splash::FormShow() { move(SplashPlacement(screenSize_())); }

void TForm_Splash::FormActivate() {
  // Repeated activations, such as focus returning to the splash, must not restart the countdown.
  if (!timer_->isActive()) timer_->start();
}

void TForm_Splash::Timer_SplashTimer() { close(); }

void TForm_Splash::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows come from the window system, for example when the window is restored; only
  // shows requested by the program place the window and play the reveal.
  if (event->spontaneous()) return;
  FormShow();
  // The window is not on the screen yet: what is there now is what the
  // blocks dissolve from.
  hiding_ = false;
  revealing_ = true;
  activatedWhileRevealing_ = false;
  // The screen area the window is about to cover is grabbed and kept, because once the splash is
  // up it hides that area, and the hide transition needs it.
  underneath_ = TBlockDissolveTransition::Backdrop(QRect(pos(), size()), this);
  transition_->Play(this, underneath_, TBlockDissolveTransition::Direction::Reveal);
}

bool TForm_Splash::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    // The window counts as activated once its show transition has played.
    if (revealing_)
      activatedWhileRevealing_ = true;
    else
      FormActivate();
  }
  return QDialog::event(event);
}

void TForm_Splash::done(int result) {
  // A second close while the hide plays is ignored, and the result of the first close is kept.
  if (hiding_) return;  // already dissolving away
  // A hidden dialog has nothing to dissolve, so the base class closes it at once.
  if (!isVisible()) {
    QDialog::done(result);
    return;
  }
  // A close during the show transition still dissolves from what is shown.
  revealing_ = false;
  hiding_ = true;
  pendingResult_ = result;
  // The screen now shows the splash itself: start from what was under it
  // when it appeared, with our other windows as they are now.
  const QPixmap under = TBlockDissolveTransition::Backdrop(QRect(pos(), size()), this, &underneath_);
  transition_->Play(this, under, TBlockDissolveTransition::Direction::Hide);
}

// Finished fires for both directions, and hiding_ tells which one ended.
void TForm_Splash::TransitionFinished() {
  if (hiding_) {
    hiding_ = false;
    // Only now does the base class hide the window and let a pending exec() return with
    // pendingResult_.
    QDialog::done(pendingResult_);
    return;
  }
  revealing_ = false;
  // An activation that arrived during the reveal, or the window being active now, starts the
  // timer; otherwise the timer waits for a later WindowActivate through event().
  if (activatedWhileRevealing_ || isActiveWindow()) FormActivate();
}

}  // namespace duz::ui
