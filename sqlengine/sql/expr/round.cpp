#include "sqlengine/sql/expr/round.h"

#include <cmath>
#include <cstdlib>

namespace duz {

double RoundTo(double x, int digits, int mode) {
  if (!std::isfinite(x)) return x;
  // The tolerance absorbs the representation error of x (about 2.5 units in
  // the last place), so that values written as exact ties round as ties.
  const double s = std::pow(10.0, std::abs(digits));
  const double t = std::fabs(x * 5.481726184209375e-16);
  const double f = digits >= 0 ? x * s : x / s;
  const double g = digits >= 0 ? t * s : t / s;
  // So many digits that x cannot change, or so few that nothing is left.
  if (!std::isfinite(f)) return x;
  if (!std::isfinite(s)) return 0.0;
  const double sign = x < 0 ? -1.0 : 1.0;
  // nearbyint under the default rounding mode breaks ties to even.
  double n;
  switch (mode) {
    case rmHalfPos: n = std::nearbyint(f + g); break;
    case rmHalfNeg: n = std::nearbyint(f - g); break;
    case rmHalfDown: n = sign * std::nearbyint(std::fabs(f) - g); break;
    case rmHalfUp: n = sign * std::nearbyint(std::fabs(f) + g); break;
    case rmRndNeg: n = std::nearbyint(f + g - 0.5); break;
    case rmRndPos: n = std::nearbyint(f - g + 0.5); break;
    case rmRndDown: n = sign * std::nearbyint(std::fabs(f) + g - 0.5); break;
    case rmRndUp: n = sign * std::nearbyint(std::fabs(f) - g + 0.5); break;
    case rmHalfEven:
    default: {
      n = std::nearbyint(f - g);
      if (std::fmod(n, 2.0) != 0) n = std::nearbyint(f + g);
      break;
    }
  }
  return digits >= 0 ? n / s : n * s;
}

}  // namespace duz
