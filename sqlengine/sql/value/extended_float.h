// The 10-byte x87 extended-precision float (sign, 15-bit exponent biased by
// 16383, 64-bit mantissa with an explicit integer bit), little-endian, read
// and written through long double whatever the host's long double is.
#pragma once

#include <cstdint>

namespace duz {

void EncodeExtended(long double value, uint8_t out[10]);
long double DecodeExtended(const uint8_t in[10]);

}  // namespace duz
