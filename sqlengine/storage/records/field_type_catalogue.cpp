/*
 * Holds the fixed table of SQL type names together with their advanced, base and dataset type
 * numbers. Every conversion between them is answered from the first row that matches. Several rows
 * share a name, an advanced type or a base type, so row order decides the result. The first FLOAT
 * and the first BLOB row answer lookups by name or by advanced type; the later duplicates only let
 * more dataset types map back. The two type-to-type conversions use 256-entry tables built once by
 * the same first-match rule, and the other lookups scan the table on every call.
 */
#include "sqlengine/storage/records/field_type_catalogue.h"

#include "platform/error.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/orq_raise.h"

namespace duz {

namespace {

// A row that repeats an earlier row's key is reached only through a lookup on another column. For
// example, the second FLOAT row is found only by DatasetToAdvancedType. Inserting a row above an
// existing one can change the answers of every lookup.
constexpr TSQLFieldType kRows[] = {
    {"CHAR", aftChar, bftChar, 23},
    {"FIXEDCHAR", aftChar, bftChar, 23},
    {"STRING", aftString, bftVarchar, 1},
    {"VARCHAR", aftString, bftVarchar, 1},
    {"VARCHAR2", aftString, bftVarchar, 1},
    {"WIDECHAR", aftWideChar, bftWideChar, 24},
    {"FIXEDWIDECHAR", aftWideChar, bftWideChar, 24},
    {"WIDESTRING", aftWideString, bftWideVarchar, 24},
    {"WIDEVARCHAR", aftWideString, bftWideVarchar, 24},
    {"SMALLINT", aftSmallint, bftSignedInt16, 2},
    {"SIGNEDINT16", aftSmallint, bftSignedInt16, 2},
    {"SHORTINT", aftShortint, bftSignedInt8, 2},
    {"SIGNEDINT8", aftShortint, bftSignedInt8, 2},
    {"INTEGER", aftInteger, bftSignedInt32, 3},
    {"SIGNEDINT32", aftInteger, bftSignedInt32, 3},
    {"LARGEINT", aftLargeint, bftSignedInt64, 25},
    {"INT64", aftLargeint, bftSignedInt64, 25},
    {"SIGNEDINT64", aftLargeint, bftSignedInt64, 25},
    {"WORD", aftWord, bftUnsignedInt16, 4},
    {"UNSIGNEDINT16", aftWord, bftUnsignedInt16, 4},
    {"BYTE", aftByte, bftUnsignedInt8, 4},
    {"UNSIGNEDINT8", aftByte, bftUnsignedInt8, 4},
    {"CARDINAL", aftCardinal, bftUnsignedInt32, 25},
    {"UNSIGNEDINT32", aftCardinal, bftUnsignedInt32, 25},
    {"AUTOINC", aftAutoInc, bftSignedInt32, 14},
    {"AUTOINCSHORTINT", aftAutoIncShortint, bftSignedInt8, 14},
    {"AUTOINCSMALLINT", aftAutoIncSmallint, bftSignedInt16, 14},
    {"AUTOINCINTEGER", aftAutoIncInteger, bftSignedInt32, 14},
    {"AUTOINCLARGEINT", aftAutoIncLargeint, bftSignedInt64, 25},
    {"AUTOINCBYTE", aftAutoIncByte, bftUnsignedInt8, 14},
    {"AUTOINCWORD", aftAutoIncWord, bftUnsignedInt16, 14},
    {"AUTOINCCARDINAL", aftAutoIncCardinal, bftUnsignedInt32, 14},
    {"FLOAT", aftDouble, bftDouble, 6},
    {"FLOAT", aftDouble, bftDouble, 8},
    {"SINGLE", aftSingle, bftSingle, 6},
    {"DOUBLE", aftDouble, bftDouble, 6},
    {"EXTENDED", aftExtended, bftExtended, 6},
    {"LOGICAL", aftBoolean, bftBoolean, 5},
    {"BOOLEAN", aftBoolean, bftBoolean, 5},
    {"BOOL", aftBoolean, bftBoolean, 5},
    {"BIT", aftBoolean, bftBoolean, 5},
    {"CURRENCY", aftCurrency, bftCurrency, 7},
    {"MONEY", aftCurrency, bftCurrency, 7},
    {"DATE", aftDate, bftDate, 9},
    {"TIME", aftTime, bftTime, 10},
    {"DATETIME", aftDateTime, bftDateTime, 11},
    {"TIMESTAMP", aftTimeStamp, bftDateTime, 36},
    {"BYTES", aftBytes, bftBytes, 12},
    {"VARBYTES", aftVarBytes, bftVarBytes, 13},
    {"BLOB", aftBlob, bftBlob, 15},
    {"BLOB", aftBlob, bftBlob, 19},
    {"BLOB", aftBlob, bftBlob, 21},
    {"BLOB", aftBlob, bftBlob, 20},
    {"BLOB", aftBlob, bftBlob, 30},
    {"BLOB", aftBlob, bftBlob, 31},
    {"GRAPHIC", aftGraphic, bftBlob, 17},
    {"MEMO", aftMemo, bftClob, 16},
    {"CLOB", aftMemo, bftClob, 16},
    {"FORMATTEDMEMO", aftFormattedMemo, bftClob, 18},
    {"WIDEMEMO", aftWideMemo, bftWideClob, 15},
    {"WIDECLOB", aftWideMemo, bftWideClob, 15},
    {"GUID", aftGuid, bftChar, 35},
};

// A linear scan in table order; returns nullptr when no row satisfies the predicate.
template <typename Pred>
const TSQLFieldType* FirstRow(Pred pred) {
  for (const auto& r : kRows)
    if (pred(r)) return &r;
  return nullptr;
}

// Only ASCII a–z is folded to upper case. All other bytes must match exactly, and strings of
// different lengths never match.
bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::span<const TSQLFieldType> SQLFieldTypes() { return kRows; }

namespace {

// The first row of each type, by type number (both kinds are bytes): the
// conversions run for every value a query moves.
struct TTypeMaps {
  TBaseFieldType BaseOf[256];
  TAdvancedFieldType AdvancedOf[256];
  // BaseOf is indexed by advanced type and AdvancedOf by base type. Each entry takes the first row
  // carrying that number, or unknown when no row does. Example: aftAutoInc maps to bftSignedInt32
  // from its own row. bftSignedInt32 maps back to aftInteger, because the INTEGER row comes first,
  // so a round trip drops the autoincrement kind.
  TTypeMaps() {
    for (int t = 0; t < 256; ++t) {
      const TSQLFieldType* a = FirstRow([t](const TSQLFieldType& x) { return x.AdvancedType == t; });
      const TSQLFieldType* b = FirstRow([t](const TSQLFieldType& x) { return x.BaseType == t; });
      BaseOf[t] = a ? static_cast<TBaseFieldType>(a->BaseType) : bftUnknown;
      AdvancedOf[t] = b ? static_cast<TAdvancedFieldType>(b->AdvancedType) : aftUnknown;
    }
  }
};

const TTypeMaps& TypeMaps() {
  // A function-local static, so the tables are built once on first use, and C++ makes that
  // initialization happen only once even with concurrent first calls.
  static const TTypeMaps maps;
  return maps;
}

}  // namespace

TBaseFieldType AdvancedToBaseType(int t) {
  // Numbers outside 0..255 never index the table and give bftUnknown.
  return t >= 0 && t < 256 ? TypeMaps().BaseOf[t] : bftUnknown;
}

TAdvancedFieldType BaseToAdvancedType(int t) {
  return t >= 0 && t < 256 ? TypeMaps().AdvancedOf[t] : aftUnknown;
}

uint8_t AdvancedToDatasetType(int t) {
  // Scans the table on each call. aftDouble gets the dataset type of the first FLOAT row, and an
  // advanced type with no row gives 0.
  auto r = FirstRow([t](const TSQLFieldType& x) { return x.AdvancedType == t; });
  return r ? r->DatasetType : 0;
}

uint8_t DatasetToAdvancedType(int t) {
  auto r = FirstRow([t](const TSQLFieldType& x) { return x.DatasetType == t; });
  // Several dataset types can lead to one advanced type; for example, every BLOB row maps back to
  // aftBlob.
  if (!r) RaiseORQFmt(30289, "Unknown DataType: '%s'", std::to_string(t).c_str());
  return r->AdvancedType;
}

TAdvancedFieldType SQLNameToAdvancedType(std::string_view name) {
  // The first row with the name wins, so "BLOB" and "FLOAT" always give the advanced type of their
  // first row.
  auto r = FirstRow([name](const TSQLFieldType& x) { return SameTextIgnoringCase(x.Name, name); });
  return r ? static_cast<TAdvancedFieldType>(r->AdvancedType) : aftUnknown;
}

std::string AdvancedTypeName(int t) {
  auto r = FirstRow([t](const TSQLFieldType& x) { return x.AdvancedType == t; });
  return r ? r->Name : "Unknown";
}

std::string BaseTypeCatalogueName(int t) {
  // Gives the name of the first row with that base type: bftSignedInt32 gives "INTEGER", and
  // bftChar gives "CHAR" rather than "GUID".
  auto r = FirstRow([t](const TSQLFieldType& x) { return x.BaseType == t; });
  return r ? r->Name : "Unknown";
}

uint8_t RequireBaseType(int advancedType) {
  uint8_t b = AdvancedToBaseType(advancedType);
  // Zero is the value AdvancedToBaseType returns when no row carries the advanced type.
  if (b == 0) RaiseORQFmt(31290, "Unsupported data type '%s'", AdvancedTypeName(advancedType).c_str());
  return b;
}

int32_t StoredDataSize(int baseType, int32_t declaredSize) {
  // A stored BLOB reference is always 6 bytes, whatever size is declared. Every other type takes
  // the same size as in a memory record.
  if (IsBlobType(baseType)) return 6;
  return BaseTypeDataSize(baseType, declaredSize);
}

}  // namespace duz
