// ROUND with the engine's rounding modes and its tolerance for binary
// representation error (2.675 is stored slightly below 2.675 yet rounds up
// with HALFUP).
#pragma once

namespace duz {

enum TRoundMode : int {
  rmHalfEven = 1, rmHalfPos = 2, rmHalfNeg = 3, rmHalfDown = 4, rmHalfUp = 5,
  rmRndNeg = 6, rmRndPos = 7, rmRndDown = 8, rmRndUp = 9,
};

// x rounded to `digits` decimals (negative: tens, hundreds, ...). NaN and
// infinities are returned unchanged.
double RoundTo(double x, int digits, int mode);

}  // namespace duz
