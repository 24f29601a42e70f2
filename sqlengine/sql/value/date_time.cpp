/*
 * Converts between the engine's day numbers, milliseconds since midnight, date-time reals and the
 * fixed DD/MM/YYYY and HH:NN:SS text forms. The calendar arithmetic runs through DaysFromCivil and
 * CivilFromDays, which count days from 1 January 1970, and kUnixEpochDay shifts those counts to
 * the engine's day numbers. Text is read with a Reader cursor that ReadDate and ReadTime advance
 * in turn, so TextToDateTime can read a date and then a time from the same position. Each public
 * reader then requires that only blanks remain.
 */
#include "sqlengine/sql/value/date_time.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "dataset/db_error.h"

namespace duz::orq {
namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (valid for any year).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Counts years from March so the leap day falls last. For 1 January 1970: y becomes 1969, era 4,
  // yoe 369, doy 306 and doe 135080, and 4*146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  // Floors toward minus infinity so that negative years still land in the right 400-year era of
  // 146097 days.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil. It splits the day count into a 400-year era, the year within it and a
// March-based day of year. It then maps month indexes 0..9 to March..December, and 10..11 to the
// following year's January and February.
void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

// TryEncodeDate adds this and DecodeDate subtracts it, so both directions agree.
constexpr int64_t kUnixEpochDay = 719163;  // day number of 1 January 1970

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12 because it indexes the table directly. TryEncodeDate checks the
  // month before calling.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// A small cursor over the text being read.
struct Reader {
  std::string_view s;
  size_t pos = 0;
  // Only the space character counts as a blank here.
  void SkipBlanks() {
    while (pos < s.size() && s[pos] == ' ') ++pos;
  }
  bool AtEnd() const { return pos >= s.size(); }
  bool Eat(char c) {
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  // Up to maxDigits digits; false when there is none.
  bool Number(int maxDigits, int& value, int* count = nullptr) {
    // Stops after maxDigits, so "123" read with a limit of 2 gives 12 and leaves the cursor on the
    // 3. count reports the digits consumed, which callers use to spot a short year or a short
    // millisecond part.
    int n = 0;
    value = 0;
    while (n < maxDigits && pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
      value = value * 10 + (s[pos] - '0');
      ++pos;
      ++n;
    }
    if (count) *count = n;
    return n > 0;
  }
};

bool ReadDate(Reader& r, int32_t& day) {
  int d = 0, m = 0, y = 0, yDigits = 0;
  r.SkipBlanks();
  // Day comes first, then month, then year: "05/03/2024" is 5 March 2024.
  if (!r.Number(2, d) || !r.Eat('/') || !r.Number(2, m) || !r.Eat('/') || !r.Number(4, y, &yDigits)) return false;
  // A one- or two-digit year is windowed: 49 gives 2049 and 50 gives 1950. A three- or four-digit
  // year is taken as written, so "0024" stays year 24.
  if (yDigits <= 2) y += y < 50 ? 2000 : 1900;
  // Returns false for a date that does not exist, such as 31/04.
  return TryEncodeDate(y, m, d, day);
}

bool ReadTime(Reader& r, int32_t& ms) {
  int h = 0, n = 0, s = 0, z = 0, zDigits = 0;
  r.SkipBlanks();
  // Hours and minutes are required. Seconds and then milliseconds are optional, and only in that
  // order.
  if (!r.Number(2, h) || !r.Eat(':') || !r.Number(2, n)) return false;
  if (r.Eat(':')) {
    if (!r.Number(2, s)) return false;
    if (r.Eat('.')) {
      if (!r.Number(3, z, &zDigits)) return false;
      // Scales a short fraction to milliseconds: ".5" gives 500 and ".05" gives 50.
      for (int i = zDigits; i < 3; ++i) z *= 10;
    }
  }
  r.SkipBlanks();
  // Matches a two-letter AM or PM marker in any letter case and consumes it. The callers later
  // reject anything left after it.
  auto word = [&](char first) {
    if (r.pos + 1 < r.s.size() && std::toupper(static_cast<unsigned char>(r.s[r.pos])) == first &&
        std::toupper(static_cast<unsigned char>(r.s[r.pos + 1])) == 'M') {
      r.pos += 2;
      return true;
    }
    return false;
  };
  if (word('A')) {
    if (h < 1 || h > 12) return false;
    // 12 AM is midnight, so hour 0.
    if (h == 12) h = 0;
  } else if (word('P')) {
    if (h < 1 || h > 12) return false;
    // 1 PM becomes 13, while 12 PM stays 12.
    if (h != 12) h += 12;
  }
  // Checked after the AM/PM shift, so the result is at most 86399999 ms.
  if (h > 23 || n > 59 || s > 59) return false;
  ms = ((h * 60 + n) * 60 + s) * 1000 + z;
  return true;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

// 1900 is not a leap year; 2000 is.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

bool TryEncodeDate(int year, int month, int day, int32_t& dayNumber) {
  // The month test short-circuits before DaysInMonth, so that function never sees an out-of-range
  // month. Only years 1 to 9999 are accepted.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  // 1 January 1970 gives 0 + 719163 = 719163.
  dayNumber = static_cast<int32_t>(DaysFromCivil(year, month, day) + kUnixEpochDay);
  return true;
}

int32_t EncodeDate(int year, int month, int day) {
  int32_t n = 0;
  if (!TryEncodeDate(year, month, day, n)) throw EConvertError("Invalid argument to date encode");
  return n;
}

void DecodeDate(int32_t dayNumber, int& year, int& month, int& day) {
  int64_t y = 0;
  CivilFromDays(static_cast<int64_t>(dayNumber) - kUnixEpochDay, y, month, day);
  year = static_cast<int>(y);
}

int DayOfYear(int32_t dayNumber) {
  int y, m, d;
  DecodeDate(dayNumber, y, m, d);
  // Counts from 1 January of the decoded year: 1 February 1970 is 31 days after it, giving 32.
  return static_cast<int>(static_cast<int64_t>(dayNumber) - kUnixEpochDay - DaysFromCivil(y, 1, 1) + 1);
}

TORQTimeStamp DateTimeToTimeStamp(double dateTime) {
  // The bound keeps days plus kDateDelta inside int32_t. NaN and infinities fail isfinite.
  if (!std::isfinite(dateTime) || std::fabs(dateTime) > 2.0e9) throw EConvertError("Invalid date-time value");
  double whole = std::trunc(dateTime);
  // The fraction is taken by magnitude, so -1.25 gives days -1 and 21600000 ms (06:00), not a time
  // before midnight.
  int64_t ms = std::llround(std::fabs(dateTime - whole) * kMSecsPerDay);
  int64_t days = static_cast<int64_t>(whole);
  if (ms >= kMSecsPerDay) {  // rounding reached the next midnight
    // A fraction such as 0.9999999999 rounds to a full day. The day then moves one step away from
    // zero and the time restarts at 0.
    ms -= kMSecsPerDay;
    days += dateTime < 0 ? -1 : 1;
  }
  return {static_cast<int32_t>(days + kDateDelta), static_cast<int32_t>(ms)};
}

double TimeStampToDateTime(TORQTimeStamp stamp) {
  double days = static_cast<double>(stamp.Date) - kDateDelta;
  double frac = static_cast<double>(stamp.Time) / kMSecsPerDay;
  // Reattaches the fraction away from zero, undoing DateTimeToTimeStamp: date kDateDelta-1 with
  // 21600000 ms gives -1.25.
  return days < 0 ? days - frac : days + frac;
}

std::string DateToText(int32_t dayNumber) {
  int y, m, d;
  DecodeDate(dayNumber, y, m, d);
  char buf[32];
  // Day first, then month: 5 March 2024 prints as "05/03/2024".
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, m, y);
  return buf;
}

std::string TimeToText(int32_t msecs) {
  // Milliseconds are dropped and hours are not wrapped: 45296789 gives "12:34:56".
  int64_t s = msecs / 1000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                static_cast<int>(s % 60));
  return buf;
}

std::string DateTimeToText(TORQTimeStamp stamp) { return DateToText(stamp.Date) + " " + TimeToText(stamp.Time); }

int32_t TextToDate(std::string_view text) {
  Reader r{text};
  int32_t day = 0;
  // The comma expression skips trailing blanks before testing for the end. So "01/02/2024 "
  // passes, but "01/02/2024x" throws.
  if (!ReadDate(r, day) || (r.SkipBlanks(), !r.AtEnd())) throw EConvertError(Quoted(text) + " is not a valid date");
  return day;
}

int32_t TextToTime(std::string_view text) {
  Reader r{text};
  int32_t ms = 0;
  if (!ReadTime(r, ms) || (r.SkipBlanks(), !r.AtEnd())) throw EConvertError(Quoted(text) + " is not a valid time");
  return ms;
}

TORQTimeStamp TextToDateTime(std::string_view text) {
  Reader r{text};
  TORQTimeStamp ts;
  bool ok = ReadDate(r, ts.Date);
  if (ok) {
    r.SkipBlanks();
    // The time is optional: a date followed only by blanks leaves Time at 0, which is midnight.
    if (!r.AtEnd()) ok = ReadTime(r, ts.Time);
    r.SkipBlanks();
    ok = ok && r.AtEnd();
  }
  if (!ok) throw EConvertError(Quoted(text) + " is not a valid date and time");
  return ts;
}

}  // namespace duz::orq
