/*
 * Number text conversions that read the decimal separator from the process-wide FormatSettings on
 * every call, so a change affects both later output and later parsing. Integer parsing trims
 * blanks, takes a sign and a $ or 0x hexadecimal prefix, and checks the range. Float parsing first
 * rewrites the text into the form std::from_chars expects. FloatToStr lays out the digits and
 * exponent that Digits extracts.
 */
#include "dataset/convert.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dataset/db_consts.h"
#include "dataset/db_error.h"

namespace duz {

TFormatSettings& FormatSettings() {
  // A function-local static, built on first use and shared by the whole process; callers change it
  // through the returned reference.
  static TFormatSettings settings;
  return settings;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

double RoundHalfEven(double value) {
  double r = std::round(value);
  // std::round sends halves away from zero, so exact halves are redone as twice the rounded half:
  // 2.5 gives 2*round(1.25)=2, 3.5 gives 4, -2.5 gives -2.
  if (std::fabs(value - std::trunc(value)) == 0.5) r = 2.0 * std::round(value / 2.0);
  return r;
}

namespace {

std::string_view Trim(std::string_view t) {
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
  return t;
}

// Digits and exponent of value with 15 significant digits, trailing zeros
// removed: "15", exponent 1 for 1.5E1.
void Digits(double value, std::string& digits, int& exponent) {
  char buf[64];
  // %.14e prints one digit before the point and fourteen after (15 significant digits) of the
  // magnitude; the caller adds the sign.
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
  // d.dddddddddddddde[+-]xx
  digits.clear();
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

}  // namespace

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  std::string digits;
  int exponent = 0;
  Digits(value, digits, exponent);
  std::string out = value < 0 ? "-" : "";
  const char sep = FormatSettings().DecimalSeparator;
  // Scientific form for exponents of 15 or more or below -4: 1E20 has exponent 20, and 0.00001 has
  // exponent -5 and gives 1E-5.
  if (exponent >= 15 || exponent < -4) {
    out += digits[0];
    if (digits.size() > 1) {
      out += sep;
      out.append(digits, 1, std::string::npos);
    }
    out += 'E';
    out += std::to_string(exponent);
    return out;
  }
  // Exponents -1 to -4 get leading zeros: 0.0001 has digits 1 and exponent -4, so the text is 0,
  // the separator, three zeros and 1.
  if (exponent < 0) {
    out += '0';
    out += sep;
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  // For 123.45 the digits are 12345 with exponent 2, so 3 integer digits give 123.45; 1.5E1 has
  // digits 15 that exactly fill 2 integer digits, so no separator is written.
  const size_t intDigits = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= intDigits) {
    out += digits;
    out.append(intDigits - digits.size(), '0');
  } else {
    out.append(digits, 0, intDigits);
    out += sep;
    out.append(digits, intDigits, std::string::npos);
  }
  return out;
}

std::string CurrToStr(double value) {
  // Scales to ten-thousandths with half-even rounding: 12.5 becomes 125000, printed as 12 with
  // fraction 5000 trimmed to 5; -0.0001 becomes -1, giving -0.0001.
  const double scaled = RoundHalfEven(value * 10000.0);
  const bool negative = scaled < 0;
  const auto units = static_cast<uint64_t>(std::fabs(scaled));
  std::string out = negative ? "-" : "";
  out += std::to_string(units / 10000);
  uint64_t frac = units % 10000;
  if (frac != 0) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(frac));
    std::string f = buf;
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += FormatSettings().DecimalSeparator;
    out += f;
  }
  return out;
}

bool TryStrToInt64(std::string_view text, int64_t& value) {
  std::string_view t = Trim(text);
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (!t.empty() && t[0] == '$') {
    base = 16;
    t.remove_prefix(1);
  } else if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  if (t.empty()) return false;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
  if (ec != std::errc() || end != t.data() + t.size()) return false;
  // Unsigned hex text is reinterpreted as two's complement, so $FFFFFFFFFFFFFFFF yields -1; signed
  // hex falls through to the decimal range checks, so -$10 yields -16.
  if (base == 16 && !negative) {  // hexadecimal text may spell a negative number
    value = static_cast<int64_t>(magnitude);
    return true;
  }
  if (negative) {
    // The negative range reaches one past INT64_MAX, so INT64_MIN is accepted; 0 - magnitude is
    // computed unsigned.
    if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return false;
    value = static_cast<int64_t>(0 - magnitude);
  } else {
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
    value = static_cast<int64_t>(magnitude);
  }
  return true;
}

int64_t StrToInt64(std::string_view text) {
  int64_t v = 0;
  if (!TryStrToInt64(text, v)) throw EConvertError(Format(dbmsg::kInvalidInteger, std::string(text).c_str()));
  return v;
}

int32_t StrToInt(std::string_view text) {
  int64_t v = 0;
  // Parsed as 64-bit and refused outside the 32-bit range, so 2147483648 raises EConvertError.
  if (!TryStrToInt64(text, v) || v < INT32_MIN || v > INT32_MAX)
    throw EConvertError(Format(dbmsg::kInvalidInteger, std::string(text).c_str()));
  return static_cast<int32_t>(v);
}

bool TryStrToFloat(std::string_view text, double& value) {
  std::string_view t = Trim(text);
  const char sep = FormatSettings().DecimalSeparator;
  std::string norm;
  size_t i = 0;
  // norm copies the text with the settings' separator turned into '.': with separator ',' the text
  // 1,5E3 becomes 1.5e3 and reads 1500.
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) norm += t[i++];
  size_t mantissaDigits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') norm += t[i++], ++mantissaDigits;
  if (i < t.size() && t[i] == sep) {
    norm += '.';
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') norm += t[i++], ++mantissaDigits;
  }
  // At least one digit before or after the separator is needed: '.5' and '5.' pass, but '.' and
  // 'E3' fail.
  if (mantissaDigits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    norm += 'e';
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) norm += t[i++];
    size_t expDigits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') norm += t[i++], ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != t.size()) return false;
  const char* begin = norm.c_str();
  // std::from_chars accepts no leading plus sign, so it is skipped.
  if (*begin == '+') ++begin;
  double v = 0;
  auto [end, ec] = std::from_chars(begin, norm.c_str() + norm.size(), v);
  if (ec != std::errc() || end != norm.c_str() + norm.size()) return false;
  value = v;
  return true;
}

double StrToFloat(std::string_view text) {
  double v = 0;
  if (!TryStrToFloat(text, v)) throw EConvertError(Format(dbmsg::kInvalidFloat, std::string(text).c_str()));
  return v;
}

}  // namespace duz
