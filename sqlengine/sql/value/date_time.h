// Dates and times as the engine stores them: a day number (1 = 1 January of
// year 1, proleptic Gregorian; 693594 = 30 December 1899) and milliseconds
// since midnight. The interface form is a date-time real number: days since
// 30 December 1899, the fraction being the time of day.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace duz {

struct TORQTimeStamp {
  int32_t Date = 0;  // day number
  int32_t Time = 0;  // milliseconds since midnight
  bool operator==(const TORQTimeStamp&) const = default;
};

namespace orq {

constexpr int32_t kDateDelta = 693594;  // day number of 30 December 1899
constexpr int32_t kMSecsPerDay = 86400000;

// Year, month, day -> day number; false for a date that does not exist.
bool TryEncodeDate(int year, int month, int day, int32_t& dayNumber);
// Raises EConvertError for a date that does not exist.
int32_t EncodeDate(int year, int month, int day);
void DecodeDate(int32_t dayNumber, int& year, int& month, int& day);
bool IsLeapYear(int year);
int DayOfYear(int32_t dayNumber);  // 1 = 1 January

// Real <-> stamp. The real's integer part counts days and its fraction, taken
// as a distance from midnight whatever the sign, the time of day; the
// milliseconds are rounded to the nearest one.
TORQTimeStamp DateTimeToTimeStamp(double dateTime);
double TimeStampToDateTime(TORQTimeStamp stamp);

// The engine's fixed formats: short date "DD/MM/YYYY", long time "HH:NN:SS".
std::string DateToText(int32_t dayNumber);
std::string TimeToText(int32_t msecs);
std::string DateTimeToText(TORQTimeStamp stamp);  // date, a space, time

// Reading: the date as day/month/year separated by "/" (a year of one or two
// digits means 2000 + y below 50, else 1900 + y); the time as hours:minutes
// with optional :seconds and .milliseconds and an optional AM or PM; the
// date-time as a date optionally followed by a time. Raise EConvertError.
int32_t TextToDate(std::string_view text);
int32_t TextToTime(std::string_view text);
TORQTimeStamp TextToDateTime(std::string_view text);

}  // namespace orq
}  // namespace duz
