/*
 * Converts field values between TORQVariant and JSON. VariantToJson picks the JSON form from the
 * value's type, and JsonToVariant reverses it for a given base type: it parses date and time text
 * and base64, then casts to that type. Text is UTF-8 on the JSON side and Windows-1252 on the
 * engine side.
 */
#include "value_json.h"

#include <cstdio>
#include <cstring>

#include "platform/text.h"
#include "sqlengine/api/orq_types.h"

namespace duz::orqtool {

using tools::Json;
using tools::JsonError;

namespace {

// The position of a character in this string is its 6-bit value in both directions: encoding
// indexes into it and decoding uses the offset that strchr finds.
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string DateText(int32_t day) {
  int y, m, d;
  orq::DecodeDate(day, y, m, d);
  char b[48];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d);
  return b;
}

std::string TimeText(int32_t ms) {
  char b[48];
  // Milliseconds since midnight are split into fields, for example 3723004 gives 1, 62 % 60 = 2,
  // 3723 % 60 = 3 and 4, so "01:02:03.004".
  std::snprintf(b, sizeof b, "%02d:%02d:%02d.%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
  return b;
}

int32_t ParseDate(const std::string& s) {
  int y, m, d;
  char tail;
  // The trailing %c catches any text after the day, which makes sscanf return 4, so "2020-01-02x"
  // is refused; a date that TryEncodeDate rejects is refused too.
  if (std::sscanf(s.c_str(), "%d-%d-%d%c", &y, &m, &d, &tail) != 3) throw JsonError("invalid date '" + s + "'");
  int32_t day = 0;
  if (!orq::TryEncodeDate(y, m, d, day)) throw JsonError("invalid date '" + s + "'");
  return day;
}

int32_t ParseTime(const std::string& s) {
  int h = 0, n = 0, sec = 0, ms = 0;
  char tail;
  int got = std::sscanf(s.c_str(), "%d:%d:%d.%d%c", &h, &n, &sec, &ms, &tail);
  // Hours and minutes are required and seconds and milliseconds are optional, so "12:30" is
  // accepted; trailing text makes got 5 and is refused.
  if (got < 2 || got > 4 || h < 0 || h > 23 || n < 0 || n > 59 || sec < 0 || sec > 59 || ms < 0 || ms > 999)
    throw JsonError("invalid time '" + s + "'");
  // For example "01:02:03.004" gives ((1*60+2)*60+3)*1000+4 = 3723004.
  return ((h * 60 + n) * 60 + sec) * 1000 + ms;
}

const std::string& Text(const Json& j) {
  if (j.kind != Json::String) throw JsonError("a text value is expected");
  return j.text;
}

}  // namespace

std::string Base64Encode(const std::string& d) {
  std::string out;
  // Each group of 3 bytes gives 4 characters, and a short last group is padded with '=': "M"
  // (0x4D) gives indexes 19 and 16, then "==".
  for (size_t i = 0; i < d.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(d[i])) << 16;
    if (i + 1 < d.size()) v |= uint32_t(uint8_t(d[i + 1])) << 8;
    if (i + 2 < d.size()) v |= uint8_t(d[i + 2]);
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += i + 1 < d.size() ? kB64[(v >> 6) & 63] : '=';
    out += i + 2 < d.size() ? kB64[v & 63] : '=';
  }
  return out;
}

std::string Base64Decode(const std::string& text) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    // Decoding stops at the first '=' and drops leftover bits fewer than 8: "TQ==" gives 12 bits,
    // which yield the single byte 0x4D.
    if (c == '=') break;
    const char* p = std::strchr(kB64, c);
    // strchr also matches the string's terminating NUL, so a zero byte has to be refused
    // explicitly.
    if (!p || c == 0) throw JsonError("invalid base64 text");
    acc = (acc << 6) | static_cast<uint32_t>(p - kB64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

Json VariantToJson(const TORQVariant& v) {
  if (v.IsNull()) return Json{};
  const uint8_t t = v.Type();
  if (IsStringType(t)) return Json::MakeString(Cp1252ToUtf8(v.AsString()));
  if (t == bftClob || t == bftWideClob) return Json::MakeString(Cp1252ToUtf8(v.AsString()));
  if (IsIntegerType(t)) return Json::MakeNumber(std::to_string(v.AsInt64()));
  if (IsFloatType(t) || t == bftCurrency) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v.AsDouble());
    return Json::MakeNumber(b);
  }
  if (t == bftBoolean) return Json::MakeBool(v.AsBoolean());
  if (t == bftDate) return Json::MakeString(DateText(v.AsDate()));
  if (t == bftTime) return Json::MakeString(TimeText(v.AsTime()));
  if (t == bftDateTime) {
    TORQTimeStamp s = v.AsTimeStamp();
    return Json::MakeString(DateText(s.Date) + "T" + TimeText(s.Time));
  }
  // Every type not matched above is written as its bytes in a base64 object.
  Json o = Json::MakeObject();
  o.Add("base64", Json::MakeString(Base64Encode(v.AsBytes())));
  return o;
}

TORQVariant JsonToVariant(const Json& j, uint8_t t) {
  TORQVariant v(t);
  if (j.kind == Json::Null) return v;
  if (IsStringType(t) || t == bftClob || t == bftWideClob) {
    v.SetAsString(Utf8ToCp1252(Text(j)));
  } else if (IsIntegerType(t)) {
    v.SetAsInt64(j.AsInt());
  } else if (IsFloatType(t) || t == bftCurrency) {
    v.SetAsDouble(j.AsDouble());
  } else if (t == bftBoolean) {
    if (j.kind != Json::Bool) throw JsonError("true or false is expected");
    v.SetAsBoolean(j.boolean);
  } else if (t == bftDate) {
    v.SetAsDate(ParseDate(Text(j)));
  } else if (t == bftTime) {
    v.SetAsTime(ParseTime(Text(j)));
  } else if (t == bftDateTime) {
    const std::string& s = Text(j);
    const size_t at = s.find('T');
    // Without a 'T' the whole text is read as a date and the time is 0; with one, each side must
    // parse on its own.
    TORQTimeStamp stamp{ParseDate(s.substr(0, at)), at == std::string::npos ? 0 : ParseTime(s.substr(at + 1))};
    v.SetAsTimeStamp(stamp);
  } else {
    const Json* b = j.kind == Json::Object ? j.Find("base64") : nullptr;
    if (!b) throw JsonError("{\"base64\": ...} is expected");
    v.SetAsBytes(Base64Decode(Text(*b)), t);
  }
  // When a setter stored a different type, CastTo converts the value to t.
  if (v.Type() != t) v.CastTo(t);
  return v;
}

}  // namespace duz::orqtool
