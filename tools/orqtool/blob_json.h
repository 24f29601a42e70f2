// BLOB field contents as JSON and back: binary BLOBs as {"base64": "..."},
// memo texts as strings (UTF-8 in JSON, Windows-1252 in the file; wide memos
// hold UTF-16LE) when the text gives back the same bytes, else as base64.
// Loading takes both forms for memos.
#pragma once

#include <cstdint>
#include <string>

#include "tools/common/json.h"

namespace duz::orqtool {

// The content of a BLOB field of that base type.
tools::Json BlobToJson(const std::string& content, uint8_t baseType);
// The content for a field of that base type; tools::JsonError when the
// JSON is not of the field's form.
std::string JsonToBlob(const tools::Json& json, uint8_t baseType);

}  // namespace duz::orqtool
