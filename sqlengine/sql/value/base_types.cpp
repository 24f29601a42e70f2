/*
 * Gives the storage facts of base type ids: the byte size of the fixed-size types, the SQL name,
 * and the bytes one field takes in a memory record. BaseTypeDataSize sizes the variable types
 * itself and falls back on FixedBaseTypeSize for the rest.
 */
#include "sqlengine/sql/value/base_types.h"

#include "platform/error.h"
#include "sqlengine/orq_exception.h"

namespace duz {

int FixedBaseTypeSize(int t) {
  switch (t) {
    case bftSignedInt8:
    case bftUnsignedInt8:
      return 1;
    case bftSignedInt16:
    case bftUnsignedInt16:
    case bftBoolean:
      return 2;
    case bftSignedInt32:
    case bftUnsignedInt32:
    case bftSingle:
    case bftDate:
    case bftTime:
      return 4;
    case bftSignedInt64:
    case bftDouble:
    case bftDateTime:
    case bftCurrency:
      return 8;
    case bftExtended:
      return 10;
    default:
      // Strings, BLOBs, bytes, bftUnknown and out-of-range ids all land here.
      return 0;
  }
}

const char* BaseTypeName(int t) {
  static const char* const kNames[] = {
      "Unknown",  "CHAR",   "WIDECHAR", "STRING",   "WIDESTRING", "SHORTINT", "SMALLINT", "INTEGER", "LARGEINT",
      "BYTE",     "WORD",   "CARDINAL", "SINGLE",   "FLOAT",      "EXTENDED", "DATE",     "TIME",    "DATETIME",
      "BLOB",     "MEMO",   "WIDEMEMO", "LOGICAL",  "CURRENCY",   "BYTES",    "VARBYTES"};
  // The table is indexed by id, and its slot 0 is reused for invalid ids; e.g. 3 (bftVarchar)
  // gives "STRING".
  return IsValidBaseType(t) ? kNames[t] : kNames[0];
}

int32_t BaseTypeDataSize(int t, int32_t size) {
  switch (t) {
    case bftChar:
    case bftVarchar:
    case bftBytes:
    case bftVarBytes:
      // One byte over the declared size; e.g. a VARCHAR(20) field takes 21 bytes.
      return size + 1;
    case bftWideChar:
    case bftWideVarchar:
      // E.g. 20 wide characters take 2 x 21 = 42 bytes.
      return 2 * (size + 1);
    case bftBlob:
    case bftClob:
    case bftWideClob:
      return 10;
    default:
      // A zero from FixedBaseTypeSize means the id has no size at all, so it is reported as
      // unknown.
      if (int n = FixedBaseTypeSize(t)) return n;
      throw EORQException(Format("Unknown DataType: '%s'", BaseTypeName(t)), 30050, true);
  }
}

}  // namespace duz
