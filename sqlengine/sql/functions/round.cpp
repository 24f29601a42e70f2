/*
 * Parses round-mode names and rounds a double by scaling it so the kept digits become the integer
 * part, nudging it by a small tolerance in the mode's direction, rounding with nearbyint and
 * scaling back.
 */
#include "sqlengine/sql/functions/round.h"

#include <cmath>

#include "platform/text.h"

namespace duz {

std::optional<TORQRoundMode> RoundModeByName(std::string_view word) {
  static const char* const kNames[] = {"HALFEVEN", "HALFPOS", "HALFNEG", "HALFDOWN", "HALFUP",
                                       "RNDNEG",   "RNDPOS",  "RNDDOWN", "RNDUP"};
  std::string upper = AsciiUpperCase(word);
  for (int i = 0; i < 9; ++i)
    if (upper == kNames[i]) return static_cast<TORQRoundMode>(i + 1);
  return std::nullopt;
}

double RoundTo(double x, int digits, TORQRoundMode mode) {
  if (!std::isfinite(x)) return x;
  // Machine rounding: to nearest, ties to even.
  auto rnd = [](double v) { return std::nearbyint(v); };
  double s = std::pow(10.0, std::abs(digits));
  double t = std::fabs(x * 5.481726184209375e-16);
  // Negative digits divide instead: x 1234 with digits -2 gives f 12.34, n 12 and r 1200.
  double f = digits >= 0 ? x * s : x / s;
  double g = digits >= 0 ? t * s : t / s;
  double sign = x < 0 ? -1.0 : 1.0;
  double n = 0;
  switch (mode) {
    case rmHalfEven:
      n = rnd(f - g);
      // The tie is pushed down first, and an odd result is redone pushed up: f 2.5 gives 2, while
      // f 3.5 gives 3 and then 4.
      if (std::fmod(n, 2.0) != 0) n = rnd(f + g);
      break;
    case rmHalfPos: n = rnd(f + g); break;
    case rmHalfNeg: n = rnd(f - g); break;
    case rmHalfDown: n = sign * rnd(std::fabs(f) - g); break;
    case rmHalfUp: n = sign * rnd(std::fabs(f) + g); break;
    case rmRndNeg: n = rnd(f + g - 0.5); break;
    case rmRndPos: n = rnd(f - g + 0.5); break;
    // The tolerance keeps whole values whole: f 3.0 gives rnd(2.5 + g) = 3, where nearbyint of a
    // bare 2.5 would give 2.
    case rmRndDown: n = sign * rnd(std::fabs(f) + g - 0.5); break;
    case rmRndUp: n = sign * rnd(std::fabs(f) - g + 0.5); break;
  }
  double r = digits >= 0 ? n / s : n * s;
  return r == 0 ? 0.0 : r;  // no negative zero
}

}  // namespace duz
