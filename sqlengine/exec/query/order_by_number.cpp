#include "sqlengine/exec/query/order_by_number.h"

#include <algorithm>
#include <cctype>

#include "sqlengine/exec/query/query_errors.h"
#include "sqlengine/orq_raise.h"

namespace duz {

bool IsOrderByNumber(const std::string& qualifier, const std::string& column) {
  return qualifier.empty() && !column.empty() &&
         std::all_of(column.begin(), column.end(), [](unsigned char c) { return std::isdigit(c); });
}

int OrderByColumnIndex(const std::string& text, size_t count) {
  const size_t first = std::min(text.find_first_not_of('0'), text.size());
  const std::string digits = first == text.size() ? "0" : text.substr(first);
  // Compared as digit strings, so that no length of number can overflow.
  const std::string limit = std::to_string(count);
  const bool inRange = digits != "0" && (digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit));
  // The message shows the number as written, without leading zeros.
  if (!inRange) RaiseORQFmt(kErrOrderByNumber, "Invalid field number in ORDER BY clause: %s", digits.c_str());
  return std::stoi(digits) - 1;
}

}  // namespace duz
