// The Qt dialogs: each button style shows its buttons and returns the
// answer of the one pressed; texts arrive in Windows-1252; the input box
// and the plain password box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "app/ui/qt_dialogs.h"
#include "ui_test_util.h"

namespace duz::ui {
namespace {

using test::Cp;
using test::WhenModal;

// One row per button style: the caption expected on each button, the answer it returns, and the
// answer Escape gives.
struct ButtonsCase {
  MsgButtons style;
  std::vector<std::pair<const char*, MsgResult>> buttons;  // caption, answer
  MsgResult onEscape;
};

TEST(QtDialogs, MessageBoxButtonsAndAnswers) {
  // Captions are the localised French texts. Escape answers Cancel where a Cancel button exists,
  // No for YesNo, Abort for AbortRetryIgnore and OK for a lone OK.
  const ButtonsCase cases[] = {
      {MsgButtons::OK, {{"OK", MsgResult::OK}}, MsgResult::OK},
      {MsgButtons::OKCancel, {{"OK", MsgResult::OK}, {"Annuler", MsgResult::Cancel}}, MsgResult::Cancel},
      {MsgButtons::YesNo, {{"&Oui", MsgResult::Yes}, {"&Non", MsgResult::No}}, MsgResult::No},
      {MsgButtons::YesNoCancel,
       {{"&Oui", MsgResult::Yes}, {"&Non", MsgResult::No}, {"Annuler", MsgResult::Cancel}},
       MsgResult::Cancel},
      {MsgButtons::AbortRetryIgnore,
       {{"&Abandonner", MsgResult::Abort}, {"&Réessayer", MsgResult::Retry}, {"&Ignorer", MsgResult::Ignore}},
       MsgResult::Abort},
      {MsgButtons::RetryCancel, {{"&Réessayer", MsgResult::Retry}, {"Annuler", MsgResult::Cancel}},
       MsgResult::Cancel},
  };
  TQtDialogs dialogs;
  for (const ButtonsCase& c : cases) {
    for (const auto& [caption, answer] : c.buttons) {
      SCOPED_TRACE(caption);
      QStringList seen;
      // The lambda runs later from the event loop, inside the modal loop of MessageBox, so seen is
      // still alive. The caption is converted to QString once and captured by value.
      WhenModal<QMessageBox>([&, captionText = QString::fromUtf8(caption)](QMessageBox* box) {
        // All captions are recorded before clicking, so the count check below covers every button
        // the box showed.
        for (QAbstractButton* b : box->buttons()) seen << b->text();
        for (QAbstractButton* b : box->buttons())
          if (b->text() == captionText) {
            b->click();
            return;
          }
        // If no caption matched, the box is rejected so the modal loop ends instead of hanging;
        // the answer check then reports the failure.
        box->reject();
      });
      EXPECT_EQ(dialogs.MessageBox("Question ?", "Titre", c.style, MsgIcon::Question), answer);
      // Equal counts mean the style added no buttons beyond those listed.
      EXPECT_EQ(seen.size(), static_cast<int>(c.buttons.size()));
    }
    // Each style is also closed with Escape to check which answer that maps to.
    WhenModal<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(dialogs.MessageBox("Question ?", "Titre", c.style, MsgIcon::None), c.onEscape)
        << static_cast<int>(c.style);
  }
}

TEST(QtDialogs, MessageBoxTextCaptionAndIcon) {
  // MsgIcon values mapped to Qt icons: Error shows as Critical and None as NoIcon.
  const std::pair<MsgIcon, QMessageBox::Icon> icons[] = {{MsgIcon::Information, QMessageBox::Information},
                                                         {MsgIcon::Warning, QMessageBox::Warning},
                                                         {MsgIcon::Error, QMessageBox::Critical},
                                                         {MsgIcon::Question, QMessageBox::Question},
                                                         {MsgIcon::None, QMessageBox::NoIcon}};
  TQtDialogs dialogs;
  for (const auto& [icon, expected] : icons) {
    QString text, title;
    QMessageBox::Icon shown = QMessageBox::NoIcon;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      text = box->text();
      title = box->windowTitle();
      shown = box->icon();
      box->accept();
    });
    // Text and caption are passed as Windows-1252 bytes; the box must show them decoded.
    dialogs.MessageBox(Cp("Votre copie de logiciel a été mis à jour avec succès"), Cp("Mise à jour terminée"),
                       MsgButtons::OK, icon);
    EXPECT_EQ(text, QStringLiteral("Votre copie de logiciel a été mis à jour avec succès"));
    EXPECT_EQ(title, QStringLiteral("Mise à jour terminée"));
    EXPECT_EQ(shown, expected);
  }
}

TEST(QtDialogs, InputQueryReturnsTheTypedText) {
  TQtDialogs dialogs;
  // The value travels both ways in Windows-1252: it is decoded for the initial field text, and the
  // typed text is encoded back into value.
  std::string value = Cp("défaut");
  QString initial;
  WhenModal<QInputDialog>([&](QInputDialog* d) {
    initial = d->textValue();
    d->setTextValue(QStringLiteral("Société"));
    d->accept();
  });
  EXPECT_TRUE(dialogs.InputQuery("Saisie", "Nom :", value));
  EXPECT_EQ(initial, QStringLiteral("défaut"));
  EXPECT_EQ(value, Cp("Société"));

  // Text changed and then rejected: the returned false and the unchanged value show that nothing
  // is written back on Cancel.
  WhenModal<QInputDialog>([](QInputDialog* d) {
    d->setTextValue(QStringLiteral("ignored"));
    d->reject();
  });
  EXPECT_FALSE(dialogs.InputQuery("Saisie", "Nom :", value));
  EXPECT_EQ(value, Cp("Société")) << "Cancel leaves the value";
}

TEST(QtDialogs, PasswordDialogHidesTheAnswer) {
  TQtDialogs dialogs;
  std::string password;
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  QString label;
  WhenModal<QInputDialog>([&](QInputDialog* d) {
    echo = d->textEchoMode();
    label = d->labelText();
    d->setTextValue(QStringLiteral("wexplorin"));
    d->accept();
  });
  EXPECT_TRUE(dialogs.PasswordDialog("Mot de passe", "EXDB", password));
  EXPECT_EQ(echo, QLineEdit::Password);
  // The second argument appears inside the prompt label, not as the whole label.
  EXPECT_TRUE(label.contains("EXDB"));
  // An ASCII answer, so the bytes are the same in either encoding.
  EXPECT_EQ(password, "wexplorin");
}

}  // namespace
}  // namespace duz::ui
