// Field values of a store as text and back, and the calendar of its date
// slots (day 1 = 1 January 0001, proleptic Gregorian). Text forms: decimal
// numbers with ".", dates DD/MM/YYYY, times HH:NN:SS, logicals True/False.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace duz::cove {

int32_t DayNumber(int year, int month, int day);  // 0 when the date does not exist
bool DayNumberToDate(int32_t dayNumber, int& year, int& month, int& day);
// The class library's date-time value (days since 30 December 1899) and the
// store's day number.
constexpr int32_t kDateDelta = 693594;

std::string SlotToText(uint8_t type, const uint8_t* slot, size_t size);
// Converts text to the slot's bytes (size = slot size); strings are cut to
// the slot. Raises the database error of the type on bad text.
void TextToSlot(uint8_t type, std::string_view text, uint8_t* slot, size_t size);

// Plain parsers shared by the tool and the tests; false on bad text.
bool ParseInt64(std::string_view text, int64_t& out);
bool ParseDouble(std::string_view text, double& out);
bool ParseDate(std::string_view text, int32_t& dayNumber);      // DD/MM/YYYY or YYYY-MM-DD
bool ParseTime(std::string_view text, int32_t& milliseconds);   // HH:NN[:SS[.mmm]]
std::string DateText(int32_t dayNumber);                        // DD/MM/YYYY
std::string TimeText(int32_t milliseconds);                     // HH:NN:SS
std::string DoubleText(double v);                               // shortest round-trip form, "."

}  // namespace duz::cove
