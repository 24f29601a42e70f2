/*
 * Translates between declared (advanced) and stored (base) type ids through two lookup tables, and
 * folds two operand types by finding their common base type and mapping it back to a declared
 * type. An id past the end of a table gives the unknown id rather than reading out of range.
 */
#include "sqlengine/sql/functions/result_types.h"

#include "sqlengine/sql/value/base_types.h"
#include "sqlengine/sql/value/common_type.h"

namespace duz {

uint8_t AdvancedToBase(uint8_t a) {
  static const uint8_t kBase[] = {
      bftUnknown,     bftChar,          bftVarchar,       bftWideChar,    bftWideVarchar,   bftSignedInt8,
      bftSignedInt16, bftSignedInt32,   bftSignedInt64,   bftUnsignedInt8, bftUnsignedInt16, bftUnsignedInt32,
      bftSignedInt32, bftSignedInt8,    bftSignedInt16,   bftSignedInt32, bftSignedInt64,   bftUnsignedInt8,
      bftUnsignedInt16, bftUnsignedInt32, bftSingle,      bftDouble,      bftExtended,      bftBoolean,
      bftCurrency,    bftDate,          bftTime,          bftDateTime,    bftDateTime,      bftBytes,
      bftVarBytes,    bftBlob,          bftBlob,          bftClob,        bftClob,          bftWideClob,
      bftChar};
  // kBase holds uint8_t, so sizeof is its element count, and every id from that count upward maps
  // to bftUnknown.
  return a < sizeof kBase ? kBase[a] : uint8_t{bftUnknown};
}

uint8_t BaseToAdvanced(uint8_t b) {
  static const uint8_t kAdvanced[] = {
      aftUnknown, aftChar,  aftWideChar, aftString,  aftWideString, aftShortint, aftSmallint, aftInteger, aftLargeint,
      aftByte,    aftWord,  aftCardinal, aftSingle,  aftDouble,     aftExtended, aftDate,     aftTime,    aftDateTime,
      aftBlob,    aftMemo,  aftWideMemo, aftBoolean, aftCurrency,   aftBytes,    aftVarBytes};
  return b < sizeof kAdvanced ? kAdvanced[b] : uint8_t{aftUnknown};
}

uint8_t FoldResultType(uint8_t first, uint8_t second) {
  uint8_t a = AdvancedToBase(first), b = AdvancedToBase(second);
  uint8_t common = CommonArithmeticType(a, b);
  if (common == bftUnknown) return aftUnknown;
  // The first operand is tested before the second, so when both share the common base type the
  // first operand's declared type is kept.
  if (common == a) return first;
  if (common == b) return second;
  // Reached only when the common type differs from both operand bases; the declared type is then
  // the table's choice for it.
  return BaseToAdvanced(common);
}

}  // namespace duz
