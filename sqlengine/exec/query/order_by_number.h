// ORDER BY n: a sort specification that is a column number instead of a name.
#pragma once

#include <cstddef>
#include <string>

namespace duz {

// True when the specification is written as digits (a column number).
bool IsOrderByNumber(const std::string& qualifier, const std::string& column);

// The 0-based output column that the digits `text` number among `count`
// columns; "Invalid field number in ORDER BY clause: %d" (10314) when out of
// range, also for numbers too long for any integer type.
int OrderByColumnIndex(const std::string& text, size_t count);

}  // namespace duz
