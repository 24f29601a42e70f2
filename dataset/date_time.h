// Date-times of the framework: TDateTime is a double, days since 30 December
// 1899 with the time of day as fraction (negative values count days backwards;
// their fraction still is the time of day). Field records hold dates as day
// numbers (1 = 1 January 0001) and times as milliseconds since midnight.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace duz {

using TDateTime = double;

inline constexpr int32_t kDateDelta = 693594;  // day number of 30 December 1899
inline constexpr int32_t kMSecsPerDay = 86400000;

struct TTimeStamp {
  int32_t Time = 0;  // milliseconds since midnight
  int32_t Date = 0;  // day number, 1 = 1 January 0001
};

TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
double TimeStampToMSecs(const TTimeStamp& stamp);
// EConvertError for a negative count or one whose day is not positive.
TTimeStamp MSecsToTimeStamp(double msecs);

bool IsLeapYear(int year);
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value);
// EConvertError "Invalid argument to date encode" / "... time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);

// Local clock.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Text forms: short date DD/MM/YYYY, long time HH:NN:SS, and both joined by a
// blank (the time left out at midnight), with the settings' separators.
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value);
// Dates as day/month/year (year of 1-4 digits, two-digit years completed by
// the century window; a missing year is the current year); times as
// hours:minutes[:seconds[.msec]] with an optional AM/PM; date-times as a date,
// a time, or a date, a blank and a time. EConvertError on anything else.
TDateTime StrToDate(std::string_view text);
TDateTime StrToTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text);
bool TryStrToDate(std::string_view text, TDateTime& value);
bool TryStrToTime(std::string_view text, TDateTime& value);
bool TryStrToDateTime(std::string_view text, TDateTime& value);

}  // namespace duz
