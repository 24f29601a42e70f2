// The engines' password forms shown through the Qt dialogs: the SQL
// engine's form and the configuration store's login form, each with its
// fixed layout, masking, and the answers of OK, Cancel and Escape.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/ui/login_form.h"
#include "app/ui/password_form.h"
#include "app/ui/qt_dialogs.h"
#include "ui_test_util.h"

namespace duz::ui {
namespace {

using test::Cp;
using test::WhenModal;

// One expected widget. Its position is always checked, its width and height only when non-zero,
// and its text always exactly.
struct Placed {
  const char* name;  // object name, or the label's text for unnamed labels
  QRect geometry;    // a zero width or height is not checked (auto-sized labels)
  QString text;
};

QString TextOf(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<const QPushButton*>(w)) return b->text();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  return {};
}

// Looks up the object name first, then falls back to a label whose text equals the name, for
// labels without an object name. Returns null if neither matches.
QWidget* Find(QWidget* form, const char* name) {
  if (auto* w = form->findChild<QWidget*>(QString::fromLatin1(name))) return w;
  for (QLabel* l : form->findChildren<QLabel*>())
    if (l->text() == QLatin1String(name)) return l;
  return nullptr;
}

// The ASSERT on a missing widget returns from the whole helper, so the rows after it are not
// checked.
void ExpectLayout(QWidget* form, const std::vector<Placed>& table) {
  for (const Placed& p : table) {
    SCOPED_TRACE(p.name);
    QWidget* w = Find(form, p.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->pos(), p.geometry.topLeft());
    if (p.geometry.width() > 0) {
      EXPECT_EQ(w->width(), p.geometry.width());
    }
    if (p.geometry.height() > 0) {
      EXPECT_EQ(w->height(), p.geometry.height());
    }
    EXPECT_EQ(TextOf(w), p.text);
  }
}

TEST(PasswordForms, EngineFormLayout) {
  // The database name given to the constructor appears in lblDatabaseName.
  TPasswordForm form(QStringLiteral("WORKDB"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Database authentication"));
  EXPECT_EQ(form.size(), QSize(216, 118));
  EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "a dialog border cannot be resized";
  ExpectLayout(&form, {{"lblPassword", {8, 36, 0, 0}, "Password:"},
                       {"edtPassword", {72, 32, 130, 0}, ""},
                       {"btnOK", {8, 72, 0, 0}, "OK"},
                       {"btnCancel", {128, 72, 0, 0}, "Cancel"}});
  auto* name = Find(&form, "lblDatabaseName");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(TextOf(name), QStringLiteral("WORKDB"));
  EXPECT_TRUE(static_cast<QLabel*>(name)->alignment() & Qt::AlignHCenter);
  // The label's midpoint, its x plus half its width, must equal half the form's width.
  EXPECT_EQ(name->x() + name->width() / 2, form.width() / 2) << "the name is centred on the form";
  EXPECT_TRUE(static_cast<QPushButton*>(Find(&form, "btnOK"))->isDefault());
  EXPECT_FALSE(static_cast<QPushButton*>(Find(&form, "btnCancel"))->isDefault());
}

TEST(PasswordForms, StoreLoginFormLayout) {
  TLoginForm form(QStringLiteral("/opt/app/scg.fnc"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Database Login"));
  // 281 x 154 outside, less a 3-pixel frame a side and a 21-pixel caption.
  EXPECT_EQ(form.size(), QSize(275, 127));
  QWidget* panel = Find(&form, "BackPanel");
  ASSERT_NE(panel, nullptr);
  // The panel keeps an 8-pixel margin on each side, so it is 275 - 16 = 259 wide.
  EXPECT_EQ(panel->geometry(), QRect(8, 8, 275 - 16, 75));
  // Edits: panel width 259 - 98 = 161 wide, 21 high, inside the panel.
  ExpectLayout(panel, {{"Database:", {12, 15, 0, 0}, "Database:"},
                       {"Password:", {12, 45, 0, 0}, "Password:"},
                       {"DatabaseEdit", {86, 12, 161, 21}, "/opt/app/scg.fnc"},
                       {"PasswordEdit", {86, 42, 161, 21}, ""}});
  ExpectLayout(&form, {{"OKButton", {109, 94, 0, 0}, "&OK"}, {"CancelButton", {191, 94, 0, 0}, "&Cancel"}});
  EXPECT_TRUE(static_cast<QPushButton*>(Find(&form, "OKButton"))->isDefault());

  auto* database = static_cast<QLineEdit*>(Find(&form, "DatabaseEdit"));
  // The database name cannot be edited here. Its base colour matches the button colour, unlike an
  // ordinary edit.
  EXPECT_TRUE(database->isReadOnly());
  EXPECT_EQ(database->palette().color(QPalette::Base), database->palette().color(QPalette::Button));
}

// One way of answering a form: how names it in the trace, act types into the edit and answers, and
// accepted is the expected result.
struct Answer {
  const char* how;
  std::function<void(QDialog*, QLineEdit*)> act;
  bool accepted;
};

// Both forms through TQtDialogs, chosen by the caption the engines pass.
TEST(PasswordForms, AnswersThroughTheDialogs) {
  // Every answer first types the same five characters, so the masked display must show five
  // asterisks whether the dialog is accepted or not.
  const Answer answers[] = {
      {"Enter presses OK",
       [](QDialog*, QLineEdit* e) {
         QTest::keyClicks(e, "qerix");
         QTest::keyClick(e, Qt::Key_Return);
       },
       true},
      {"OK button",
       [](QDialog* d, QLineEdit* e) {
         QTest::keyClicks(e, "qerix");
         for (QPushButton* b : d->findChildren<QPushButton*>())
           if (b->isDefault()) b->click();
       },
       true},
      {"Cancel button",
       [](QDialog* d, QLineEdit* e) {
         QTest::keyClicks(e, "qerix");
         for (QPushButton* b : d->findChildren<QPushButton*>())
           if (b->text().contains(QLatin1String("Cancel"))) b->click();
       },
       false},
      {"Escape",
       [](QDialog*, QLineEdit* e) {
         QTest::keyClicks(e, "qerix");
         QTest::keyClick(e, Qt::Key_Escape);
       },
       false},
  };
  struct Form {
    const char* caption;
    const char* edit;
  };
  // The program's main window carries a style sheet of its own, which the
  // forms inherit.
  QWidget owner;
  owner.setStyleSheet(QStringLiteral("QComboBox { color: #10253f; }"));
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  // TQtDialogs picks the form by the caption passed in, and each form names its password edit
  // differently.
  TQtDialogs dialogs;
  const Form forms[] = {{"Database authentication", "edtPassword"}, {"Database Login", "PasswordEdit"}};
  for (const Form& form : forms) {
    for (const Answer& a : answers) {
      SCOPED_TRACE(std::string(form.caption) + ": " + a.how);
      QString shown, title;
      // The callback is registered before PasswordDialog is called, because that call does not
      // return until the dialog closes.
      WhenModal<QDialog>([&](QDialog* d) {
        title = d->windowTitle();
        auto* edit = d->findChild<QLineEdit*>(QString::fromLatin1(form.edit));
        if (!edit) {
          ADD_FAILURE() << "no password edit";
          // Rejecting closes the dialog, so a missing edit cannot leave the test stuck in the
          // modal loop.
          d->reject();
          return;
        }
        EXPECT_EQ(d->focusWidget(), edit) << "the password edit has the focus";
        a.act(d, edit);
        shown = edit->displayText();
      });
      // Starting from a non-empty value shows that a rejected dialog leaves the password untouched
      // and an accepted one overwrites it.
      std::string password = "previous";
      EXPECT_EQ(dialogs.PasswordDialog(form.caption, "WORKDB", password), a.accepted);
      EXPECT_EQ(title, QString::fromLatin1(form.caption));
      EXPECT_EQ(shown, QStringLiteral("*****")) << "masked with asterisks";
      EXPECT_EQ(password, a.accepted ? "qerix" : "previous");
    }
  }
}

TEST(PasswordForms, TextsAreWindows1252) {
  TQtDialogs dialogs;
  for (const char* caption : {"Database authentication", "Database Login"}) {
    SCOPED_TRACE(caption);
    QString name;
    WhenModal<QDialog>([&](QDialog* d) {
      // The engine form shows the database name in a label and the login form in its read-only
      // edit. Both places are read here.
      for (QLabel* l : d->findChildren<QLabel*>())
        if (l->text().startsWith(QLatin1String("Comptabilit"))) name = l->text();
      for (QLineEdit* e : d->findChildren<QLineEdit*>()) {
        if (e->isReadOnly()) name = e->text();
        else e->setText(QStringLiteral("clé€"));
      }
      d->accept();
    });
    std::string password;
    // The name goes in as Windows-1252 and must show decoded. The typed password, euro sign
    // included, comes back as Windows-1252 bytes.
    EXPECT_TRUE(dialogs.PasswordDialog(caption, Cp("Comptabilité"), password));
    EXPECT_EQ(name, QStringLiteral("Comptabilité"));
    EXPECT_EQ(password, Cp("clé€"));
  }
}

TEST(PasswordForms, StoreFormSkipsTheNameWithTab) {
  TLoginForm form(QStringLiteral("scg.fnc"));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto* password = form.findChild<QLineEdit*>(QStringLiteral("PasswordEdit"));
  // The password edit has the first focus, even though the database edit comes before it in the
  // panel.
  EXPECT_EQ(form.focusWidget(), password);
  for (int i = 0; i < 4; ++i) {
    // Four Tab presses cycle the focus, and none of them may land on the read-only database edit.
    QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
    EXPECT_NE(form.focusWidget()->objectName(), QStringLiteral("DatabaseEdit"))
        << "after " << i + 1 << " tabs";
  }
}

}  // namespace
}  // namespace duz::ui
