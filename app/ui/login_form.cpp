/*
 * Builds the login dialog in fixed pixel coordinates: a bevelled panel holding a read-only
 * database edit and a password edit, with OK and Cancel from the shared dialog parts below it. The
 * window is then centred using its outer size. TBevelPanel draws a sunken ring and then a raised
 * ring inside its frame, and Password returns the current text of the edit.
 */
#include "app/ui/login_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <qdrawutil.h>

#include "app/ui/dialog_parts.h"

namespace duz::ui {
namespace {

constexpr int kEditLeft = 86;
constexpr int kEditHeight = 21;

QLabel* MakeLabel(QWidget* parent, const QString& text, QPoint at) {
  auto* label = new QLabel(text, parent);
  label->move(at);
  label->adjustSize();
  return label;
}

}  // namespace

TBevelPanel::TBevelPanel(QWidget* parent) : QFrame(parent) {}

void TBevelPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  // The outer ring is sunken and the inner ring is raised, one pixel each, which gives a grooved
  // edge.
  qDrawShadePanel(&p, rect(), palette(), /*sunken=*/true, 1);
  qDrawShadePanel(&p, rect().adjusted(1, 1, -1, -1), palette(), /*sunken=*/false, 1);
}

TLoginForm::TLoginForm(const QString& databaseName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("CoveDBLoginForm"));
  setWindowTitle(QString::fromLatin1(kCaption));
  setFixedSize(kClientSize);

  auto* panel = new TBevelPanel(this);
  panel->setObjectName(QStringLiteral("BackPanel"));
  // The panel is inset 8 pixels on each side; with the 275-pixel client width it is 259 wide, so
  // the edits are 161 wide.
  panel->setGeometry(8, 8, width() - 16, 75);
  // The edits end 12 pixels before the panel's right edge, as the labels start 12 after its left.
  const int editWidth = panel->width() - 98;

  // Created first so that it comes first in the tab order and has the focus.
  password_ = MakePasswordEdit(panel);
  password_->setObjectName(QStringLiteral("PasswordEdit"));
  password_->setGeometry(kEditLeft, 42, editWidth, kEditHeight);

  MakeLabel(panel, QStringLiteral("Database:"), {12, 15});
  MakeLabel(panel, QStringLiteral("Password:"), {12, 45});

  auto* database = new QLineEdit(databaseName, panel);
  database->setObjectName(QStringLiteral("DatabaseEdit"));
  database->setGeometry(kEditLeft, 12, editWidth, kEditHeight);
  database->setReadOnly(true);
  database->setFocusPolicy(Qt::ClickFocus);  // not reached with Tab
  QPalette pal = database->palette();
  // The read-only edit takes the button colour as its base, so it looks inactive while its text
  // can still be selected.
  pal.setColor(QPalette::Base, pal.color(QPalette::Button));
  database->setPalette(pal);

  AddOkCancel(this, {"OKButton", QStringLiteral("&OK"), {109, 94}},
              {"CancelButton", QStringLiteral("&Cancel"), {191, 94}});

  password_->setFocus();
  // The outer size is passed rather than the client size, so the frame and caption are counted
  // when centring.
  CentreOnScreen(this, kOuterSize);
}

QString TLoginForm::Password() const { return password_->text(); }

}  // namespace duz::ui
