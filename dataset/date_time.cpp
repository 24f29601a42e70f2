/*
 * Converts between TDateTime doubles, the TTimeStamp form (day number plus milliseconds), calendar
 * parts and text. DayNumber counts days in the Gregorian calendar, DayNumberToDate splits them
 * back using 400-, 100-, 4- and 1-year cycles, and kDateDelta shifts between day numbers and
 * TDateTime days. DecodeDate, DecodeTime and DateTimeToStr all go through DateTimeToTimeStamp, so
 * they round to the millisecond in the same way. Parsing trims the text and splits it into digit
 * runs with NumberParts. Separators and the century window come from FormatSettings on each call.
 * The Str* functions wrap the Try* functions and throw EConvertError.
 */
#include "dataset/date_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "dataset/convert.h"
#include "dataset/db_consts.h"
#include "dataset/db_error.h"

namespace duz {

namespace {

// Days per month. Row 1 is for leap years, picked by IsLeapYear's bool. Column 0 is unused, so
// months 1..12 index the table directly.
const int kDaysInMonth[2][13] = {{0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                 {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Day number of a valid date, 1 = 1 January 0001.
int32_t DayNumber(int year, int month, int day) {
  const int y = year - 1;
  // Days in the whole years before year: 365 each plus the Gregorian leap days. For 30 December
  // 1899, y = 1898 gives 692770 + 474 - 18 + 4 = 693230; adding 334 for January to November and 30
  // days gives 693594, which is kDateDelta.
  int32_t n = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) n += kDaysInMonth[IsLeapYear(year)][m];
  return n + day;
}

void DayNumberToDate(int32_t dayNumber, int& year, int& month, int& day) {
  // Day numbers of 0 or below have no calendar date here and decode to 0/0/0.
  if (dayNumber <= 0) {
    year = month = day = 0;
    return;
  }
  int32_t d = dayNumber - 1;
  int y = 1;
  // A 400-year cycle is 146097 days, a century 36524 and a 4-year cycle 1461; d counts from 0.
  y += 400 * (d / 146097);
  d %= 146097;
  int c = d / 36524;
  if (c == 4) c = 3;  // the last day of a 400-year cycle
  y += 100 * c;
  d -= c * 36524;
  y += 4 * (d / 1461);
  d %= 1461;
  // For day 1461, which is 31 December 0004: d = 1460, c = 0, the 4-year step adds 0, and r = 4 is
  // capped to 3. That gives y = 4 and d = 365, which the month loop turns into December 31.
  int r = d / 365;
  if (r == 4) r = 3;  // 31 December of a leap year
  y += r;
  d -= r * 365;
  const bool leap = IsLeapYear(y);
  // Subtracts whole months until d falls inside one. d stays 0-based, hence day = d + 1.
  int m = 1;
  while (d >= kDaysInMonth[leap][m]) d -= kDaysInMonth[leap][m++];
  year = y;
  month = m;
  day = d + 1;
}

// Strips leading and trailing blanks and control characters, that is, any byte up to the space
// character.
std::string_view Trim(std::string_view t) {
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
  return t;
}

// Splits t at sep into runs of digits; false when any part is not 1..maxDigits digits.
bool NumberParts(std::string_view t, char sep, std::vector<int>& parts, std::vector<size_t>& widths) {
  parts.clear();
  widths.clear();
  size_t start = 0;
  while (true) {
    size_t end = t.find(sep, start);
    std::string_view part = t.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Fails on an empty part (a leading, trailing or doubled separator) or on one of more than
    // four digits. The four-digit limit also keeps v well within int.
    if (part.empty() || part.size() > 4) return false;
    int v = 0;
    for (char ch : part) {
      if (ch < '0' || ch > '9') return false;
      v = v * 10 + (ch - '0');
    }
    parts.push_back(v);
    // Widths let callers tell a two-digit year from a four-digit one, because values such as 5 and
    // 0005 are equal.
    widths.push_back(part.size());
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// Year of the local clock, used for a missing year and for the century window.
int CurrentYear() {
  int y = 0, m = 0, d = 0;
  DecodeDate(Now(), y, m, d);
  return y;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  TTimeStamp s;
  // trunc keeps the sign of the day part, and the time comes from the absolute fraction. So -1.25
  // gives days -1 and 21600000 ms (6:00), matching the header's rule for negative values.
  double days = std::trunc(value);
  double ms = RoundHalfEven(std::fabs(value - days) * kMSecsPerDay);
  if (ms >= kMSecsPerDay) {  // a fraction that rounds up to a whole day
    // For example, 0.9999999999 rounds to 86400000 ms and becomes day 1 at 0 ms.
    ms -= kMSecsPerDay;
    days += value < 0 ? -1 : 1;
  }
  s.Date = static_cast<int32_t>(days) + kDateDelta;
  s.Time = static_cast<int32_t>(ms);
  return s;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  const double days = static_cast<double>(stamp.Date) - kDateDelta;
  const double frac = static_cast<double>(stamp.Time) / kMSecsPerDay;
  // Undoes the sign rule: for days below 0 the time is subtracted, so day -1 with 6:00 gives
  // -1.25.
  return days >= 0 ? days + frac : days - frac;
}

double TimeStampToMSecs(const TTimeStamp& stamp) {
  return static_cast<double>(stamp.Date) * kMSecsPerDay + stamp.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  // floor keeps the time part in 0..kMSecsPerDay-1. Day numbers below 1 or beyond int32 throw, and
  // the negated test also sends NaN to the throw.
  const double days = std::floor(msecs / kMSecsPerDay);
  if (!(days >= 1 && days <= INT32_MAX))
    throw EConvertError(Format("'%s' is not a valid timestamp", FloatToStr(msecs).c_str()));
  TTimeStamp s;
  s.Date = static_cast<int32_t>(days);
  s.Time = static_cast<int32_t>(msecs - days * kMSecsPerDay);
  return s;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
  // Checks the year range 1..9999 and the month's real length, so 29 February passes only in leap
  // years.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > kDaysInMonth[IsLeapYear(year)][month])
    return false;
  // EncodeDate(1899, 12, 30) gives 0 and EncodeDate(1900, 1, 1) gives 2.
  value = static_cast<double>(DayNumber(year, month, day) - kDateDelta);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return false;
  // The time as a fraction of a day: 12:00:00.000 is 43200000 / 86400000 = 0.5.
  value = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime v = 0;
  if (!TryEncodeDate(year, month, day, v)) throw EConvertError(dbmsg::kDateEncodeError);
  return v;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime v = 0;
  if (!TryEncodeTime(hour, minute, second, msec, v)) throw EConvertError(dbmsg::kTimeEncodeError);
  return v;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  DayNumberToDate(DateTimeToTimeStamp(value).Date, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  int32_t t = DateTimeToTimeStamp(value).Time;
  // Splits the rounded milliseconds: 45296789 gives 789 ms, 56 s, 34 min and 12 h.
  msec = t % 1000;
  t /= 1000;
  second = t % 60;
  t /= 60;
  minute = t % 60;
  hour = t / 60;
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  // Milliseconds within the second, taken from the same clock reading as secs.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&secs, &local);
  // tm_sec can reach 60 on a leap second, which EncodeTime would reject, hence the clamp to 59.
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(ms));
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
  const TDateTime n = Now();
  return n - std::trunc(n);
}

std::string DateToStr(TDateTime value) {
  int y = 0, m = 0, d = 0;
  DecodeDate(value, y, m, d);
  const char sep = FormatSettings().DateSeparator;
  char buf[32];
  // Day first, then month, with the year padded to four digits: day 2 of month 3 in year 99 gives
  // 02/03/0099 when the separator is '/'.
  std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d", d, sep, m, sep, y);
  return buf;
}

std::string TimeToStr(TDateTime value) {
  int h = 0, n = 0, s = 0, ms = 0;
  DecodeTime(value, h, n, s, ms);
  const char sep = FormatSettings().TimeSeparator;
  char buf[32];
  // Milliseconds are dropped, not rounded into the seconds.
  std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", h, sep, n, sep, s);
  return buf;
}

std::string DateTimeToStr(TDateTime value) {
  std::string text = DateToStr(value);
  // The time is left out only when it rounds to exactly 0 ms, that is, midnight.
  if (DateTimeToTimeStamp(value).Time != 0) text += " " + TimeToStr(value);
  return text;
}

bool TryStrToDate(std::string_view text, TDateTime& value) {
  std::vector<int> parts;
  std::vector<size_t> widths;
  // Reads day/month/year order: parts[0] is the day and parts[1] the month.
  if (!NumberParts(Trim(text), FormatSettings().DateSeparator, parts, widths)) return false;
  if (parts.size() != 2 && parts.size() != 3) return false;
  // Day and month take at most two digits; the year may take up to four.
  if (widths[0] > 2 || widths[1] > 2) return false;
  int year = 0;
  if (parts.size() == 2) {
    year = CurrentYear();
  } else {
    year = parts[2];
    if (widths[2] <= 2) {
      // Century window: base is the current year minus the window. If the current year were 2030
      // with a window of 50, base is 1980. Then '05' becomes 1905, which is below base, so it
      // becomes 2005, while '95' stays 1995. With a window of 0 the year lands in the current
      // year's century.
      const int base = CurrentYear() - FormatSettings().TwoDigitYearCenturyWindow;
      year += base / 100 * 100;
      if (FormatSettings().TwoDigitYearCenturyWindow > 0 && year < base) year += 100;
    }
  }
  return TryEncodeDate(year, parts[1], parts[0], value);
}

bool TryStrToTime(std::string_view text, TDateTime& value) {
  std::string_view t = Trim(text);
  int ampm = 0;  // 1 AM, 2 PM
  if (t.size() >= 2) {
    // A trailing AM or PM, in any case, is taken off before the numbers are read.
    std::string_view tail = t.substr(t.size() - 2);
    auto up = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
    if (up(tail[1]) == 'M' && (up(tail[0]) == 'A' || up(tail[0]) == 'P')) {
      ampm = up(tail[0]) == 'A' ? 1 : 2;
      t = Trim(t.substr(0, t.size() - 2));
    }
  }
  int msec = 0;
  const size_t dot = t.find(FormatSettings().DecimalSeparator);
  if (dot != std::string_view::npos) {
    std::string_view frac = t.substr(dot + 1);
    if (frac.empty() || frac.size() > 3) return false;
    // Up to three fraction digits, scaled as tenths, hundredths and thousandths: '.5' gives 500 ms
    // and '.05' gives 50 ms.
    int scale = 100;
    for (char ch : frac) {
      if (ch < '0' || ch > '9') return false;
      msec += (ch - '0') * scale;
      scale /= 10;
    }
    t = t.substr(0, dot);
  }
  std::vector<int> parts;
  std::vector<size_t> widths;
  if (!NumberParts(t, FormatSettings().TimeSeparator, parts, widths)) return false;
  if (parts.size() < 2 || parts.size() > 3) return false;
  // A fraction is accepted only after seconds, so '10:30.5' fails.
  if (parts.size() == 2 && dot != std::string_view::npos) return false;
  for (size_t w : widths)
    if (w > 2) return false;
  int hour = parts[0];
  if (ampm != 0) {
    // On the 12-hour clock, hours run 1..12. 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
    if (hour < 1 || hour > 12) return false;
    hour %= 12;
    if (ampm == 2) hour += 12;
  }
  return TryEncodeTime(hour, parts[1], parts.size() == 3 ? parts[2] : 0, msec, value);
}

bool TryStrToDateTime(std::string_view text, TDateTime& value) {
  std::string_view t = Trim(text);
  // Splits at the first blank into a date and a time.
  const size_t blank = t.find(' ');
  if (blank != std::string_view::npos) {
    TDateTime d = 0, tm = 0;
    if (TryStrToDate(t.substr(0, blank), d) && TryStrToTime(t.substr(blank + 1), tm)) {
      // For negative dates the time is subtracted, so the fraction remains the time of day.
      value = d < 0 ? d - tm : d + tm;
      return true;
    }
  }
  // Used without a blank, or when the split parts do not parse. '10:30 PM' fails the split and
  // then parses here as a time.
  return TryStrToDate(t, value) || TryStrToTime(t, value);
}

// Each Str* function wraps its Try* function and puts the rejected text into the message.
TDateTime StrToDate(std::string_view text) {
  TDateTime v = 0;
  if (!TryStrToDate(text, v)) throw EConvertError(Format(dbmsg::kInvalidDate, std::string(text).c_str()));
  return v;
}

TDateTime StrToTime(std::string_view text) {
  TDateTime v = 0;
  if (!TryStrToTime(text, v)) throw EConvertError(Format(dbmsg::kInvalidTime, std::string(text).c_str()));
  return v;
}

TDateTime StrToDateTime(std::string_view text) {
  TDateTime v = 0;
  if (!TryStrToDateTime(text, v)) throw EConvertError(Format(dbmsg::kInvalidDateTime, std::string(text).c_str()));
  return v;
}

}  // namespace duz
