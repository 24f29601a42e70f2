/*
 * Implements the program's dialog interface with Qt: each call converts its Windows-1252 strings
 * to QString and back, finds an owner window, and runs a modal box. Message boxes get captioned
 * buttons whose results are carried in a dynamic property, and the box itself stores the result
 * used when it is closed without one. A password request goes to one of the two engine forms when
 * the caption matches that form's kCaption, and to a plain input box otherwise. The progress
 * window is created on the first ProgressBegin and reused after that; each progress call pumps the
 * event queue so the window repaints and Abort clicks arrive while the caller keeps working.
 */
#include "app/ui/qt_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "app/ui/login_form.h"
#include "app/ui/password_form.h"
#include "app/ui/progress_window.h"
#include "platform/text.h"

namespace duz::ui {

// Conversion goes through UTF-8, the encoding that QString::fromStdString and toStdString use.
QString FromCp1252(const std::string& text) { return QString::fromStdString(Cp1252ToUtf8(text)); }

std::string ToCp1252(const QString& text) { return Utf8ToCp1252(text.toStdString()); }

namespace {

// The window message boxes belong to: the active window, else the main one.
QWidget* Owner() {
  // A running modal box takes precedence, so new boxes stack above it; with no window at all the
  // box gets no owner.
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isWindow() && w->windowType() != Qt::Popup) return w;
  return nullptr;
}

struct ButtonChoice {
  QMessageBox::StandardButton button;
  const char* text;
  MsgResult result;
};

// Buttons of each style, in display order, with their French captions.
std::vector<ButtonChoice> ButtonsOf(MsgButtons buttons) {
  const ButtonChoice ok{QMessageBox::Ok, "OK", MsgResult::OK};
  const ButtonChoice cancel{QMessageBox::Cancel, "Annuler", MsgResult::Cancel};
  const ButtonChoice yes{QMessageBox::Yes, "&Oui", MsgResult::Yes};
  const ButtonChoice no{QMessageBox::No, "&Non", MsgResult::No};
  const ButtonChoice abort{QMessageBox::Abort, "&Abandonner", MsgResult::Abort};
  const ButtonChoice retry{QMessageBox::Retry, "&Réessayer", MsgResult::Retry};
  const ButtonChoice ignore{QMessageBox::Ignore, "&Ignorer", MsgResult::Ignore};
  switch (buttons) {
    case MsgButtons::OK: return {ok};
    case MsgButtons::OKCancel: return {ok, cancel};
    case MsgButtons::YesNo: return {yes, no};
    case MsgButtons::YesNoCancel: return {yes, no, cancel};
    case MsgButtons::AbortRetryIgnore: return {abort, retry, ignore};
    case MsgButtons::RetryCancel: return {retry, cancel};
  }
  // Reached only for a value outside the listed styles, and such a box gets a single OK button.
  return {ok};
}

QMessageBox::Icon IconOf(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

// What closing the box without a button means: the negative choice.
MsgResult EscapeResult(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::OK: return MsgResult::OK;
    case MsgButtons::YesNo: return MsgResult::No;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    default: return MsgResult::Cancel;
  }
}

// Shows a password form of the engines; the typed text on OK.
template <class Form>
bool AskPassword(const std::string& databaseName, std::string& password) {
  Form form(FromCp1252(databaseName), Owner());
  // When the form ends any other way than accepted, password is left untouched.
  if (form.exec() != QDialog::Accepted) return false;
  password = ToCp1252(form.Password());
  return true;
}

}  // namespace

TQtDialogs::TQtDialogs() = default;

// progress_ is a QPointer, so if the window was already destroyed, data() is null and the delete
// does nothing.
TQtDialogs::~TQtDialogs() { delete progress_.data(); }

QMessageBox* TQtDialogs::BuildMessageBox(const QString& text, const QString& caption, MsgButtons buttons,
                                         MsgIcon icon, QWidget* owner) {
  auto* box = new QMessageBox(IconOf(icon), caption, text, QMessageBox::NoButton, owner);
  box->setTextFormat(Qt::PlainText);
  // Stored on the box so that ResultOf can fall back to it when no button carrying msgResult was
  // clicked.
  box->setProperty("escapeResult", static_cast<int>(EscapeResult(buttons)));
  const std::vector<ButtonChoice> choices = ButtonsOf(buttons);
  for (const ButtonChoice& choice : choices) {
    QAbstractButton* b = box->addButton(choice.button);
    b->setText(QString::fromUtf8(choice.text));
    // Each button carries its own result, so ResultOf never has to map standard buttons back.
    b->setProperty("msgResult", static_cast<int>(choice.result));
  }
  // The first button in display order becomes the default: OK, Yes, Abort or Retry depending on
  // the style.
  box->setDefaultButton(static_cast<QPushButton*>(box->button(choices.front().button)));
  return box;
}

MsgResult TQtDialogs::ResultOf(const QMessageBox& box) {
  if (QAbstractButton* clicked = box.clickedButton()) {
    const QVariant r = clicked->property("msgResult");
    // A clicked button that lacks the property falls through to the escape result.
    if (r.isValid()) return static_cast<MsgResult>(r.toInt());
  }
  return static_cast<MsgResult>(box.property("escapeResult").toInt());
}

MsgResult TQtDialogs::MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                                 MsgIcon icon) {
  QMessageBox* box = BuildMessageBox(FromCp1252(text), FromCp1252(caption), buttons, icon, Owner());
  box->exec();
  const MsgResult result = ResultOf(*box);
  // The result is read before the box is deleted, because it lives in the properties of the box's
  // buttons.
  delete box;
  return result;
}

bool TQtDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  bool ok = false;
  const QString answer = QInputDialog::getText(Owner(), FromCp1252(caption), FromCp1252(prompt),
                                               QLineEdit::Normal, FromCp1252(value), &ok);
  // On Cancel, value keeps what the caller passed in, which was also the initial text of the edit.
  if (ok) value = ToCp1252(answer);
  return ok;
}

bool TQtDialogs::PasswordDialog(const std::string& caption, const std::string& databaseName,
                                std::string& password) {
  // Captions are compared as raw bytes with the forms' Latin-1 constants, before any conversion
  // takes place.
  if (caption == TPasswordForm::kCaption) return AskPassword<TPasswordForm>(databaseName, password);
  if (caption == TLoginForm::kCaption) return AskPassword<TLoginForm>(databaseName, password);
  bool ok = false;
  const QString prompt = QStringLiteral("Mot de passe de %1 :").arg(FromCp1252(databaseName));
  const QString answer =
      QInputDialog::getText(Owner(), FromCp1252(caption), prompt, QLineEdit::Password, QString(), &ok);
  if (ok) password = ToCp1252(answer);
  return ok;
}

void TQtDialogs::ProgressBegin(const std::string& caption, const std::string& message) {
  // Created lazily with whatever window owns dialogs at the first call; later calls reuse it even
  // if that owner changes.
  if (!progress_) progress_ = new TProgressWindow(Owner());
  progress_->Begin(FromCp1252(caption), FromCp1252(message));
  // Lets the window paint before the caller's work keeps the event loop busy.
  QApplication::processEvents();
}

bool TQtDialogs::ProgressUpdate(int percent, const std::string& message) {
  // Without a prior ProgressBegin there is nothing to abort, so the work is told to continue.
  if (!progress_) return true;
  progress_->SetProgress(percent, FromCp1252(message));
  QApplication::processEvents();
  // processEvents runs first, so an Abort click waiting in the queue is seen by this same call.
  return !progress_->Aborted();
}

void TQtDialogs::ProgressEnd() {
  if (progress_) progress_->End();
}

void TQtDialogs::ProcessMessages() { QApplication::processEvents(); }

}  // namespace duz::ui
