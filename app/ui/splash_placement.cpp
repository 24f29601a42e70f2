/*
 * Centres a fixed-size offset on the screen, rounding halves to the even integer (1367 wide gives
 * 419.5, so 420).
 */
#include "app/ui/splash_placement.h"

#include <cmath>

namespace duz::ui {

// Floor first makes ties work for negatives: -0.5 has floor -1, odd, so 0.
int RoundHalfEven(double value) {
  const double down = std::floor(value);
  const double fraction = value - down;
  if (fraction > 0.5) return static_cast<int>(down) + 1;
  if (fraction < 0.5) return static_cast<int>(down);
  const int d = static_cast<int>(down);
  return d % 2 == 0 ? d : d + 1;
}

QPoint SplashPlacement(QSize screen) {
  return {RoundHalfEven(screen.width() / 2.0 - 264), RoundHalfEven(screen.height() / 2.0 - 174)};
}

}  // namespace duz::ui
