// The type catalogue: SQL type names, the advanced type id SQL declares, the
// base type id a value is stored as, and the dataset field type it surfaces
// as. Every lookup takes the first matching row, so the row order matters.
// The one table of type names: storage, metadata and expressions (result
// types, CAST targets) all look types up here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "sqlengine/sql/value/base_types.h"

namespace duz {

struct TSQLFieldType {
  const char* Name;
  uint8_t AdvancedType;  // TAdvancedFieldType
  uint8_t BaseType;      // TBaseFieldType
  uint8_t DatasetType;   // the dataset framework's field type number
};

// Every row, in table order.
std::span<const TSQLFieldType> SQLFieldTypes();

// 0 when no row matches.
TBaseFieldType AdvancedToBaseType(int advancedType);
TAdvancedFieldType BaseToAdvancedType(int baseType);
uint8_t AdvancedToDatasetType(int advancedType);
// "Unknown DataType: '%s'" (30289) for a dataset type no row carries.
uint8_t DatasetToAdvancedType(int datasetType);
// Case-insensitive; 0 for an unknown name.
TAdvancedFieldType SQLNameToAdvancedType(std::string_view name);
// "Unknown" for an id no row carries.
std::string AdvancedTypeName(int advancedType);
std::string BaseTypeCatalogueName(int baseType);
// The base type of an advanced type; "Unsupported data type '%s'" when none.
uint8_t RequireBaseType(int advancedType);

constexpr bool IsAutoIncType(int advancedType) {
  return advancedType >= aftAutoInc && advancedType <= aftAutoIncCardinal;
}

// A copy of an autoincrement column holds plain integers of the same width.
constexpr uint8_t PlainIntegerType(uint8_t advancedType) {
  if (advancedType == aftAutoInc) return aftInteger;
  if (advancedType >= aftAutoIncShortint && advancedType <= aftAutoIncCardinal)
    return static_cast<uint8_t>(advancedType - 8);
  return advancedType;
}

// Bytes one value of the base type takes in a stored record (BLOB references
// are 6 bytes there, 10 in a memory record).
int32_t StoredDataSize(int baseType, int32_t declaredSize);
inline int32_t MemoryDataSize(int baseType, int32_t declaredSize) { return BaseTypeDataSize(baseType, declaredSize); }

}  // namespace duz
