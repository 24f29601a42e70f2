/*
 * Builds the SQL engine's password dialog on a fixed client area: the database name in a centred
 * label, a Password prompt tied to the masked edit, and OK and Cancel from the shared dialog
 * parts. The window is then centred, and Password returns the edit's text.
 */
#include "app/ui/password_form.h"

#include <QLabel>
#include <QLineEdit>

#include "app/ui/dialog_parts.h"

namespace duz::ui {

TPasswordForm::TPasswordForm(const QString& databaseName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      password_(MakePasswordEdit(this)) {
  setObjectName(QStringLiteral("ORQPassDialog"));
  setWindowTitle(QString::fromLatin1(kCaption));
  setFixedSize(216, 118);

  auto* name = new QLabel(databaseName, this);
  name->setObjectName(QStringLiteral("lblDatabaseName"));
  name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  name->setGeometry(8, 8, 200, 16);

  auto* prompt = new QLabel(QStringLiteral("Password:"), this);
  prompt->setObjectName(QStringLiteral("lblPassword"));
  prompt->move(8, 36);
  prompt->adjustSize();

  password_->setObjectName(QStringLiteral("edtPassword"));
  password_->setGeometry(72, 32, 130, 21);
  prompt->setBuddy(password_);

  AddOkCancel(this, {"btnOK", QStringLiteral("OK"), {8, 72}}, {"btnCancel", QStringLiteral("Cancel"), {128, 72}});

  password_->setFocus();
  // Centred using the client size, whereas the login form passes its outer size.
  CentreOnScreen(this, size());
}

QString TPasswordForm::Password() const { return password_->text(); }

}  // namespace duz::ui
