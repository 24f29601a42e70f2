/*
 * Packs a long double into the 10-byte extended layout and unpacks it again. The 64-bit mantissa
 * and the 15-bit biased exponent are built by arithmetic rather than by copying the host's bytes.
 * The eight mantissa bytes come first, least significant first, followed by the sign-and-exponent
 * word.
 */
#include "sqlengine/sql/value/extended_float.h"

#include <cmath>

namespace duz {

void EncodeExtended(long double value, uint8_t out[10]) {
  uint64_t mantissa = 0;
  int exponent = 0;  // biased
  bool negative = std::signbit(value);
  if (std::isnan(value)) {
    exponent = 0x7FFF;
    mantissa = 0xC000000000000000ull;
  } else if (std::isinf(value)) {
    exponent = 0x7FFF;
    mantissa = 0x8000000000000000ull;
  } else if (value != 0) {
    int e = 0;
    long double m = std::frexp(std::fabs(value), &e);  // |value| = m * 2^e, m in [0.5, 1)
    // An m in [0.5, 1) equals 2m in [1, 2) times 2^(e-1), hence the e - 1. For example, 1.0 gives
    // m 0.5, e 1, exponent 16383 and mantissa 2^63.
    exponent = e - 1 + 16383;
    if (exponent >= 0x7FFF) {  // beyond the format: infinity
      exponent = 0x7FFF;
      mantissa = 0x8000000000000000ull;
    } else {
      // m * 2^64 is in [2^63, 2^64): split so that no step overflows.
      long double high = std::ldexp(m, 32);
      long double hi = std::floor(high);
      long double lo = std::ldexp(high - hi, 32);
      mantissa = (static_cast<uint64_t>(hi) << 32) | static_cast<uint64_t>(lo);
      if (exponent <= 0) {  // denormal: the integer bit moves right
        int shift = 1 - exponent;
        mantissa = shift >= 64 ? 0 : mantissa >> shift;
        exponent = 0;
      }
    }
  }
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(mantissa >> (8 * i));
  uint16_t se = static_cast<uint16_t>(exponent | (negative ? 0x8000 : 0));
  out[8] = static_cast<uint8_t>(se);
  out[9] = static_cast<uint8_t>(se >> 8);
}

long double DecodeExtended(const uint8_t in[10]) {
  uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i) mantissa |= static_cast<uint64_t>(in[i]) << (8 * i);
  uint16_t se = static_cast<uint16_t>(in[8] | (in[9] << 8));
  bool negative = (se & 0x8000) != 0;
  int exponent = se & 0x7FFF;
  long double v;
  if (exponent == 0x7FFF) {
    // A mantissa with nothing below the integer bit is infinity; any other mantissa is NaN.
    v = (mantissa << 1) == 0 ? HUGE_VALL : NAN;
  } else {
    long double m = std::ldexp(static_cast<long double>(mantissa >> 32), 32) +
                    static_cast<long double>(mantissa & 0xFFFFFFFFull);
    // Denormals (exponent 0) scale as exponent 1. Exponent 16383 with mantissa 2^63 decodes to 1.
    v = std::ldexp(m, (exponent == 0 ? 1 : exponent) - 16383 - 63);
  }
  return negative ? -v : v;
}

}  // namespace duz
