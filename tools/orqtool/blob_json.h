// BLOB field contents as JSON and back: binary BLOBs as {"base64": "..."},
// memo texts as strings (UTF-8 in JSON, Windows-1252 in the file; wide memos
// hold UTF-16LE).
#pragma once

#include <cstdint>
#include <string>

#include "sqlengine/storage/blob/blob_value.h"
#include "tools/common/json.h"

namespace duz::orqtool {

// The value of a field of that base type stored with that compression
// algorithm (0 = none).
tools::Json BlobToJson(const TORQBlobValue& value, uint8_t baseType, uint8_t algorithm);
// The value as the field stores it; tools::JsonError when the JSON is not of
// the field's form.
TORQBlobValue JsonToBlob(const tools::Json& json, uint8_t baseType, uint8_t algorithm, uint8_t mode,
                         int32_t blockSize);

}  // namespace duz::orqtool
