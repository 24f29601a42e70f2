// ROUND of the expression engine: rounding to a number of decimals (negative:
// tens, hundreds, ...) with one of nine modes, with a tolerance of
// |x| x 5.481726184209375e-16 that absorbs the representation error of the
// double (2.675 is stored slightly below 2.675, yet rounds half up to 2.68).
#pragma once

#include <optional>
#include <string_view>

namespace duz {

enum TORQRoundMode : int {
  rmHalfEven = 1,  // ties to the even neighbour
  rmHalfPos = 2,   // ties toward plus infinity
  rmHalfNeg = 3,   // ties toward minus infinity
  rmHalfDown = 4,  // ties toward zero
  rmHalfUp = 5,    // ties away from zero
  rmRndNeg = 6,    // toward minus infinity
  rmRndPos = 7,    // toward plus infinity
  rmRndDown = 8,   // toward zero
  rmRndUp = 9,     // away from zero
};

// HALFEVEN, HALFPOS, ... RNDUP, without regard to case.
std::optional<TORQRoundMode> RoundModeByName(std::string_view word);

// NaN and infinities are returned unchanged.
double RoundTo(double x, int digits, TORQRoundMode mode);

}  // namespace duz
