// Pieces the engines' fixed-layout dialogs share: a password edit that masks
// with "*" whatever the style's own mask character, OK (default) and Cancel
// buttons of the class library's default size, and placement at the centre
// of the screen.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

class QDialog;
class QLineEdit;
class QWidget;

namespace duz::ui {

inline constexpr QSize kDialogButtonSize{75, 25};

QLineEdit* MakePasswordEdit(QWidget* parent);

struct DialogButton {
  const char* name;
  QString text;
  QPoint at;
};
// OK is the default button and accepts the dialog, Cancel rejects it.
void AddOkCancel(QDialog* dialog, const DialogButton& ok, const DialogButton& cancel);

// Moves the window so that a frame of `outer` size is centred on its screen.
void CentreOnScreen(QWidget* window, QSize outer);

}  // namespace duz::ui
