// The advanced (declared) and base (stored) type ids and the SQL type words,
// as far as expressions need them: result types and CAST targets.
#pragma once

#include <string_view>

#include "sqlengine/sql/value/base_types.h"

namespace duz {

// Base type of an advanced type; bftUnknown for aftUnknown or invalid ids.
TBaseFieldType AdvancedToBase(int advancedType);
// The first advanced type that the type table stores as `baseType`.
TAdvancedFieldType BaseToAdvanced(int baseType);
// Advanced type of an SQL type word (any letter case); aftUnknown if none.
TAdvancedFieldType AdvancedTypeByName(std::string_view word);

}  // namespace duz
