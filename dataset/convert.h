// Number and boolean text conversions of the framework, with the process's
// format settings (decimal separator "." unless a test changes it, so every
// text the engines write reads back).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace duz {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  // A two-digit year is placed in the hundred years that start this many
  // years before the current year (0: the current century).
  int TwoDigitYearCenturyWindow = 50;
};

// The process-wide settings (short date DD/MM/YYYY, long time HH:NN:SS).
TFormatSettings& FormatSettings();

std::string IntToStr(int64_t value);
// Shortest general format with 15 significant digits: "0.1", "12", "0.0001",
// "1E-5", "1E20", "-1.5E-7"; the decimal separator of the settings.
std::string FloatToStr(double value);
// A currency amount with up to four decimals ("12.5", "-0.0001").
std::string CurrToStr(double value);

// Leading and trailing blanks are allowed; "$1F" and "0x1F" are hexadecimal.
// EConvertError "'%s' is not a valid integer value" on anything else or on
// overflow.
int32_t StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);
bool TryStrToInt64(std::string_view text, int64_t& value);
// Decimal text with the settings' separator and an optional exponent.
// EConvertError "'%s' is not a valid floating point value".
double StrToFloat(std::string_view text);
bool TryStrToFloat(std::string_view text, double& value);

// Rounds half to even, as the class library's Round does.
double RoundHalfEven(double value);

}  // namespace duz
