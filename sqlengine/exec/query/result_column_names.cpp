/*
 * Gives every result column a name that is non-empty and unique without regard to case, changing
 * the names in place.
 */
#include "sqlengine/exec/query/result_column_names.h"

#include "platform/system.h"
#include "platform/text.h"

namespace duz {

namespace {

bool TakenBefore(const std::vector<std::string>& names, size_t end, const std::string& name) {
  for (size_t i = 0; i < end; ++i)
    if (SameText(names[i], name)) return true;
  return false;
}

}  // namespace

void NameResultColumns(std::vector<std::string>& names) {
  // Empty names are filled in first, so the generated names take part in the collision check
  // below.
  for (std::string& name : names)
    if (name.empty()) name = "Expr" + os::GuidToString(os::CreateGuid());
  for (size_t i = 0; i < names.size(); ++i) {
    // Only earlier entries are checked, so the first of equal names stays unchanged; for example,
    // ["a","A","a"] becomes "a", "A_1", then "a_1", which collides with "A_1" and so becomes
    // "a_12".
    if (!TakenBefore(names, i, names[i])) continue;
    std::string& name = names[i];
    name += '_';
    int counter = 1;
    name += std::to_string(counter);
    while (TakenBefore(names, i, name)) name += std::to_string(++counter);
  }
}

}  // namespace duz
