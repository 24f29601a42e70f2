// Names of the columns of a query result: each column keeps its display
// name, an unnamed expression gets "Expr" and a fresh GUID, and a name that
// repeats an earlier one (without case) is extended until it is unique.
#pragma once

#include <string>
#include <vector>

namespace duz {

// Empty entries are unnamed expressions. A repeated name gets "_1"; while the
// extended name still collides the next counter value is appended to it
// (name_1, name_12, name_123, ...).
void NameResultColumns(std::vector<std::string>& names);

}  // namespace duz
