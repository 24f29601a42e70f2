// The three ways the update compares the installed version with 5.6: as a
// fixed-point number with four decimals, as a floating-point number, and as
// text. Number conversion accepts "." or "," as the decimal separator, so
// both "5.6" and "5,6" read as 5.6 whatever the installed application wrote.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"

namespace duz::app {

class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Value × 10000, rounded to the nearest with ties to even; throws
// EConvertError for a text that is not a number or is out of range.
int64_t VersionToFixed4(const std::string& text);
// Throws EConvertError for a text that is not a number.
double VersionToFloat(const std::string& text);

bool FixedVersionAtMost56(const std::string& version);  // the product check
bool FloatVersionAtMost56(const std::string& version);  // the work databases
bool TextVersionAtMost56(const std::string& version);   // the settings database: bytewise, prefix first

}  // namespace duz::app
