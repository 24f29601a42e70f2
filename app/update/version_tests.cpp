/*
 * Converts version text to numbers for the comparisons with 5.6. Parse splits the text into sign,
 * digits, fraction count and exponent, and throws EConvertError on anything else. VersionToFixed4
 * scales those parts to ten-thousandths with integer arithmetic, and VersionToFloat rebuilds a
 * plain decimal for std::from_chars. The text test compares bytes directly and never parses.
 */
#include "app/update/version_tests.h"

#include <charconv>
#include <cstdlib>
#include <limits>

namespace duz::app {
namespace {

// A decimal number split into its parts: sign, significant digits, how
// many of them follow the separator, and the exponent.
struct DecimalText {
  bool Negative = false;
  std::string Digits;
  // The value is Digits × 10^(Exponent − FractionDigits): "5.6" gives Digits 56 and FractionDigits
  // 1.
  int FractionDigits = 0;
  int Exponent = 0;
};

[[noreturn]] void NotANumber(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid floating point value");
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

DecimalText Parse(const std::string& text) {
  size_t i = 0, end = text.size();
  while (i < end && IsBlank(text[i])) ++i;
  while (end > i && IsBlank(text[end - 1])) --end;
  DecimalText d;
  if (i < end && (text[i] == '+' || text[i] == '-')) d.Negative = text[i++] == '-';
  while (i < end && IsDigit(text[i])) d.Digits += text[i++];
  if (i < end && (text[i] == '.' || text[i] == ',')) {
    ++i;
    while (i < end && IsDigit(text[i])) {
      d.Digits += text[i++];
      ++d.FractionDigits;
    }
  }
  // A sign alone, a bare separator or an empty text throws here, so "." and "-e5" fail before any
  // exponent is read.
  if (d.Digits.empty()) NotANumber(text);
  if (i < end && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negExp = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negExp = text[i++] == '-';
    // An exponent marker with nothing after it ("5e", "5e-") throws here, while "5ex" reaches the
    // trailing check instead.
    if (i == end) NotANumber(text);
    int e = 0;
    while (i < end && IsDigit(text[i])) {
      // Digits past the cap are still consumed but no longer added, so e stays below 1,000,000 and
      // cannot overflow int.
      if (e < 100000) e = e * 10 + (text[i] - '0');
      ++i;
    }
    d.Exponent = negExp ? -e : e;
  }
  if (i != end) NotANumber(text);
  return d;
}

bool AllZero(const std::string& s, size_t from) {
  for (size_t k = from; k < s.size(); ++k)
    if (s[k] != '0') return false;
  return true;
}

}  // namespace

int64_t VersionToFixed4(const std::string& text) {
  DecimalText d = Parse(text);
  // Significant digits scaled so that the last kept digit is the fourth decimal.
  long shift = static_cast<long>(d.Exponent) - d.FractionDigits + 4;
  size_t first = d.Digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  std::string digits = d.Digits.substr(first);
  size_t kept = digits.size();
  bool roundUp = false;
  if (shift < 0) {
    long dropped = -shift;
    if (static_cast<size_t>(dropped) > digits.size()) return 0;  // far below 0.00005
    kept = digits.size() - static_cast<size_t>(dropped);
    char firstDropped = digits[kept];
    bool restZero = AllZero(digits, kept + 1);
    bool lastKeptOdd = kept > 0 && ((digits[kept - 1] - '0') & 1);
    // Ties go to even: "5.60005" keeps 56000, then drops a '5' with nothing after it and an even 0
    // before it, so it stays 56000, whereas "5.60015" becomes 56002.
    roundUp = firstDropped > '5' || (firstDropped == '5' && (!restZero || lastKeptOdd));
    shift = 0;
  }
  uint64_t value = 0;
  auto mul10 = [&](uint64_t add) {
    if (__builtin_mul_overflow(value, 10u, &value) || __builtin_add_overflow(value, add, &value))
      throw EConvertError("'" + text + "' is not a valid floating point value");
  };
  // "5.6" gives digits 56 and shift 4 − 1 = 3, so 56 is followed by three zeros: 56000, the
  // threshold that FixedVersionAtMost56 tests.
  for (size_t k = 0; k < kept; ++k) mul10(static_cast<uint64_t>(digits[k] - '0'));
  for (long k = 0; k < shift; ++k) mul10(0);
  if (roundUp && __builtin_add_overflow(value, 1u, &value)) NotANumber(text);
  // The magnitude is capped at the int64_t maximum, so negating it below cannot overflow.
  if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) NotANumber(text);
  return d.Negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

double VersionToFloat(const std::string& text) {
  DecimalText d = Parse(text);
  std::string normal = d.Digits;
  // "5,6" becomes "5.6e0", which from_chars reads the same way whatever separator the text had.
  normal.insert(normal.size() - static_cast<size_t>(d.FractionDigits), ".");
  normal += "e" + std::to_string(d.Exponent);
  double v = 0;
  auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), v);
  // An out-of-range result sets an error code instead of giving infinity, so it throws as well.
  if (ec != std::errc() || ptr != normal.data() + normal.size()) NotANumber(text);
  return d.Negative ? -v : v;
}

bool FixedVersionAtMost56(const std::string& version) { return VersionToFixed4(version) <= 56000; }

// The text is parsed to the same double as the literal, so "5.6" and "5,60" both pass.
bool FloatVersionAtMost56(const std::string& version) { return VersionToFloat(version) <= 5.6; }

// std::string compares bytes as unsigned char, and a proper prefix sorts first.
bool TextVersionAtMost56(const std::string& version) { return version.compare("5.6") <= 0; }

}  // namespace duz::app
