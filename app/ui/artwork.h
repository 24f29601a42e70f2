// The program's pictures, painted in code at start so the build carries no
// binary images: the splash bitmap, the main window's background and the
// emblem (also the window icon).
#pragma once

#include <QPixmap>

namespace duz::ui {

// 520 x 315: a blue brand panel on the left, a light text area on the right,
// a footer strip with the rights notice.
QPixmap SplashBitmap();
// 636 x 563: header band, button column, content panel, footer band.
QPixmap BackgroundBitmap();
// size x size (64 in the main window): a rounded badge with update arrows.
QPixmap Emblem(int size = 64);

}  // namespace duz::ui
