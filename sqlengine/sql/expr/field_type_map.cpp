#include "sqlengine/sql/expr/field_type_map.h"

#include "sqlengine/storage/records/field_type_catalogue.h"

namespace duz {

// The type catalogue is the one type table; these are its typed views for
// expressions.
TBaseFieldType AdvancedToBase(int advancedType) {
  return static_cast<TBaseFieldType>(AdvancedToBaseType(advancedType));
}

TAdvancedFieldType BaseToAdvanced(int baseType) { return static_cast<TAdvancedFieldType>(BaseToAdvancedType(baseType)); }

TAdvancedFieldType AdvancedTypeByName(std::string_view word) {
  return static_cast<TAdvancedFieldType>(SQLNameToAdvancedType(word));
}

}  // namespace duz
