// Small builders for values of each type, used by the value tests.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "sqlengine/sql/value/date_time.h"
#include "sqlengine/sql/value/orq_variant.h"

namespace duz::testing {

// The type is set before SetAsString runs, so the text is stored in that type. The type defaults
// to bftVarchar.
inline TORQVariant Str(std::string_view s, uint8_t type = bftVarchar) {
  TORQVariant v(type);
  v.SetAsString(s);
  return v;
}
inline TORQVariant Wide(std::u16string_view s) {
  TORQVariant v;
  v.SetAsWideString(s);
  return v;
}
inline TORQVariant I32(int32_t x) {
  TORQVariant v;
  v.SetAsInt32(x);
  return v;
}
inline TORQVariant Int(uint8_t type, int64_t x) {
  TORQVariant v(type);
  v.SetAsInt64(x);
  return v;
}
inline TORQVariant Dbl(double x) {
  TORQVariant v;
  v.SetAsDouble(x);
  return v;
}
inline TORQVariant Sgl(float x) {
  TORQVariant v;
  v.SetAsSingle(x);
  return v;
}
inline TORQVariant Ext(long double x) {
  TORQVariant v;
  v.SetAsExtended(x);
  return v;
}
inline TORQVariant Cur(double x) {
  TORQVariant v;
  v.SetAsCurrency(x);
  return v;
}
inline TORQVariant Bool(bool x) {
  TORQVariant v;
  v.SetAsBoolean(x);
  return v;
}
// EncodeDate turns the calendar date into a day number. The conversion tests fix 1899-12-30 as day
// 693594.
inline TORQVariant Date(int y, int m, int d) {
  TORQVariant v;
  v.SetAsDate(orq::EncodeDate(y, m, d));
  return v;
}
// Gives milliseconds since midnight. For example, Ms(22, 30) = (22*60 + 30) * 60 * 1000 =
// 81000000.
inline int32_t Ms(int h, int n, int s = 0) { return ((h * 60 + n) * 60 + s) * 1000; }
inline TORQVariant Time(int h, int n, int s = 0) {
  TORQVariant v;
  v.SetAsTime(Ms(h, n, s));
  return v;
}
// The time stamp pairs the day number with the milliseconds since midnight.
inline TORQVariant Stamp(int y, int m, int d, int h, int n, int s = 0) {
  TORQVariant v;
  v.SetAsTimeStamp({orq::EncodeDate(y, m, d), Ms(h, n, s)});
  return v;
}
inline TORQVariant Bytes(std::string_view b, uint8_t type) {
  TORQVariant v;
  v.SetAsBytes(b, type);
  return v;
}
// Returns a typed NULL: the constructor sets only the type, and no value is stored.
inline TORQVariant Null(uint8_t type) { return TORQVariant(type); }

// The message of the exception f raises, or "" when it raises none.
inline std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Writes upper-case hex pairs separated by single spaces, high nibble first. For example, bytes
// {0x2A, 0x00} give "2A 00", and n of 0 gives an empty string.
inline std::string Hex(const uint8_t* p, int32_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (int32_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}
inline std::string Hex(const TORQVariant& v) { return v.Data() ? Hex(v.Data(), v.Size()) : "<none>"; }

}  // namespace duz::testing
