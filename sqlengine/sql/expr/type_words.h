// The SQL type words (INTEGER, VARCHAR, LOGICAL, ...) as CAST targets.
#pragma once

#include <string_view>

#include "sqlengine/sql/value/base_types.h"

namespace duz {

// Advanced type of an SQL type word (any letter case); aftUnknown if none.
TAdvancedFieldType AdvancedTypeByName(std::string_view word);

}  // namespace duz
