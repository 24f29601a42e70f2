/*
 * Implements a stay-on-top, application-modal progress dialog with a message, a 0 to 100 bar,
 * Abort and Background Mode. Begin resets the abort flag and shows the window, SetProgress updates
 * it, and End hides it; Abort and Escape only set aborted_, which callers poll. Background Mode
 * collects the other visible top-level windows into minimised_, minimises them and watches each
 * one through an event filter. The first of them seen restored or activated brings them all back
 * and reshows the dialog. StopWatching removes the filters and empties the list.
 */
#include "app/ui/progress_window.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "app/ui/dialog_parts.h"

namespace duz::ui {
namespace {

bool IsMinimised(const QWidget* w) { return (w->windowState() & Qt::WindowMinimized) != 0; }

// Leaves minimised state without losing a maximised one.
void Restore(QWidget* w) {
  if (IsMinimised(w)) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
}

}  // namespace

TProgressWindow::TProgressWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      message_(new QLabel(QString::fromLatin1(kInitialMessage), this)),
      bar_(new QProgressBar(this)),
      abort_(new QPushButton(QStringLiteral("Abort"), this)),
      backgroundButton_(new QPushButton(QStringLiteral("Background Mode"), this)) {
  setObjectName(QStringLiteral("frmWait"));
  setWindowTitle(QString::fromLatin1(kCaption));
  setWindowModality(Qt::ApplicationModal);
  setCursor(Qt::WaitCursor);
  setFixedSize(320, 100);

  message_->setObjectName(QStringLiteral("lblMessage"));
  message_->setAlignment(Qt::AlignCenter);
  message_->setGeometry(8, 10, 304, 16);

  // A continuous bar without the percentage text, like the system's smooth one.
  bar_->setObjectName(QStringLiteral("ProgressBar"));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setGeometry(8, 34, 304, 16);

  abort_->setObjectName(QStringLiteral("btnAbort"));
  abort_->setGeometry(56, 66, 96, kDialogButtonSize.height());
  backgroundButton_->setObjectName(QStringLiteral("btnBackground"));
  backgroundButton_->setGeometry(168, 66, 96, kDialogButtonSize.height());
  // Abort does not close the window; it only records the request for Aborted().
  connect(abort_, &QPushButton::clicked, this, [this] { aborted_ = true; });
  connect(backgroundButton_, &QPushButton::clicked, this, &TProgressWindow::EnterBackground);
}

void TProgressWindow::Begin(const QString& caption, const QString& message) {
  // A window reused while in background mode drops its old watches first, so a stale filter cannot
  // pull it back later.
  StopWatching();
  aborted_ = false;
  setWindowTitle(caption.isEmpty() ? QString::fromLatin1(kCaption) : caption);
  message_->setText(message.isEmpty() ? QString::fromLatin1(kInitialMessage) : message);
  bar_->setValue(0);
  // Begin may follow a minimisation, so the window is un-minimised before it is shown and raised.
  Restore(this);
  show();
  raise();
  activateWindow();
}

void TProgressWindow::SetProgress(int percent, const QString& message) {
  // Values outside 0..100 are clamped before they reach the bar.
  bar_->setValue(std::clamp(percent, 0, 100));
  // An empty message keeps the current text.
  if (!message.isEmpty()) message_->setText(message);
}

void TProgressWindow::End() {
  // The program stays minimised if the operation ends in the background.
  StopWatching();
  hide();
}

// The base reject is not called, so the dialog stays open and only the flag changes.
void TProgressWindow::reject() { aborted_ = true; }

void TProgressWindow::EnterBackground() {
  background_ = true;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Invisible windows, popups and tooltips are skipped, so only windows the user could bring
    // back are watched.
    if (w == this || !w->isVisible() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
      continue;
    minimised_ << w;
  }
  if (minimised_.isEmpty()) {
    // Nothing else to restore from: minimise this window instead of hiding
    // it, or it could never be brought back.
    minimised_ << this;
  } else {
    hide();
  }
  for (QWidget* w : minimised_) {
    w->installEventFilter(this);
    // The state change caused by this minimisation also reaches eventFilter, but the window is
    // minimised by then, so it is ignored.
    w->showMinimized();
  }
}

bool TProgressWindow::eventFilter(QObject* watched, QEvent* event) {
  const bool back = event->type() == QEvent::WindowStateChange || event->type() == QEvent::WindowActivate;
  // Either a state change away from minimised or an activation counts; events from a window that
  // is still minimised are ignored.
  if (background_ && back) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && !IsMinimised(w)) LeaveBackground();
  }
  return QDialog::eventFilter(watched, event);
}

void TProgressWindow::LeaveBackground() {
  // The list is copied first, because StopWatching clears minimised_ before the loop restores the
  // windows.
  const QList<QPointer<QWidget>> windows = minimised_;
  StopWatching();
  // The program comes back as a whole, as it was minimised as a whole.
  for (const QPointer<QWidget>& w : windows)
    if (w) Restore(w);
  show();
  raise();
  activateWindow();
}

void TProgressWindow::StopWatching() {
  background_ = false;
  for (const QPointer<QWidget>& w : minimised_)
    if (w) w->removeEventFilter(this);
  minimised_.clear();
}

}  // namespace duz::ui
