/*
 * Tests number text conversion, half-to-even rounding and the TDateTime and TTimeStamp date
 * helpers. Number text reads the process-wide FormatSettings, so a test that changes it holds a
 * SettingsGuard, which restores the saved copy when the test's scope ends. Parsers come in pairs:
 * the Try form returns false on bad text, and the plain form throws EConvertError with a message
 * that quotes the text. TDateTime counts days with 30 December 1899 as 0 and carries the time as a
 * fraction of a day.
 */
#include <gtest/gtest.h>

#include "dataset/convert.h"
#include "dataset/date_time.h"
#include "dataset/db_error.h"

namespace duz {
namespace {

// Restores the process settings a test changes.
class SettingsGuard {
 public:
  // Copies the whole settings struct. The destructor assigns it back on any exit from the scope,
  // so later tests see the defaults again.
  SettingsGuard() : saved_(FormatSettings()) {}
  ~SettingsGuard() { FormatSettings() = saved_; }

 private:
  TFormatSettings saved_;
};

TEST(Convert, FloatToStrUsesTheShortestGeneralForm) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},          {12, "12"},         {-1.5, "-1.5"},           {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},          {1e14, "100000000000000"}, {1e15, "1E15"},
      {1.25e20, "1.25E20"}, {0.0001, "0.0001"}, {0.00001, "1E-5"},      {-2.5e-7, "-2.5E-7"},
      {123456.789, "123456.789"},
  };
  // Up to 15 significant digits, so 1/3 prints fifteen 3s. 1e14 stays plain while 1e15 switches to
  // exponent form, and 0.0001 stays plain while 0.00001 becomes 1E-5.
  for (const auto& [value, text] : cases) EXPECT_EQ(FloatToStr(value), text) << value;
}

TEST(Convert, DecimalSeparatorComesFromTheSettings) {
  SettingsGuard guard;
  FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(FloatToStr(1.5), "1,5");
  EXPECT_EQ(CurrToStr(2.25), "2,25");
  EXPECT_EQ(StrToFloat("1,5"), 1.5);
  double v = 0;
  // Parsing follows the same separator as output, so with ',' set, "1.5" is refused.
  EXPECT_FALSE(TryStrToFloat("1.5", v));
}

TEST(Convert, CurrencyHasAtMostFourDecimals) {
  EXPECT_EQ(CurrToStr(12.5), "12.5");
  EXPECT_EQ(CurrToStr(-0.0001), "-0.0001");
  // Rounds to four decimals, 1.23456 to 1.2346, and drops trailing zeros, so 12.5 and 3 print as
  // written.
  EXPECT_EQ(CurrToStr(1.23456), "1.2346");
  EXPECT_EQ(CurrToStr(3), "3");
}

TEST(Convert, IntegerText) {
  // Spaces around the number are allowed, and both $ and 0x mark hex; the two int64 extremes parse
  // exactly.
  const std::pair<const char*, int64_t> good[] = {
      {"0", 0}, {" 42 ", 42}, {"-7", -7}, {"+7", 7}, {"$ff", 255}, {"0x10", 16},
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN}};
  for (const auto& [text, value] : good) EXPECT_EQ(StrToInt64(text), value) << text;
  // 9223372036854775808 is INT64_MAX + 1, so it overflows; "$" has a prefix but no digits.
  for (const char* bad : {"", " ", "1.0", "12a", "--1", "9223372036854775808", "$", "1 2"}) {
    int64_t v = 0;
    EXPECT_FALSE(TryStrToInt64(bad, v)) << bad;
  }
  try {
    // 3000000000 fits int64 but is above 2147483647, so StrToInt throws.
    StrToInt("3000000000");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'3000000000' is not a valid integer value");
  }
}

TEST(Convert, FloatText) {
  const std::pair<const char*, double> good[] = {{"1", 1}, {" -2.5 ", -2.5}, {".5", 0.5}, {"5.", 5},
                                                 {"1e3", 1000}, {"1.5E-2", 0.015}, {"+3", 3}};
  for (const auto& [text, value] : good) EXPECT_EQ(StrToFloat(text), value) << text;
  // Infinity and NaN words are refused, and so is "1,5" under the default '.' separator.
  for (const char* bad : {"", ".", "e5", "1e", "1.2.3", "abc", "1,5", "inf", "nan"}) {
    double v = 0;
    EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
  }
  EXPECT_THROW(StrToFloat("x"), EConvertError);
}

TEST(Convert, RoundingIsHalfToEven) {
  // Exact halves go to the even neighbour (2.5 to 2, 3.5 to 4, -2.5 to -2); other values round to
  // the nearest integer.
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(2.6), 3);
}

TEST(DateTime, DayNumbersAndTimeStamps) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  // TTimeStamp.Date counts from 1 January 0001 as day 1, so TDateTime day 0 is 693594.
  EXPECT_EQ(DateTimeToTimeStamp(0).Date, 693594);
  EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(1, 1, 1)).Date, 1);
  // 2000 is a leap year, so 28 February and 1 March are two days apart.
  EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(2000, 3, 1)).Date - DateTimeToTimeStamp(EncodeDate(2000, 2, 28)).Date, 2);
  const TTimeStamp s = DateTimeToTimeStamp(-1.25);  // 29 December 1899, 06:00
  EXPECT_EQ(s.Date, 693593);
  // The fraction is taken as a positive time of day: 0.25 × 86400000 = 21600000 ms, on day 693594
  // - 1.
  EXPECT_EQ(s.Time, 21600000);
  EXPECT_EQ(TimeStampToDateTime(s), -1.25);
  // Milliseconds = Date × 86400000 + Time.
  EXPECT_EQ(TimeStampToMSecs({1000, 2}), 2.0 * 86400000 + 1000);
  const TTimeStamp back = MSecsToTimeStamp(2.0 * 86400000 + 1000);
  EXPECT_EQ(back.Date, 2);
  EXPECT_EQ(back.Time, 1000);
  // 5 ms would fall on day 0, before day 1, and is refused.
  EXPECT_THROW(MSecsToTimeStamp(5), EConvertError);
  // a fraction a hair below a whole day rounds to the next midnight
  EXPECT_EQ(DateTimeToTimeStamp(1 - 1e-12).Date, 693595);
  // 1e-12 of a day is under a microsecond, so rounding to whole milliseconds gives 86400000, which
  // carries into the next day with time 0.
  EXPECT_EQ(DateTimeToTimeStamp(1 - 1e-12).Time, 0);
}

TEST(DateTime, EncodeAndDecodeRoundTrip) {
  for (int year : {1, 1600, 1899, 1900, 2000, 2024, 2026, 9999}) {
    for (int month : {1, 2, 12}) {
      // Uses the last day of each month, and Feb depends on IsLeapYear: 1600 and 2000 get 29, 1900
      // gets 28.
      const int day = month == 2 ? (IsLeapYear(year) ? 29 : 28) : 31;
      int y = 0, m = 0, d = 0;
      DecodeDate(EncodeDate(year, month, day), y, m, d);
      // Packs the date into one number so a failure shows year, month and day together.
      EXPECT_EQ(y * 10000 + m * 100 + d, year * 10000 + month * 100 + day);
    }
  }
  int h = 0, n = 0, s = 0, ms = 0;
  DecodeTime(EncodeDate(2026, 1, 1) + EncodeTime(23, 59, 58, 999), h, n, s, ms);
  // 23:59:58.999 packs as 235958999.
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235958999);
  // 2026 is not a leap year, so 29 February does not exist.
  EXPECT_THROW(EncodeDate(2026, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(DateTime, TextForms) {
  const TDateTime v = EncodeDate(2026, 12, 9) + EncodeTime(7, 5, 3, 0);
  // Day first with leading zeros: 9 December 2026 prints as 09/12/2026.
  EXPECT_EQ(DateToStr(v), "09/12/2026");
  EXPECT_EQ(TimeToStr(v), "07:05:03");
  EXPECT_EQ(DateTimeToStr(v), "09/12/2026 07:05:03");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2026, 12, 9)), "09/12/2026");  // midnight: no time
  EXPECT_EQ(StrToDateTime(DateTimeToStr(v)), v);
}

TEST(DateTime, ParsesDatesAndTimes) {
  EXPECT_EQ(StrToDate("9/12/2026"), EncodeDate(2026, 12, 9));
  EXPECT_EQ(StrToDate(" 09/12/2026 "), EncodeDate(2026, 12, 9));
  int y = 0, m = 0, d = 0;
  DecodeDate(Date(), y, m, d);
  EXPECT_EQ(StrToDate("1/2"), EncodeDate(y, 2, 1));  // the current year
  // two-digit years fall in the hundred years starting 50 years back
  int expected31 = (y - 50) / 100 * 100 + 31;
  // Example: in 2026, y - 50 = 1976, which gives 1900 + 31 = 1931. That is below 1976, so the year
  // becomes 2031.
  if (expected31 < y - 50) expected31 += 100;
  DecodeDate(StrToDate("09/12/31"), y, m, d);
  EXPECT_EQ(y, expected31);
  EXPECT_EQ(StrToTime("10:30"), EncodeTime(10, 30, 0, 0));
  EXPECT_EQ(StrToTime("10:30:15.5"), EncodeTime(10, 30, 15, 500));
  // 12 AM is midnight, 0, and 12 PM stays hour 12.
  EXPECT_EQ(StrToTime("12:00 AM"), 0);
  EXPECT_EQ(StrToTime("12:15pm"), EncodeTime(12, 15, 0, 0));
  EXPECT_EQ(StrToDateTime("10:30"), EncodeTime(10, 30, 0, 0));
  for (const char* bad : {"", "32/01/2026", "1/13/2026", "1-2-2026", "a/b/c", "1/2/3/4", "123/1/2026"}) {
    TDateTime v = 0;
    EXPECT_FALSE(TryStrToDate(bad, v)) << bad;
  }
  // A bare hour, minute 60, hour 13 with PM, and a fraction with no seconds are all refused.
  for (const char* bad : {"", "10", "24:00", "10:60", "13:00 PM", "1:2:3:4", "10:30.5"}) {
    TDateTime v = 0;
    EXPECT_FALSE(TryStrToTime(bad, v)) << bad;
  }
  try {
    StrToDateTime("soon");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'soon' is not a valid date and time");
  }
}

}  // namespace
}  // namespace duz
