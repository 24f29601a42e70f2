#include "sqlengine/sql/expr/field_type_map.h"

#include <cstring>
#include <iterator>

#include "sqlengine/sql/lexer/ascii.h"

namespace duz {
namespace {

struct TypeRow {
  const char* name;
  TAdvancedFieldType advanced;
  TBaseFieldType base;
};

// Rows in the order of the engine's type table; lookups take the first match.
constexpr TypeRow kRows[] = {
    {"CHAR", aftChar, bftChar},
    {"FIXEDCHAR", aftChar, bftChar},
    {"STRING", aftString, bftVarchar},
    {"VARCHAR", aftString, bftVarchar},
    {"VARCHAR2", aftString, bftVarchar},
    {"WIDECHAR", aftWideChar, bftWideChar},
    {"FIXEDWIDECHAR", aftWideChar, bftWideChar},
    {"WIDESTRING", aftWideString, bftWideVarchar},
    {"WIDEVARCHAR", aftWideString, bftWideVarchar},
    {"SMALLINT", aftSmallint, bftSignedInt16},
    {"SIGNEDINT16", aftSmallint, bftSignedInt16},
    {"SHORTINT", aftShortint, bftSignedInt8},
    {"SIGNEDINT8", aftShortint, bftSignedInt8},
    {"INTEGER", aftInteger, bftSignedInt32},
    {"SIGNEDINT32", aftInteger, bftSignedInt32},
    {"LARGEINT", aftLargeint, bftSignedInt64},
    {"INT64", aftLargeint, bftSignedInt64},
    {"SIGNEDINT64", aftLargeint, bftSignedInt64},
    {"WORD", aftWord, bftUnsignedInt16},
    {"UNSIGNEDINT16", aftWord, bftUnsignedInt16},
    {"BYTE", aftByte, bftUnsignedInt8},
    {"UNSIGNEDINT8", aftByte, bftUnsignedInt8},
    {"CARDINAL", aftCardinal, bftUnsignedInt32},
    {"UNSIGNEDINT32", aftCardinal, bftUnsignedInt32},
    {"AUTOINC", aftAutoInc, bftSignedInt32},
    {"AUTOINCSHORTINT", aftAutoIncShortint, bftSignedInt8},
    {"AUTOINCSMALLINT", aftAutoIncSmallint, bftSignedInt16},
    {"AUTOINCINTEGER", aftAutoIncInteger, bftSignedInt32},
    {"AUTOINCLARGEINT", aftAutoIncLargeint, bftSignedInt64},
    {"AUTOINCBYTE", aftAutoIncByte, bftUnsignedInt8},
    {"AUTOINCWORD", aftAutoIncWord, bftUnsignedInt16},
    {"AUTOINCCARDINAL", aftAutoIncCardinal, bftUnsignedInt32},
    {"FLOAT", aftDouble, bftDouble},
    {"SINGLE", aftSingle, bftSingle},
    {"DOUBLE", aftDouble, bftDouble},
    {"EXTENDED", aftExtended, bftExtended},
    {"LOGICAL", aftBoolean, bftBoolean},
    {"BOOLEAN", aftBoolean, bftBoolean},
    {"BOOL", aftBoolean, bftBoolean},
    {"BIT", aftBoolean, bftBoolean},
    {"CURRENCY", aftCurrency, bftCurrency},
    {"MONEY", aftCurrency, bftCurrency},
    {"DATE", aftDate, bftDate},
    {"TIME", aftTime, bftTime},
    {"DATETIME", aftDateTime, bftDateTime},
    {"TIMESTAMP", aftTimeStamp, bftDateTime},
    {"BYTES", aftBytes, bftBytes},
    {"VARBYTES", aftVarBytes, bftVarBytes},
    {"BLOB", aftBlob, bftBlob},
    {"GRAPHIC", aftGraphic, bftBlob},
    {"MEMO", aftMemo, bftClob},
    {"CLOB", aftMemo, bftClob},
    {"FORMATTEDMEMO", aftFormattedMemo, bftClob},
    {"WIDEMEMO", aftWideMemo, bftWideClob},
    {"WIDECLOB", aftWideMemo, bftWideClob},
    {"GUID", aftGuid, bftChar},
};

}  // namespace

TBaseFieldType AdvancedToBase(int advancedType) {
  for (const TypeRow& r : kRows)
    if (r.advanced == advancedType) return r.base;
  return bftUnknown;
}

TAdvancedFieldType BaseToAdvanced(int baseType) {
  for (const TypeRow& r : kRows)
    if (r.base == baseType) return r.advanced;
  return aftUnknown;
}

TAdvancedFieldType AdvancedTypeByName(std::string_view word) {
  for (const TypeRow& r : kRows)
    if (AsciiEqualNoCase(r.name, word)) return r.advanced;
  return aftUnknown;
}

const char* AdvancedTypeName(int advancedType) {
  for (const TypeRow& r : kRows)
    if (r.advanced == advancedType) return r.name;
  return "Unknown";
}

}  // namespace duz
