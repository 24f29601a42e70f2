// Numbers as text inside the engine. Text to number always reads "." as the
// decimal separator; number to text writes the process's separator, which the
// engine fixes to "." so that every text it writes reads back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace duz {

constexpr char kDecimalSeparator = '.';

// General format with `precision` significant digits and no trailing zeros:
// fixed notation while the value is at least 1E-5 and has at most
// `precision` digits before the point, else mantissa "E" exponent ("1E20",
// "1.5E-7"). NaN and infinities give "NAN", "INF", "-INF".
std::string FloatToText(long double value, int precision);
// The amount rounded to four decimals, trailing zeros dropped ("12.5", "3").
std::string CurrencyToText(double amount);

// Leading and trailing blanks are allowed, then an optional sign and digits.
// On failure these raise EConvertError ("'x' is not a valid integer value",
// "'x' is not a valid floating point value").
int32_t TextToInt32(std::string_view text);
int64_t TextToInt64(std::string_view text);
long double TextToFloat(std::string_view text);

bool TryTextToInt64(std::string_view text, int64_t& value);
bool TryTextToFloat(std::string_view text, long double& value);

}  // namespace duz
