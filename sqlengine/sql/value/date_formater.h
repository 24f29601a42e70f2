// TDateFormater: a date/time picture such as "DD/MM/YYYY" or "HH:NN AMPM",
// parsed into format items, used to print a date-time (TOSTRING) and to read
// one (TODATE). Item words are matched without regard to case, longest
// first; text between single or double quotes is literal, and any other
// character that starts no item is literal too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duz {

enum TDateFormatKind : uint8_t {
  dfYYYY = 0,   // four-digit year
  dfYY = 1,     // two-digit year; read: below 30 is 20xx, else 19xx
  dfYEAR = 2,   // four-digit year
  dfQ = 3,      // quarter 1-4
  dfMONTH = 4,  // full month name
  dfMON = 5,    // short month name
  dfMM = 6,     // two-digit month
  dfM = 7,      // month
  dfRM = 8,     // month in Roman numerals
  dfDDD = 9,    // short day name
  dfDD = 10,    // two-digit day
  dfDAY = 11,   // full day name
  dfDY = 12,    // day of the year
  dfDW = 13,    // day of the week 1-7 (1 = Monday)
  dfD = 14,     // day
  dfHH12 = 15,  // hour modulo 12, two digits
  dfHH24 = 16,  // hour 00-23
  dfHH = 17,    // hour modulo 12, two digits
  dfH12 = 18,   // hour modulo 12
  dfH24 = 19,   // hour 0-23
  dfH = 20,     // hour modulo 12
  dfNN = 21,    // two-digit minute
  dfN = 22,     // minute
  dfSS = 23,    // two-digit second
  dfS = 24,     // second
  dfAMPM = 25,  // AM or PM
  dfLiteral = 26,
};

struct TDateFormatToken {
  uint8_t Kind = dfLiteral;
  std::string Text;  // the item as written in the picture, or the literal text
};

class TDateFormater {
 public:
  explicit TDateFormater(std::string_view picture);
  explicit TDateFormater(std::vector<TDateFormatToken> tokens) : tokens_(std::move(tokens)) {}

  const std::vector<TDateFormatToken>& Tokens() const { return tokens_; }

  // Prints a date-time real number (days since 30 December 1899).
  std::string Format(double dateTime) const;
  // Reads text into a date-time real number. When year, month or day stays
  // zero the date is 30 December 1899 (day zero), so a time-only picture
  // gives the time of day alone. Raises EConvertError for text that does not
  // fit the picture, "AM/PM word expected, but '%s' found" (30129).
  double Parse(std::string_view text) const;
  // The longest text Format can produce (for sizing result columns).
  int32_t MaxTextLength() const;
  // aftTime when the picture holds only time items, aftDate when only date
  // items, else aftDateTime (literals count for neither).
  uint8_t ResultType() const;

 private:
  std::vector<TDateFormatToken> tokens_;
};

}  // namespace duz
