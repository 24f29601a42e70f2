// Type ids of the SQL engine. The base type says how a value is stored (and is
// the type code of TORQVariant); the advanced type says what SQL declared.
// Dependency-free so that storage and the SQL layer can both include it.
#pragma once

#include <cstdint>

namespace duz {

enum TBaseFieldType : uint8_t {
  bftUnknown = 0,  // no type yet
  bftChar = 1,
  bftWideChar = 2,
  bftVarchar = 3,
  bftWideVarchar = 4,
  bftSignedInt8 = 5,
  bftSignedInt16 = 6,
  bftSignedInt32 = 7,
  bftSignedInt64 = 8,
  bftUnsignedInt8 = 9,
  bftUnsignedInt16 = 10,
  bftUnsignedInt32 = 11,
  bftSingle = 12,
  bftDouble = 13,
  bftExtended = 14,
  bftDate = 15,
  bftTime = 16,
  bftDateTime = 17,
  bftBlob = 18,
  bftClob = 19,
  bftWideClob = 20,
  bftBoolean = 21,
  bftCurrency = 22,
  bftBytes = 23,
  bftVarBytes = 24,
};
constexpr int kBaseTypeCount = 24;  // ids 1 .. 24

enum TAdvancedFieldType : uint8_t {
  aftUnknown = 0,
  aftChar = 1,
  aftString = 2,
  aftWideChar = 3,
  aftWideString = 4,
  aftShortint = 5,
  aftSmallint = 6,
  aftInteger = 7,
  aftLargeint = 8,
  aftByte = 9,
  aftWord = 10,
  aftCardinal = 11,
  aftAutoInc = 12,
  aftAutoIncShortint = 13,
  aftAutoIncSmallint = 14,
  aftAutoIncInteger = 15,
  aftAutoIncLargeint = 16,
  aftAutoIncByte = 17,
  aftAutoIncWord = 18,
  aftAutoIncCardinal = 19,
  aftSingle = 20,
  aftDouble = 21,
  aftExtended = 22,
  aftBoolean = 23,
  aftCurrency = 24,
  aftDate = 25,
  aftTime = 26,
  aftDateTime = 27,
  aftTimeStamp = 28,
  aftBytes = 29,
  aftVarBytes = 30,
  aftBlob = 31,
  aftGraphic = 32,
  aftMemo = 33,
  aftFormattedMemo = 34,
  aftWideMemo = 35,
  aftGuid = 36,
};

constexpr bool IsValidBaseType(int t) { return t >= bftChar && t <= bftVarBytes; }
// Type groups.
constexpr bool IsStringType(int t) { return t >= bftChar && t <= bftWideVarchar; }
constexpr bool IsWideStringType(int t) { return t == bftWideChar || t == bftWideVarchar; }
constexpr bool IsAnsiStringType(int t) { return t == bftChar || t == bftVarchar; }
constexpr bool IsBlobType(int t) { return t >= bftBlob && t <= bftWideClob; }
constexpr bool IsIntegerType(int t) { return t >= bftSignedInt8 && t <= bftUnsignedInt32; }
constexpr bool IsUnsignedType(int t) { return t >= bftUnsignedInt8 && t <= bftUnsignedInt32; }
constexpr bool IsFloatType(int t) { return t >= bftSingle && t <= bftExtended; }
// Integers, floating point and currency: the types that convert as a number.
constexpr bool IsNumberType(int t) { return IsIntegerType(t) || IsFloatType(t) || t == bftCurrency; }
constexpr bool IsBytesType(int t) { return t == bftBytes || t == bftVarBytes; }

// Size in bytes of a value of a fixed-size base type, 0 for the types whose
// size depends on the value (strings, BLOBs, bytes) and for invalid ids.
int FixedBaseTypeSize(int baseType);

// The type's name as SQL writes it (the first name the type table gives it:
// bftVarchar is "STRING", bftDouble "FLOAT"); "Unknown" for an invalid id.
const char* BaseTypeName(int baseType);

// Bytes one field of the type takes in a memory record: string types size + 1
// (8-bit) or 2 x (size + 1) (wide), BLOB types 10, bytes types size + 1, the
// fixed-size types their size. Any other id raises "Unknown DataType: '%s'".
int32_t BaseTypeDataSize(int baseType, int32_t declaredSize);

}  // namespace duz
