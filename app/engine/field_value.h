// Values of fields that are not plain text (the totals loop copies integers
// and currency values between query results and tables).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace duz::app {

// Null, integer, floating-point or currency, text (Windows-1252), logical.
using FieldValue = std::variant<std::monostate, int64_t, double, std::string, bool>;

}  // namespace duz::app
