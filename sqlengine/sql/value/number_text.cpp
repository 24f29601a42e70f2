/*
 * Formats numbers as text and reads them back, always reading "." as the separator and writing
 * kDecimalSeparator. FloatToText rewrites the scientific output of std::to_chars into fixed or E
 * notation. The readers strip blanks and the sign themselves, hand the digits to std::from_chars,
 * and then apply their own range rules. The throwing variants wrap the Try ones and quote the
 * offending text in the error.
 */
#include "sqlengine/sql/value/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "dataset/db_error.h"
#include "platform/error.h"

namespace duz {
namespace {

// Every byte up to and including the space counts as a blank, so tabs and line breaks are trimmed
// too.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

std::string FloatToText(long double value, int precision) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // Scientific form with precision significant digits: "-d.ddddde+XX".
  char buf[64];
  // precision - 1 digits after the point gives precision significant digits, so precision must be
  // at least 1.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  size_t e = sci.find('e');
  // Holds the digits without the point. For example, 1234.5 at precision 15 becomes "12345" once
  // trailing zeros are removed, with exponent 3.
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exponent = 0;
  std::string_view exp = sci.substr(e + 1);
  if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // Switches to E notation when the integer part would need more than precision digits, or when
  // the value is below 1E-5. So 1E20 at precision 15 gives "1E20", while 0.000015 stays fixed as
  // "0.000015".
  if (exponent >= precision || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) {
      out += kDecimalSeparator;
      out.append(digits, 1);
    }
    out += 'E';
    out += std::to_string(exponent);
  } else if (exponent < 0) {
    out += '0';
    out += kDecimalSeparator;
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    size_t intDigits = static_cast<size_t>(exponent) + 1;
    // Pads with zeros when the digits run out before the point: 100 is digit "1" with exponent 2,
    // so "100".
    if (digits.size() <= intDigits) {
      out += digits;
      out.append(intDigits - digits.size(), '0');
    } else {
      out.append(digits, 0, intDigits);
      out += kDecimalSeparator;
      out.append(digits, intDigits);
    }
  }
  return out;
}

std::string CurrencyToText(double amount) {
  // Infinities and NaN take FloatToText's names.
  if (!std::isfinite(amount)) return FloatToText(amount, 15);
  // Large enough for the largest double in fixed form with four decimals.
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, amount, std::chars_format::fixed, 4);
  // Fixed form always has a point, so trailing-zero stripping stops there: "100.0000" becomes
  // "100" and "12.5000" becomes "12.5".
  std::string out(buf, res.ptr);
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  // A tiny negative such as -0.00001 rounds to "-0.0000" and would otherwise print as "-0".
  if (out == "-0") out = "0";
  for (char& c : out)
    if (c == '.') c = kDecimalSeparator;
  return out;
}

bool TryTextToInt64(std::string_view text, int64_t& value) {
  std::string_view s = TrimBlanks(text);
  bool negative = false;
  // Only one sign is taken; from_chars into an unsigned type rejects a second one.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  uint64_t magnitude = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  // Both uint64_t overflow and any trailing characters fail.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    // The negative side allows one more: "-9223372036854775808" gives the minimum int64_t, which
    // cannot be formed by negating a positive int64_t.
    if (magnitude > kMaxPositive + 1) return false;
    value = magnitude == kMaxPositive + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
  } else {
    if (magnitude > kMaxPositive) return false;
    value = static_cast<int64_t>(magnitude);
  }
  return true;
}

int64_t TextToInt64(std::string_view text) {
  int64_t v = 0;
  if (!TryTextToInt64(text, v)) throw EConvertError(Quoted(text) + " is not a valid integer value");
  return v;
}

int32_t TextToInt32(std::string_view text) {
  int64_t v = 0;
  if (!TryTextToInt64(text, v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw EConvertError(Quoted(text) + " is not a valid integer value");
  return static_cast<int32_t>(v);
}

bool TryTextToFloat(std::string_view text, long double& value) {
  std::string_view s = TrimBlanks(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // from_chars would itself accept a leading minus, so a second sign is refused here.
  if (s.empty() || s.front() == '+' || s.front() == '-') return false;
  // "5." and ".5" are numbers; from_chars takes the second only.
  std::string buf(s);
  // "5." is read as "5". A lone "." becomes empty and fails.
  if (buf.back() == '.') buf.pop_back();
  if (buf.empty() || buf == ".") return false;
  long double v = 0;
  auto res = std::from_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Below the smallest number: zero; above the largest: no number.
    size_t e = buf.find_first_of("eE");
    // An exponent beginning with '-' marks underflow: "1e-5000" reads as 0, while "1e5000" fails.
    bool tiny = e != std::string::npos && e + 1 < buf.size() && buf[e + 1] == '-';
    if (!tiny) return false;
    v = 0;
  } else if (res.ec != std::errc() || res.ptr != buf.data() + buf.size()) {
    return false;
  }
  value = negative ? -v : v;
  return true;
}

long double TextToFloat(std::string_view text) {
  long double v = 0;
  if (!TryTextToFloat(text, v)) throw EConvertError(Quoted(text) + " is not a valid floating point value");
  return v;
}

}  // namespace duz
