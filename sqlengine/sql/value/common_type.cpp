/*
 * Chooses the base type two operands are converted to, from one lookup table with the left type as
 * row and the right type as column. CommonArithmeticType reads the table directly.
 * CommonComparisonType first keeps equal types and lets a string meet a date kind as that date
 * kind, and only then falls back on the same table. Both reject ids outside 1..24 before indexing,
 * so bftUnknown operands give bftUnknown.
 */
#include "sqlengine/sql/value/common_type.h"

#include "sqlengine/sql/value/base_types.h"

namespace duz {
namespace {

// Short aliases keep each table row on one line; NA is bftUnknown, the incompatible result.
constexpr uint8_t NA = bftUnknown, Ch = bftChar, WCh = bftWideChar, VC = bftVarchar, WVC = bftWideVarchar,
                  i8 = bftSignedInt8, i16 = bftSignedInt16, i32 = bftSignedInt32, i64 = bftSignedInt64,
                  u8 = bftUnsignedInt8, u16 = bftUnsignedInt16, u32 = bftUnsignedInt32, sgl = bftSingle,
                  dbl = bftDouble, ext = bftExtended, D = bftDate, T = bftTime, DT = bftDateTime,
                  Bool = bftBoolean, Cur = bftCurrency;

// Row = left operand's type, column = right operand's type, both in id order
// 1 .. 24; NA = incompatible.
constexpr uint8_t kArithmetic[kBaseTypeCount][kBaseTypeCount] = {
    /* Ch    */ {Ch, WCh, VC, WVC, Ch, Ch, Ch, Ch, Ch, Ch, Ch, Ch, Ch, Ch, Ch, Ch, Ch, NA, Ch, WCh, Ch, Ch, NA, NA},
    /* WCh   */ {WCh, WCh, WCh, WVC, WCh, WCh, WCh, WCh, WCh, WCh, WCh, WCh, WCh, WCh, WCh, WCh, WCh, NA, WCh, WCh, WCh, WCh, NA, NA},
    /* VC    */ {VC, WCh, VC, WVC, VC, VC, VC, VC, VC, VC, VC, VC, VC, VC, VC, VC, VC, NA, VC, WVC, VC, VC, NA, NA},
    /* WVC   */ {WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, WVC, NA, WVC, WVC, WVC, WVC, NA, NA},
    /* i8    */ {Ch, WCh, VC, WVC, i8, i16, i32, i64, i16, u16, u32, sgl, dbl, ext, D, T, DT, NA, NA, NA, i8, Cur, NA, NA},
    /* i16   */ {Ch, WCh, VC, WVC, i16, i16, i32, i64, i16, u16, u32, sgl, dbl, ext, D, T, DT, NA, NA, NA, i16, Cur, NA, NA},
    /* i32   */ {Ch, WCh, VC, WVC, i32, i32, i32, i64, i32, i32, i64, sgl, dbl, ext, D, T, DT, NA, NA, NA, i32, Cur, NA, NA},
    /* i64   */ {Ch, WCh, VC, WVC, i64, i64, i64, i64, i64, i64, i64, sgl, dbl, ext, D, T, DT, NA, NA, NA, i64, Cur, NA, NA},
    /* u8    */ {Ch, WCh, VC, WVC, i16, i16, i32, i64, u8, u16, u32, sgl, dbl, ext, D, T, DT, NA, NA, NA, u8, Cur, NA, NA},
    /* u16   */ {Ch, WCh, VC, WVC, i32, i32, i32, i64, u16, u16, u32, sgl, dbl, ext, D, T, DT, NA, NA, NA, u16, Cur, NA, NA},
    /* u32   */ {Ch, WCh, VC, WVC, i64, i64, i64, i64, u32, u32, u32, sgl, dbl, ext, D, T, DT, NA, NA, NA, u32, Cur, NA, NA},
    /* sgl   */ {Ch, WCh, VC, WVC, sgl, sgl, sgl, sgl, sgl, sgl, sgl, sgl, dbl, ext, D, T, DT, NA, NA, NA, sgl, Cur, NA, NA},
    /* dbl   */ {Ch, WCh, VC, WVC, dbl, dbl, dbl, dbl, dbl, dbl, dbl, dbl, dbl, ext, D, T, DT, NA, NA, NA, dbl, Cur, NA, NA},
    /* ext   */ {Ch, WCh, VC, WVC, ext, ext, ext, ext, ext, ext, ext, ext, ext, ext, D, T, DT, NA, NA, NA, ext, Cur, NA, NA},
    /* D     */ {Ch, WCh, VC, WVC, D, D, D, D, D, D, D, D, D, D, D, DT, DT, NA, NA, NA, NA, NA, NA, NA},
    /* T     */ {Ch, WCh, VC, WVC, T, T, T, T, T, T, T, T, T, T, DT, T, DT, NA, NA, NA, NA, NA, NA, NA},
    /* DT    */ {Ch, WCh, VC, WVC, DT, DT, DT, DT, DT, DT, DT, DT, DT, DT, DT, DT, DT, NA, NA, NA, NA, NA, NA, NA},
    /* Blob  */ {NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA},
    /* Clob  */ {Ch, WCh, VC, WVC, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, Ch, WCh, NA, NA, NA, NA},
    /* WClob */ {WCh, WCh, WVC, WVC, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, WCh, WCh, NA, NA, NA, NA},
    /* Bool  */ {Ch, WCh, VC, WVC, i8, i16, i32, i64, u8, u16, u32, sgl, dbl, ext, NA, NA, NA, NA, NA, NA, Bool, NA, NA, NA},
    /* Cur   */ {Ch, WCh, VC, WVC, Cur, Cur, Cur, Cur, Cur, Cur, Cur, sgl, dbl, ext, NA, NA, NA, NA, NA, NA, NA, Cur, NA, NA},
    /* Byt   */ {NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA},
    /* VByt  */ {NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA, NA},
};

}  // namespace

// Rows and columns start at id 1, hence the minus one. E.g. left bftSignedInt8 (5) and right
// bftUnsignedInt16 (10) read row 4, column 9, giving u16. Swapped, row 9 column 4 gives i32.
uint8_t CommonArithmeticType(uint8_t left, uint8_t right) {
  if (!IsValidBaseType(left) || !IsValidBaseType(right)) return bftUnknown;
  return kArithmetic[left - 1][right - 1];
}

uint8_t CommonComparisonType(uint8_t left, uint8_t right) {
  if (!IsValidBaseType(left) || !IsValidBaseType(right)) return bftUnknown;
  // Equal types compare as themselves, except the CLOB kinds, which go to the table: CLOB against
  // CLOB reads Ch, wide CLOB against wide CLOB reads WCh.
  if (left == right && left != bftClob && left != bftWideClob) return left;
  auto isDateKind = [](uint8_t t) { return t == bftDate || t == bftTime || t == bftDateTime; };
  // A string against a date kind takes the date kind on either side, unlike the table: VARCHAR
  // against DATE reads VC from row 2, column 14, but here gives bftDate. IsStringType covers ids
  // 1..4 only, so a CLOB against a date still goes to the table.
  if (IsStringType(left) && isDateKind(right)) return right;
  if (isDateKind(left) && IsStringType(right)) return left;
  // All other pairs, such as two different numeric types, follow the arithmetic table with its
  // asymmetry.
  return kArithmetic[left - 1][right - 1];
}

}  // namespace duz
