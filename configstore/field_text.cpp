/*
 * Converts a field slot's bytes to text and back, and maps calendar dates to day numbers counted
 * from 1 January of year 1. SlotToText reads the slot according to its type code and formats it.
 * TextToSlot zeroes the slot, parses the text with the parsers defined here, writes the bytes, and
 * raises a database error on bad text. Date-time slots hold a double of milliseconds: the day
 * number times 86,400,000 plus the time of day. Every parser first trims spaces and tabs from both
 * ends.
 */
#include "configstore/field_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "configstore/bytes.h"
#include "configstore/cove_error.h"
#include "configstore/store_layout.h"
#include "platform/error.h"
#include "platform/text.h"

namespace duz::cove {

namespace {
bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysIn(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && Leap(y) ? 29 : d[m - 1];
}
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
// Accepts at most 9 digits, so the value always fits an int; signs and empty text are rejected.
bool Digits(std::string_view s, int& out) {
  if (s.empty() || s.size() > 9) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}
constexpr int64_t kMsPerDay = 86400000;
}  // namespace

// Impossible dates give 0, for example 29 February 1900, since 1900 is divisible by 100 but not
// 400. Example: 1 January 0001 gives y = 0, n = 0, result 1; 1 January 0002 gives 365 + 1 = 366.
int32_t DayNumber(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month)) return 0;
  int y = year - 1;
  // Days in all whole years before this one: 365 each, plus the leap days of the proleptic
  // Gregorian rule.
  int32_t n = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) n += DaysIn(year, m);
  return n + day;
}

bool DayNumberToDate(int32_t dayNumber, int& year, int& month, int& day) {
  if (dayNumber < 1 || dayNumber > DayNumber(9999, 12, 31)) return false;
  // The year is first estimated from the 146097-day, 400-year cycle; the two loops then correct it
  // by stepping. Example: day 366 estimates year 1, but DayNumber(2, 1, 1) is 366, so y becomes 2
  // and rest is 1.
  int y = 1 + int((int64_t(dayNumber) - 1) * 400 / 146097);
  while (y > 1 && DayNumber(y, 1, 1) > dayNumber) --y;
  while (y < 9999 && DayNumber(y + 1, 1, 1) <= dayNumber) ++y;
  int rest = dayNumber - DayNumber(y, 1, 1) + 1;
  int m = 1;
  while (rest > DaysIn(y, m)) rest -= DaysIn(y, m++);
  year = y;
  month = m;
  day = rest;
  return true;
}

bool ParseInt64(std::string_view text, int64_t& out) {
  text = Trim(text);
  // std::from_chars accepts a leading '-' but not '+', so the plus is dropped here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole trimmed text must be consumed. Out-of-range values fail because from_chars then
  // reports an error.
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool ParseDouble(std::string_view text, double& out) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  // from_chars also parses "inf" and "nan", and isfinite rejects them.
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(out);
}

bool ParseDate(std::string_view text, int32_t& dayNumber) {
  text = Trim(text);
  int a, b, c;
  // Exactly ten characters with '-' at positions 4 and 7 means YYYY-MM-DD. Everything else must be
  // D/M/Y, so "1/2/2023" is 1 February.
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    if (!Digits(text.substr(0, 4), a) || !Digits(text.substr(5, 2), b) || !Digits(text.substr(8, 2), c)) return false;
    dayNumber = DayNumber(a, b, c);
    return dayNumber != 0;
  }
  size_t p1 = text.find('/'), p2 = p1 == text.npos ? text.npos : text.find('/', p1 + 1);
  if (p2 == text.npos) return false;
  if (!Digits(text.substr(0, p1), a) || !Digits(text.substr(p1 + 1, p2 - p1 - 1), b) ||
      !Digits(text.substr(p2 + 1), c))
    return false;
  dayNumber = DayNumber(c, b, a);
  return dayNumber != 0;
}

bool ParseTime(std::string_view text, int32_t& ms) {
  text = Trim(text);
  int parts[3] = {0, 0, 0};
  int frac = 0;
  size_t dot = text.find('.');
  std::string_view main = text.substr(0, dot);
  if (dot != text.npos) {
    std::string_view f = text.substr(dot + 1);
    // One to three fraction digits, scaled up to milliseconds: ".5" becomes 500 and ".25" becomes
    // 250.
    if (f.empty() || f.size() > 3 || !Digits(f, frac)) return false;
    for (size_t i = f.size(); i < 3; ++i) frac *= 10;
  }
  int count = 0;
  // At most three colon-separated parts are read. A fourth part leaves main non-empty and fails
  // below, and a trailing colon fails at once.
  while (!main.empty() && count < 3) {
    size_t colon = main.find(':');
    if (!Digits(main.substr(0, colon), parts[count++])) return false;
    if (colon == main.npos) {
      main = {};
      break;
    }
    main.remove_prefix(colon + 1);
    if (main.empty()) return false;
  }
  // Hours and minutes are required and seconds are optional. Example: "08:05:09.25" gives
  // ((8*60+5)*60+9)*1000+250 = 29109250.
  if (!main.empty() || count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return false;
  ms = ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000 + frac;
  return true;
}

std::string DateText(int32_t dayNumber) {
  int y, m, d;
  // Day numbers outside 1 January 0001 to 31 December 9999 are shown as the plain number.
  if (!DayNumberToDate(dayNumber, y, m, d)) return Format("%d", dayNumber);
  return Format("%02d/%02d/%04d", d, m, y);
}

std::string TimeText(int32_t ms) {
  // Hours are not wrapped at 24; only negative values are clamped to zero.
  if (ms < 0) ms = 0;
  return Format("%02d:%02d:%02d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
}

std::string DoubleText(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string SlotToText(uint8_t type, const uint8_t* slot, size_t size) {
  switch (type) {
    case cftString:
    case cftFixedChar: return GetText(slot, size);
    case cftSmallint: return Format("%d", GetI16(slot));
    case cftWord: return Format("%u", GetU16(slot));
    case cftBoolean: return GetU16(slot) ? "True" : "False";
    case cftInteger:
    case cftAutoInc: return Format("%d", GetI32(slot));
    case cftLargeint: return Format("%lld", static_cast<long long>(GetI64(slot)));
    case cftFloat:
    case cftCurrency: return DoubleText(GetF64(slot));
    case cftDate: return DateText(GetI32(slot));
    case cftTime: return TimeText(GetI32(slot));
    case cftDateTime: {
      double v = GetF64(slot);
      // Non-finite, negative or very large values are shown as the raw number instead of a date.
      if (!std::isfinite(v) || v < 0 || v > 1e16) return DoubleText(v);
      int64_t total = static_cast<int64_t>(v);
      int32_t day = int32_t(total / kMsPerDay), ms = int32_t(total % kMsPerDay);
      // A zero day shows only the time and a zero time shows only the date, so a slot of 0 gives
      // empty text.
      if (day == 0) return ms ? TimeText(ms) : "";
      return ms ? DateText(day) + " " + TimeText(ms) : DateText(day);
    }
    default: return "";
  }
}

void TextToSlot(uint8_t type, std::string_view text, uint8_t* slot, size_t size) {
  const std::string t(text);
  // The range is checked on the 64-bit value before it is narrowed, so "70000" fails for a
  // smallint instead of wrapping.
  auto integer = [&](int64_t lo, int64_t hi) {
    int64_t v;
    if (!ParseInt64(text, v) || v < lo || v > hi) DatabaseError(Format("'%s' is not a valid integer value", t.c_str()));
    return v;
  };
  // The slot is zeroed first, which also makes "False" a stored 0 and leaves any bytes the string
  // does not fill as zero.
  std::memset(slot, 0, size);
  switch (type) {
    case cftString:
    case cftFixedChar: PutText(slot, size, text); return;
    // A negative smallint is stored as its two's-complement 16-bit pattern.
    case cftSmallint: PutU16(slot, uint16_t(int16_t(integer(INT16_MIN, INT16_MAX)))); return;
    case cftWord: PutU16(slot, uint16_t(integer(0, UINT16_MAX))); return;
    case cftInteger:
    case cftAutoInc: PutI32(slot, int32_t(integer(INT32_MIN, INT32_MAX))); return;
    case cftLargeint: PutI64(slot, integer(INT64_MIN, INT64_MAX)); return;
    case cftBoolean:
      if (SameText(Trim(text), "True"))
        PutU16(slot, 1);
      else if (!SameText(Trim(text), "False"))
        DatabaseError(Format("'%s' is not a valid boolean value", t.c_str()));
      return;
    case cftFloat:
    case cftCurrency: {
      double v;
      if (!ParseDouble(text, v)) DatabaseError(Format("'%s' is not a valid floating point value", t.c_str()));
      PutF64(slot, v);
      return;
    }
    case cftDate: {
      int32_t d;
      if (!ParseDate(text, d)) DatabaseError(Format("'%s' is not a valid date", t.c_str()));
      PutI32(slot, d);
      return;
    }
    case cftTime: {
      int32_t ms;
      if (!ParseTime(text, ms)) DatabaseError(Format("'%s' is not a valid time", t.c_str()));
      PutI32(slot, ms);
      return;
    }
    case cftDateTime: {
      std::string_view s = Trim(text);
      // Date and time may be split by a space or a 'T'. Date-only text is accepted and gives
      // midnight.
      size_t sep = s.find_first_of(" T");
      int32_t d = 0, ms = 0;
      bool ok = sep == s.npos ? ParseDate(s, d) : ParseDate(s.substr(0, sep), d) && ParseTime(s.substr(sep + 1), ms);
      if (!ok) DatabaseError(Format("'%s' is not a valid date and time", t.c_str()));
      PutF64(slot, double(int64_t(d) * kMsPerDay + ms));
      return;
    }
    // Type codes without a text form, such as memos, are not converted and raise a general error.
    default: GeneralError();
  }
}

}  // namespace duz::cove
