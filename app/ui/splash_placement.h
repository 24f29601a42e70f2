// Where the splash goes on a screen of the given size.
#pragma once

#include <QPoint>
#include <QSize>

namespace duz::ui {

// Left = round(width / 2 - 264), Top = round(height / 2 - 174), with exact
// division and ties rounded to the even integer (1365 wide gives 418).
QPoint SplashPlacement(QSize screen);

// Nearest integer, ties to even.
int RoundHalfEven(double value);

}  // namespace duz::ui
