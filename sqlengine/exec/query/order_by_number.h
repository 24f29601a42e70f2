// ORDER BY n: a sort item written as a column number instead of a name.
#pragma once

#include <cstddef>
#include <string>

namespace duz {

// True when the ORDER BY item is written as bare digits (a column number).
bool IsOrderByNumber(const std::string& qualifier, const std::string& column);

// The 0-based output column that the digits `text` number among `count`
// columns; "Invalid field number in ORDER BY clause: %d" (10314) when out of
// range, also for numbers too long for any integer type.
int OrderByColumnIndex(const std::string& text, size_t count);

}  // namespace duz
