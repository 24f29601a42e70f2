// The common base type two operands are converted to before arithmetic and
// before comparison. The table is deliberately asymmetric (the left operand's
// type is the row): int8 + uint16 gives uint16 while uint16 + int8 gives
// int32, float + currency gives currency while currency + float the float.
#pragma once

#include <cstdint>

namespace duz {

// Common type for add, multiply, divide; bftUnknown (0) when incompatible.
uint8_t CommonArithmeticType(uint8_t left, uint8_t right);

// Common type for comparison: equal types stay as they are (except the CLOB
// types, which compare as strings), a string against a date, time or
// date-time gives the date type (the text is read as a date); otherwise as
// for arithmetic. bftUnknown when incompatible.
uint8_t CommonComparisonType(uint8_t left, uint8_t right);

}  // namespace duz
