/*
 * Names and classifies field types and gives the byte size of each type's native value.
 * IsSupportedFieldType builds on the other two: a type counts as supported when it is a BLOB or
 * when FieldDataSize reports a nonzero size.
 */
#include "dataset/field_type.h"

namespace duz {

const char* FieldTypeName(TFieldType type) {
  static const char* const kNames[] = {
      "Unknown",    "String",    "SmallInt",   "Integer",   "Word",     "Boolean",   "Float",
      "Currency",   "BCD",       "Date",       "Time",      "DateTime", "Bytes",     "VarBytes",
      "AutoInc",    "Blob",      "Memo",       "Graphic",   "FmtMemo",  "ParadoxOle", "DBaseOle",
      "TypedBinary", "Cursor",   "FixedChar",  "WideString", "Largeint", "ADT",      "Array",
      "Reference",  "DataSet",   "OraBlob",    "OraClob",   "Variant",  "Interface", "IDispatch",
      "Guid",       "TimeStamp"};
  // The table lists 37 names in enum order, for values 0 through 36; larger values fall back to
  // "Unknown" instead of indexing past the end.
  unsigned index = type;
  return index <= kLastFieldType ? kNames[index] : "Unknown";
}

bool IsBlobType(TFieldType type) {
  // ftBlob through ftTypedBinary is the run 15 to 21.
  return (type >= ftBlob && type <= ftTypedBinary) || type == ftOraBlob || type == ftOraClob;
}

bool IsMemoType(TFieldType type) { return type == ftMemo || type == ftFmtMemo || type == ftOraClob; }

bool IsStringType(TFieldType type) { return type == ftString || type == ftFixedChar || type == ftGuid; }

// Probing with size 1 makes ftBytes report 1 rather than 0, so sized types count as supported.
bool IsSupportedFieldType(TFieldType type) { return IsBlobType(type) || FieldDataSize(type, 1) > 0; }

int FieldDataSize(TFieldType type, int size) {
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
      // The extra unit is the NUL terminator: a ftString of size 20 moves 21 bytes, and a
      // ftWideString of size 20 moves 42.
      return size + 1;
    case ftWideString:
      return 2 * (size + 1);
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
      return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDateTime:
    case ftTimeStamp:
      return 8;
    case ftBytes:
      return size;
    case ftVarBytes:
      return size + 2;
    default:
      return 0;
  }
}

}  // namespace duz
