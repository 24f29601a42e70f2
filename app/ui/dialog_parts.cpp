#include "app/ui/dialog_parts.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace duz::ui {

QLineEdit* MakePasswordEdit(QWidget* parent) {
  // Styles mask with a bullet by default; the dialogs show asterisks. The
  // edit reads its mask character only when its style changes, which a
  // style sheet set under a parent that has one does not do: set it on the
  // lone edit, then adopt it.
  auto* edit = new QLineEdit;
  edit->setEchoMode(QLineEdit::Password);
  edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  edit->setParent(parent);
  return edit;
}

void AddOkCancel(QDialog* dialog, const DialogButton& ok, const DialogButton& cancel) {
  auto make = [dialog](const DialogButton& b) {
    auto* button = new QPushButton(b.text, dialog);
    button->setObjectName(QString::fromLatin1(b.name));
    button->setGeometry({b.at, kDialogButtonSize});
    return button;
  };
  QPushButton* okButton = make(ok);
  okButton->setDefault(true);
  QObject::connect(okButton, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(make(cancel), &QPushButton::clicked, dialog, &QDialog::reject);
}

void CentreOnScreen(QWidget* window, QSize outer) {
  QScreen* screen = window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  window->move(area.x() + (area.width() - outer.width()) / 2,
               area.y() + (area.height() - outer.height()) / 2);
}

}  // namespace duz::ui
