#include "blob_json.h"

#include "platform/text.h"
#include "sqlengine/api/orq_types.h"
#include "value_json.h"

namespace duz::orqtool {

using tools::Json;
using tools::JsonError;

Json BlobToJson(const std::string& bytes, uint8_t baseType) {
  if (baseType == bftClob) return Json::MakeString(Cp1252ToUtf8(bytes));
  if (baseType == bftWideClob) {
    std::u16string wide(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i)
      wide[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return Json::MakeString(Cp1252ToUtf8(Utf16ToCp1252(wide)));
  }
  Json o = Json::MakeObject();
  o.Add("base64", Json::MakeString(Base64Encode(bytes)));
  return o;
}

std::string JsonToBlob(const Json& json, uint8_t baseType) {
  if (baseType == bftClob || baseType == bftWideClob) {
    if (json.kind != Json::String) throw JsonError("a text value is expected");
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
  if (!b || b->kind != Json::String) throw JsonError("{\"base64\": ...} is expected");
  return Base64Decode(b->text);
}

}  // namespace duz::orqtool
