// Compare: NULL ordering, the common comparison type, locale-aware strings,
// partial and case-insensitive switches, and the errors.
#include <gtest/gtest.h>

#include "sqlengine/sql/value/orq_variant.h"
#include "value_builders.h"

namespace duz {
namespace {

using namespace duz::testing;

// Raw, Partial and CaseInsensitive go straight to Compare as its last three arguments. Expected
// holds one of the cr result codes.
struct CompareRow {
  const char* Name;
  TORQVariant Left, Right;
  bool Raw, Partial, CaseInsensitive;
  int Expected;
};

// In raw form, two NULLs give crNullEqual even when their types differ. Non-raw comparison folds
// the NULL results into ordinary ones, so a NULL sorts before every value. A number against text
// compares as text, so 10 sorts before '9'. Case-insensitivity also covers accented letters in
// wide strings.
TEST(VariantCompare, ResultsByCase) {
  // With Partial, a left string that begins with the whole right string compares equal, while a
  // left string shorter than the right still sorts first. Text against a date is read in
  // day/month/year order, and a time text also accepts the 12-hour PM form.
  CompareRow rows[] = {
      // NULLs come first; the raw form tells the cases apart
      {"both NULL, raw", Null(bftSignedInt32), Null(bftVarchar), true, false, false, crNullEqual},
      {"NULL left, raw", Null(bftSignedInt32), I32(1), true, false, false, crNullLess},
      {"NULL right, raw", I32(1), Null(bftSignedInt32), true, false, false, crNullGreater},
      {"both NULL", Null(bftSignedInt32), Null(bftSignedInt32), false, false, false, crEqual},
      {"NULL left", Null(bftVarchar), Str("a"), false, false, false, crLess},
      {"NULL right", Str("a"), Null(bftVarchar), false, false, false, crGreater},
      // strings through the locale order
      {"'abc' = 'ABC' case-insensitively", Str("abc"), Str("ABC"), false, false, true, crEqual},
      {"'abc' < 'ABC' case-sensitively", Str("abc"), Str("ABC"), false, false, false, crLess},
      {"accents after plain letters", Str("cote"), Str("c\xF4te"), false, false, false, crLess},
      {"wide, case-insensitive", Wide(u"\u00c9t\u00e9"), Wide(u"\u00e9T\u00c9"), false, false, true, crEqual},
      {"wide against 8-bit", Wide(u"b"), Str("a"), false, false, false, crGreater},
      {"fixed against varying", Str("abc", bftChar), Str("abd"), false, false, false, crLess},
      {"prefix, partial", Str("abcdef"), Str("abc"), false, true, false, crEqual},
      {"prefix, whole", Str("abcdef"), Str("abc"), false, false, false, crGreater},
      {"partial, left shorter", Str("ab"), Str("abc"), false, true, false, crLess},
      {"partial, wide", Wide(u"abcdef"), Wide(u"ABC"), false, true, true, crEqual},
      {"CLOB against string", Bytes("abc", bftClob), Str("abd"), false, false, false, crLess},
      {"two CLOBs compare as text", Bytes("ABC", bftClob), Bytes("abc", bftClob), false, false, true, crEqual},
      // numbers
      {"10 against '9' compares as text", I32(10), Str("9"), false, false, false, crLess},
      {"10 against 9", I32(10), I32(9), false, false, false, crGreater},
      {"int against double", I32(2), Dbl(2.5), false, false, false, crLess},
      {"double against currency", Dbl(1.5), Cur(1.5), false, false, false, crEqual},
      {"uint8 200 against int8 -1", Int(bftUnsignedInt8, 200), Int(bftSignedInt8, -1), false, false, false,
       crGreater},
      {"largeint", Int(bftSignedInt64, -5000000000LL), I32(0), false, false, false, crLess},
      {"cardinal", Int(bftUnsignedInt32, 4000000000u), Int(bftUnsignedInt32, 5), false, false, false, crGreater},
      {"extended", Ext(1.0L / 3), Ext(1.0L / 3), false, false, false, crEqual},
      {"false < true", Bool(false), Bool(true), false, false, false, crLess},
      {"boolean against integer", Bool(true), I32(1), false, false, false, crEqual},
      // dates: text against a date is read as a date
      {"date = its short text", Date(2026, 12, 9), Str("09/12/2026"), false, false, false, crEqual},
      {"date < a later text", Date(2026, 12, 9), Str("10/12/2026"), false, false, false, crLess},
      {"text on the left", Str("09/12/2026"), Date(2026, 12, 8), false, false, false, crGreater},
      {"date-time text", Stamp(2026, 12, 9, 10, 0), Str("09/12/2026 09:59:59"), false, false, false, crGreater},
      {"time text", Time(22, 30), Str("10:30 PM"), false, false, false, crEqual},
      {"date-time by day, then time", Stamp(2026, 12, 9, 23, 0), Stamp(2026, 12, 10, 1, 0), false, false, false,
       crLess},
      {"date against date-time", Date(2026, 12, 9), Stamp(2026, 12, 9, 0, 0, 1), false, false, false, crLess},
      {"bytes byte by byte", Bytes(std::string("\x01\x00", 2), bftBytes), Bytes("\x01\x01", bftBytes), false,
       false, false, crLess},
      {"bytes, shorter first", Bytes("ab", bftVarBytes), Bytes("abc", bftVarBytes), false, false, false, crLess},
  };
  // Compare is called on const rows, so it must leave both operands untouched.
  for (const CompareRow& r : rows) {
    EXPECT_EQ(r.Left.Compare(r.Right, r.Raw, r.Partial, r.CaseInsensitive), r.Expected) << r.Name;
  }
}

// Comparing two BLOBs fails with the unknown-type error 30047, not the incompatible-types error
// 30044. Text that does not parse as a date raises the conversion message, which has no native
// error number.
TEST(VariantCompare, Errors) {
  struct Row {
    const char* Name;
    TORQVariant Left, Right;
    const char* Message;
  } rows[] = {
      {"BLOB against string", Bytes("x", bftBlob), Str("x"),
       "Cannot compare Incompatible DataTypes: 'BLOB' and 'STRING' - Native error: 30044"},
      {"boolean against date", Bool(true), Date(2026, 1, 1),
       "Cannot compare Incompatible DataTypes: 'LOGICAL' and 'DATE' - Native error: 30044"},
      {"bytes against varbytes", Bytes("a", bftBytes), Bytes("a", bftVarBytes),
       "Cannot compare Incompatible DataTypes: 'BYTES' and 'VARBYTES' - Native error: 30044"},
      {"two BLOBs", Bytes("x", bftBlob), Bytes("x", bftBlob), "Unknown DataType: 'BLOB' - Native error: 30047"},
      {"date against text that is no date", Date(2026, 1, 1), Str("abc"), "'abc' is not a valid date"},
  };
  for (const Row& r : rows) {
    // Only the thrown message is checked; the return value of Compare is discarded.
    EXPECT_EQ(ErrorOf([&] { r.Left.Compare(r.Right); }), r.Message) << r.Name;
  }
}

// Comparing an integer with text does not convert either operand in place. Both keep their types
// afterwards, and the integer still reads 10.
TEST(VariantCompare, OperandsAreNotChanged) {
  TORQVariant left = I32(10), right = Str("9");
  left.Compare(right);
  EXPECT_EQ(+left.Type(), +bftSignedInt32);
  EXPECT_EQ(+right.Type(), +bftVarchar);
  EXPECT_EQ(left.AsInt32(), 10);
}

}  // namespace
}  // namespace duz
