#include "blob_json.h"

#include "platform/text.h"
#include "sqlengine/api/orq_types.h"
#include "value_json.h"

namespace duz::orqtool {

using tools::Json;
using tools::JsonError;

namespace {

Json Base64Json(const std::string& bytes) {
  Json o = Json::MakeObject();
  o.Add("base64", Json::MakeString(Base64Encode(bytes)));
  return o;
}

// A wide memo's UTF-16LE bytes as Windows-1252 text, when they are exactly
// that (an even count of bytes, every character one the code page has).
bool WideMemoAsText(const std::string& bytes, std::string& text) {
  if (bytes.size() % 2 != 0) return false;
  std::u16string wide(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < wide.size(); ++i)
    wide[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  text = Utf16ToCp1252(wide);
  return IsCp1252Text(text) && Cp1252ToUtf16(text) == wide;
}

}  // namespace

// A memo is written as text only when the text reads back into the same
// bytes for any reader of the code page; a memo holding anything else
// (binary data in a formatted memo, NUL, the bytes the code page leaves
// undefined, characters outside it) goes out as base64 so that a dump loses
// nothing.
Json BlobToJson(const std::string& bytes, uint8_t baseType) {
  if (baseType == bftClob) {
    if (IsCp1252Text(bytes)) return Json::MakeString(Cp1252ToUtf8(bytes));
  } else if (baseType == bftWideClob) {
    std::string text;
    if (WideMemoAsText(bytes, text)) return Json::MakeString(Cp1252ToUtf8(text));
  }
  return Base64Json(bytes);
}

std::string JsonToBlob(const Json& json, uint8_t baseType) {
  if ((baseType == bftClob || baseType == bftWideClob) && json.kind == Json::String) {
    const std::string text = Utf8ToCp1252(json.text);
    if (baseType == bftClob) return text;
    std::string out;
    for (char16_t c : Cp1252ToUtf16(text)) {
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>(c >> 8);
    }
    return out;
  }
  const Json* b = json.kind == Json::Object ? json.Find("base64") : nullptr;
  if (!b || b->kind != Json::String)
    throw JsonError(baseType == bftClob || baseType == bftWideClob ? "a text value or {\"base64\": ...} is expected"
                                                                     : "{\"base64\": ...} is expected");
  return Base64Decode(b->text);
}

}  // namespace duz::orqtool
