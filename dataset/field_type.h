// The dataset framework's field types, numbered as the class library numbers
// them: the configuration store writes these numbers into its files and the
// SQL engine maps its column types onto them.
#pragma once

#include <cstdint>

namespace duz {

enum TFieldType : uint8_t {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
  ftCursor = 22,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25,
  ftADT = 26,
  ftArray = 27,
  ftReference = 28,
  ftDataSet = 29,
  ftOraBlob = 30,
  ftOraClob = 31,
  ftVariant = 32,
  ftInterface = 33,
  ftIDispatch = 34,
  ftGuid = 35,
  ftTimeStamp = 36,
};

constexpr int kLastFieldType = ftTimeStamp;

// "String", "Integer", ... ("Unknown" for numbers outside the list).
const char* FieldTypeName(TFieldType type);

// BLOB and memo types: ftBlob..ftTypedBinary, ftOraBlob, ftOraClob.
bool IsBlobType(TFieldType type);
// BLOB types whose content is text: ftMemo, ftFmtMemo, ftOraClob.
bool IsMemoType(TFieldType type);
// 8-bit text types: ftString, ftFixedChar, ftGuid.
bool IsStringType(TFieldType type);
// Types with a native value in the record (everything a field can hold
// except BLOBs and the object types ftADT..ftDataSet, ftCursor, ftVariant,
// ftInterface, ftIDispatch).
bool IsSupportedFieldType(TFieldType type);

// Size in bytes of a field's native value as it travels through the
// dataset's field-data hooks (size = the declared size of text and byte
// fields). Native forms, all little-endian:
//   ftString, ftFixedChar, ftGuid   size + 1: 8-bit text, NUL-terminated
//   ftWideString                    2 * (size + 1): UTF-16, NUL-terminated
//   ftSmallint 2 (int16), ftWord 2 (uint16), ftBoolean 2 (0 false, else true)
//   ftInteger, ftAutoInc            4: int32
//   ftLargeint                      8: int64
//   ftFloat, ftCurrency, ftBCD      8: double
//   ftDate                          4: int32 day number, 1 = 1 January 0001
//                                   (693594 = 30 December 1899)
//   ftTime                          4: int32 milliseconds since midnight
//   ftDateTime, ftTimeStamp         8: double, day number * 86400000 + ms
//   ftBytes                         size: raw bytes
//   ftVarBytes                      2 + size: uint16 length, then the bytes
//   BLOB types                      0: content only through blob streams
// Returns 0 for types without a native value.
int FieldDataSize(TFieldType type, int size);

}  // namespace duz
