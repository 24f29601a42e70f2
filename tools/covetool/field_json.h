// Field values of a store as JSON and back, in the tools' common value
// forms: text as UTF-8, numbers, true/false, "YYYY-MM-DD", "HH:MM:SS.mmm",
// "YYYY-MM-DDTHH:MM:SS.mmm", memo text as a string, other BLOBs and memos
// whose bytes are not all Windows-1252 text as {"base64": "..."}. A memo
// loads from either form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/json.h"

namespace duz::covetool {

using tools::Json;
using tools::JsonError;

std::string Base64Encode(const std::vector<uint8_t>& data);
bool Base64Decode(const std::string& text, std::vector<uint8_t>& out);

Json SlotToJson(uint8_t type, const uint8_t* slot, size_t size);
Json BlobToJson(uint8_t type, const std::vector<uint8_t>& content);
// Throw JsonError or the store's database error on a value the type cannot take.
void JsonToSlot(uint8_t type, const Json& value, uint8_t* slot, size_t size);
std::vector<uint8_t> JsonToBlob(const Json& value);

}  // namespace duz::covetool
