/*
 * Converts store field values between their raw slot or BLOB bytes and JSON, in both directions.
 * SlotToJson and BlobToJson serve dumping, and JsonToSlot and JsonToBlob serve loading. Text is
 * Windows-1252 in the store and UTF-8 in JSON, and bytes that are not text travel as base64 using
 * the one alphabet below. Date slots hold day numbers and time slots hold milliseconds, and both
 * are rendered as ISO text.
 */
#include "field_json.h"

#include <cmath>
#include <cstring>

#include "configstore/bytes.h"
#include "configstore/field_text.h"
#include "configstore/store_layout.h"
#include "platform/error.h"
#include "platform/text.h"

namespace duz::covetool {

using namespace duz::cove;

namespace {
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int64_t kMsPerDay = 86400000;

std::string IsoDate(int32_t day) {
  int y, m, d;
  // A day that DayNumberToDate rejects yields "", so the value dumps as an empty string instead of
  // failing.
  if (!DayNumberToDate(day, y, m, d)) return "";
  return Format("%04d-%02d-%02d", y, m, d);
}
std::string IsoTime(int32_t ms) {
  // Negative milliseconds clamp to midnight, and hours are not wrapped, so 90000000 ms gives
  // "25:00:00.000".
  if (ms < 0) ms = 0;
  return Format("%02d:%02d:%02d.%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}
bool IsMemo(uint8_t type) { return type == cftMemo || type == cftFmtMemo || type == cftOraClob; }
}  // namespace

std::string Base64Encode(const std::vector<uint8_t>& d) {
  std::string out;
  // Each group of three input bytes gives four characters, and a final group of one or two bytes
  // is padded with '='. For example, {0x4D} gives v = 0x4D0000, so the output is "TQ==".
  for (size_t i = 0; i < d.size(); i += 3) {
    uint32_t v = uint32_t(d[i]) << 16 | (i + 1 < d.size() ? uint32_t(d[i + 1]) << 8 : 0) |
                 (i + 2 < d.size() ? d[i + 2] : 0);
    out += kB64[v >> 18 & 63];
    out += kB64[v >> 12 & 63];
    out += i + 1 < d.size() ? kB64[v >> 6 & 63] : '=';
    out += i + 2 < d.size() ? kB64[v & 63] : '=';
  }
  return out;
}

bool Base64Decode(const std::string& text, std::vector<uint8_t>& out) {
  out.clear();
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    // Padding and whitespace are skipped wherever they appear, so only the alphabet characters
    // decide the output, and leftover bits under eight are dropped.
    if (c == '=' || c == '\n' || c == '\r' || c == ' ') continue;
    const char* p = std::strchr(kB64, c);
    // strchr also matches the terminating NUL, so c == 0 has to be rejected separately.
    if (!p || c == 0) return false;
    acc = acc << 6 | uint32_t(p - kB64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(uint8_t(acc >> bits));
    }
  }
  return true;
}

Json SlotToJson(uint8_t type, const uint8_t* slot, size_t size) {
  switch (type) {
    case cftString:
    case cftFixedChar: return Json::MakeString(Cp1252ToUtf8(GetText(slot, size)));
    // Logical fields hold a 16-bit value, and any nonzero value counts as true.
    case cftBoolean: return Json::MakeBool(GetU16(slot) != 0);
    case cftFloat:
    case cftCurrency: {
      double v = GetF64(slot);
      // NaN and infinity have no JSON number form, so they dump as null.
      return std::isfinite(v) ? Json::MakeNumber(DoubleText(v)) : Json();
    }
    case cftDate: return Json::MakeString(IsoDate(GetI32(slot)));
    case cftTime: return Json::MakeString(IsoTime(GetI32(slot)));
    case cftDateTime: {
      double v = GetF64(slot);
      // The value is read as milliseconds counted from day number 0. Negative, non-finite or
      // larger-than-1e16 values dump as null. For example, 90061001 splits into day 1 and 3661001
      // ms, which renders as time "01:01:01.001".
      if (!std::isfinite(v) || v < 0 || v > 1e16) return Json();
      int64_t t = int64_t(v);
      return Json::MakeString(IsoDate(int32_t(t / kMsPerDay)) + "T" + IsoTime(int32_t(t % kMsPerDay)));
    }
    // The remaining types use SlotToText's text as the JSON number literal.
    default: return Json::MakeNumber(SlotToText(type, slot, size));
  }
}

Json BlobToJson(uint8_t type, const std::vector<uint8_t>& content) {
  // A memo is text only when its bytes are: a formatted memo may hold any
  // byte, and a dump must give it back unchanged.
  if (IsMemo(type)) {
    const std::string bytes(content.begin(), content.end());
    if (IsCp1252Text(bytes)) return Json::MakeString(Cp1252ToUtf8(bytes));
  }
  Json o = Json::MakeObject();
  o.Add("base64", Json::MakeString(Base64Encode(content)));
  return o;
}

void JsonToSlot(uint8_t type, const Json& value, uint8_t* slot, size_t size) {
  // The slot is zeroed first, so null leaves an empty value and a shorter value leaves no stale
  // bytes.
  std::memset(slot, 0, size);
  switch (value.kind) {
    case Json::Null: return;
    case Json::Bool:
      if (type != cftBoolean) throw JsonError("a logical value does not fit a field of type " + FieldTypeName(type));
      PutU16(slot, value.boolean ? 1 : 0);
      return;
    case Json::Number:
      // Numbers are refused for text, date, time and logical fields; those fields take a string,
      // or true/false for logical.
      if (IsStringType(type) || type == cftDate || type == cftTime || type == cftDateTime || type == cftBoolean)
        throw JsonError("a number does not fit a field of type " + FieldTypeName(type));
      TextToSlot(type, value.text, slot, size);
      return;
    case Json::String:
      // Strings of any field type are converted to Windows-1252 and parsed by TextToSlot for that
      // type, so numeric fields also accept their text form.
      TextToSlot(type, Utf8ToCp1252(value.text), slot, size);
      return;
    default: throw JsonError("an array or object does not fit a field of type " + FieldTypeName(type));
  }
}

std::vector<uint8_t> JsonToBlob(const Json& value) {
  // Null gives an empty BLOB, and a string is stored as its Windows-1252 bytes, which mirrors the
  // text form BlobToJson writes for memos.
  if (value.kind == Json::Null) return {};
  if (value.kind == Json::String) {
    std::string t = Utf8ToCp1252(value.text);
    return std::vector<uint8_t>(t.begin(), t.end());
  }
  const Json* b = value.Find("base64");
  std::vector<uint8_t> out;
  // Anything else must carry a "base64" member holding a string that decodes.
  if (!b || b->kind != Json::String || !Base64Decode(b->text, out)) throw JsonError("BLOB value must be {\"base64\": ...}");
  return out;
}

}  // namespace duz::covetool
