// Pieces the engines' fixed-layout dialogs share: a password edit that masks
// with "*" whatever the style's own mask character, a push button of the
// class library's default size, and placement at the centre of the screen.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

class QLineEdit;
class QPushButton;
class QWidget;

namespace duz::ui {

inline constexpr QSize kDialogButtonSize{75, 25};

QLineEdit* MakePasswordEdit(QWidget* parent);
QPushButton* MakeDialogButton(QWidget* parent, const char* name, const QString& text, QPoint at);

// Moves the window so that a frame of `outer` size is centred on its screen.
void CentreOnScreen(QWidget* window, QSize outer);

}  // namespace duz::ui
