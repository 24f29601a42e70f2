// Field values as JSON and back in the tools' common forms: text as UTF-8,
// numbers, true/false, "YYYY-MM-DD", "HH:MM:SS.mmm",
// "YYYY-MM-DDTHH:MM:SS.mmm", bytes as {"base64": "..."}, NULL as null.
#pragma once

#include <cstdint>
#include <string>

#include "tools/common/json.h"
#include "sqlengine/api/orq_types.h"

namespace duz::orqtool {

tools::Json VariantToJson(const TORQVariant& value);
std::string Base64Encode(const std::string& bytes);
// tools::JsonError for a character outside the alphabet.
std::string Base64Decode(const std::string& text);
// A value of the base type; tools::JsonError when the JSON cannot be one.
TORQVariant JsonToVariant(const tools::Json& json, uint8_t baseType);

}  // namespace duz::orqtool
