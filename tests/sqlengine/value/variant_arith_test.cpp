// Add, multiply, divide and negate: NULL rules, the common arithmetic type,
// the results in that type and the error messages with their numbers.
#include <gtest/gtest.h>

#include "sqlengine/sql/value/orq_variant.h"
#include "value_builders.h"

namespace duz {
namespace {

using namespace duz::testing;

// kSub has no method of its own; Evaluate builds it from Negate followed by Add.
enum Op { kAdd, kMul, kDiv, kSub };

// Left receives the result of the operation in place, which is why rows are held by non-const
// reference.
struct ArithRow {
  const char* Name;
  Op Operation;
  TORQVariant Left, Right;
  uint8_t Type;          // of the result
  const char* Expected;  // AsString() of the result, "NULL", or the error message
};

// Runs the operation on r.Left and returns either the thrown message or the result read back as
// text. The result type is checked only when nothing was thrown, so error rows leave Type as 0.
std::string Evaluate(ArithRow& r) {
  std::string error = ErrorOf([&] {
    switch (r.Operation) {
      case kAdd: r.Left.Add(r.Right); break;
      case kMul: r.Left.Multiply(r.Right); break;
      case kDiv: r.Left.Divide(r.Right); break;
      case kSub: {
        // Right is copied before Negate so the row keeps its operand as given. Negating an
        // unsigned type widens it: byte 10 becomes SMALLINT -10, so byte 5 - byte 10 gives
        // SMALLINT -5 instead of wrapping.
        TORQVariant negated = r.Right;
        negated.Negate();
        r.Left.Add(negated);
        break;
      }
    }
  });
  if (!error.empty()) return error;
  // Unary plus promotes the uint8_t type codes to int, so gtest prints them as numbers rather than
  // as characters.
  EXPECT_EQ(+r.Left.Type(), +r.Type) << r.Name;
  // IsNull must be tested first because a NULL reads as an empty string through AsString.
  return r.Left.IsNull() ? "NULL" : r.Left.AsString();
}

// The result type depends on operand order as well as on the types. For example, int8 + uint16
// gives uint16 but uint16 + int8 gives int32, and double + currency gives currency but currency +
// double gives double. A NULL on the left keeps its own type, except a NULL string, which takes
// the right operand whole.
TEST(VariantArithmetic, ResultsByCase) {
  // Integer results wrap in the result type: int8 100 + 100 = 200, which reads as 200 - 256 = -56,
  // and the LARGEINT minimum / -1 stays at the minimum. Integer division truncates toward zero, so
  // -7 / 2 gives -3.
  ArithRow rows[] = {
      // NULLs
      {"NULL + 5", kAdd, Null(bftSignedInt32), I32(5), bftSignedInt32, "NULL"},
      {"5 + NULL", kAdd, I32(5), Null(bftSignedInt32), bftSignedInt32, "NULL"},
      {"'a' + NULL", kAdd, Str("a"), Null(bftSignedInt32), bftVarchar, "a"},
      {"NULL string + 5 takes the 5", kAdd, Null(bftVarchar), I32(5), bftSignedInt32, "5"},
      {"NULL string + NULL", kAdd, Null(bftVarchar), Null(bftVarchar), bftVarchar, "NULL"},
      {"NULL * 2", kMul, Null(bftDouble), I32(2), bftDouble, "NULL"},
      {"2 * NULL", kMul, I32(2), Null(bftDouble), bftSignedInt32, "NULL"},
      {"NULL / 2", kDiv, Null(bftSignedInt32), I32(2), bftSignedInt32, "NULL"},
      {"2 / NULL", kDiv, I32(2), Null(bftSignedInt32), bftSignedInt32, "NULL"},
      // strings concatenate
      {"'1' + 2", kAdd, Str("1"), I32(2), bftVarchar, "12"},
      {"1 + '2'", kAdd, I32(1), Str("2"), bftVarchar, "12"},
      {"fixed + varying", kAdd, Str("ab", bftChar), Str("cd"), bftVarchar, "abcd"},
      {"wide + 8-bit", kAdd, Wide(u"\u00e9"), Str("t\xE9"), bftWideVarchar, "\xE9t\xE9"},
      {"text + date", kAdd, Str("le "), Date(2026, 12, 9), bftVarchar, "le 09/12/2026"},
      // numbers in the common type
      {"1 + 0.01", kAdd, I32(1), Dbl(0.01), bftDouble, "1.01"},
      {"int8 + uint16 gives uint16", kAdd, Int(bftSignedInt8, 1), Int(bftUnsignedInt16, 2), bftUnsignedInt16, "3"},
      {"uint16 + int8 gives int32", kAdd, Int(bftUnsignedInt16, 1), Int(bftSignedInt8, -2), bftSignedInt32, "-1"},
      {"double + currency gives currency", kAdd, Dbl(0.5), Cur(1), bftCurrency, "1.5"},
      {"currency + double gives double", kAdd, Cur(1), Dbl(0.5), bftDouble, "1.5"},
      {"largeint", kAdd, Int(bftSignedInt64, 4000000000LL), I32(1), bftSignedInt64, "4000000001"},
      {"int8 wraps in its type", kAdd, Int(bftSignedInt8, 100), Int(bftSignedInt8, 100), bftSignedInt8, "-56"},
      {"boolean + boolean is OR", kAdd, Bool(false), Bool(true), bftBoolean, "True"},
      {"boolean + integer", kAdd, Bool(true), I32(2), bftSignedInt32, "3"},
      // dates and times
      {"date + 1 day", kAdd, Date(2026, 12, 31), I32(1), bftDate, "01/01/2027"},
      {"date + time", kAdd, Date(2026, 12, 9), Time(22, 30), bftDateTime, "09/12/2026 22:30:00"},
      {"date-time + time carries into the day", kAdd, Stamp(2026, 12, 9, 23, 0), Time(2, 0), bftDateTime,
       "10/12/2026 01:00:00"},
      {"time + time wraps past midnight", kAdd, Time(23, 0), Time(2, 0), bftTime, "01:00:00"},
      {"date - 1 day", kSub, Date(2027, 1, 1), I32(1), bftDate, "31/12/2026"},
      // subtraction is the addition of the negated value
      {"10 - 3", kSub, I32(10), I32(3), bftSignedInt32, "7"},
      {"10 - word 5", kSub, I32(10), Int(bftUnsignedInt16, 5), bftSignedInt32, "5"},
      {"byte 5 - byte 10", kSub, Int(bftUnsignedInt8, 5), Int(bftUnsignedInt8, 10), bftSignedInt16, "-5"},
      {"2.5 - 1", kSub, Dbl(2.5), I32(1), bftDouble, "1.5"},
      // multiply
      {"6 * 7", kMul, I32(6), I32(7), bftSignedInt32, "42"},
      {"currency * integer", kMul, Cur(2.5), I32(2), bftCurrency, "5"},
      {"integer * single", kMul, I32(3), Sgl(0.5f), bftSingle, "1.5"},
      {"boolean * boolean", kMul, Bool(false), Bool(true), bftBoolean, "True"},
      {"boolean * boolean, both false", kMul, Bool(false), Bool(false), bftBoolean, "False"},
      // divide
      {"7 / 2", kDiv, I32(7), I32(2), bftSignedInt32, "3"},
      {"-7 / 2 truncates toward zero", kDiv, I32(-7), I32(2), bftSignedInt32, "-3"},
      {"7 / 2.0", kDiv, I32(7), Dbl(2.0), bftDouble, "3.5"},
      {"float column / 100", kDiv, Dbl(19.6), I32(100), bftDouble, "0.196"},
      {"currency / 4", kDiv, Cur(10), I32(4), bftCurrency, "2.5"},
      {"largeint minimum / -1 wraps", kDiv, Int(bftSignedInt64, INT64_MIN), Int(bftSignedInt64, -1),
       bftSignedInt64, "-9223372036854775808"},
  };
  // Evaluate writes into each row's Left, so the loop binds by non-const reference and names the
  // row in any failure.
  for (ArithRow& r : rows) {
    EXPECT_EQ(Evaluate(r), r.Expected) << r.Name;
  }
}

TEST(VariantArithmetic, ErrorsWithTheirNumbers) {
  ArithRow rows[] = {
      {"1 / 0", kDiv, I32(1), I32(0), 0, "Division error: Division by zero - Native error: 30128"},
      {"1.0 / 0", kDiv, Dbl(1), Dbl(0), 0, "Division error: Floating point division by zero - Native error: 30128"},
      {"0.0 / 0", kDiv, Dbl(0), I32(0), 0, "Division error: Invalid floating point operation - Native error: 30128"},
      {"overflow", kDiv, Dbl(1e300), Dbl(1e-300), 0, "Division error: Floating point overflow - Native error: 30128"},
      {"single overflow", kDiv, Sgl(1e30f), Sgl(1e-30f), 0,
       "Division error: Floating point overflow - Native error: 30128"},
      {"BLOB + text", kAdd, Bytes("x", bftBlob), Str("y"),  0,
       "Not numeric argument in numeric operator '+' - Native error: 30124"},
      {"bytes + bytes", kAdd, Bytes("x", bftBytes), Bytes("y", bftBytes), 0,
       "Not numeric argument in numeric operator '+' - Native error: 30124"},
      {"date + boolean", kAdd, Date(2026, 1, 1), Bool(true), 0,
       "Not numeric argument in numeric operator '+' - Native error: 30124"},
      {"text * 2", kMul, Str("a"), I32(2), 0, "Not numeric argument in numeric operator '*' - Native error: 30126"},
      {"date * 2", kMul, Date(2026, 1, 1), I32(2), 0,
       "Not numeric argument in numeric operator '*' - Native error: 30126"},
      {"text / 2", kDiv, Str("4"), I32(2), 0, "Not numeric argument in numeric operator '/' - Native error: 30127"},
      {"boolean / boolean", kDiv, Bool(true), Bool(true), 0,
       "Not numeric argument in numeric operator '/' - Native error: 30127"},
      {"time - time", kSub, Time(1, 0), Time(0, 30), 0,
       "Cannot invert value with not numeric type 'TIME' - Native error: 30123"},
  };
  for (ArithRow& r : rows) {
    EXPECT_EQ(Evaluate(r), r.Expected) << r.Name;
  }
}

// Negate works in place. Unsigned types widen to a signed type that holds the result: CARDINAL
// 4000000000 becomes LARGEINT -4000000000. A boolean is inverted, and a NULL stays NULL with its
// type, even TIME, which cannot be negated otherwise.
TEST(VariantArithmetic, Negate) {
  struct Row {
    const char* Name;
    TORQVariant Value;
    uint8_t Type;
    const char* Expected;
  } rows[] = {
      {"integer", I32(5), bftSignedInt32, "-5"},
      {"int8", Int(bftSignedInt8, -3), bftSignedInt8, "3"},
      {"byte widens", Int(bftUnsignedInt8, 200), bftSignedInt16, "-200"},
      {"word widens", Int(bftUnsignedInt16, 5), bftSignedInt32, "-5"},
      {"cardinal widens", Int(bftUnsignedInt32, 4000000000u), bftSignedInt64, "-4000000000"},
      {"double", Dbl(2.5), bftDouble, "-2.5"},
      {"extended", Ext(-0.5L), bftExtended, "0.5"},
      {"currency", Cur(1.25), bftCurrency, "-1.25"},
      {"boolean", Bool(true), bftBoolean, "False"},
      {"NULL stays NULL", Null(bftTime), bftTime, "NULL"},
      {"time", Time(1, 0), 0, "Cannot invert value with not numeric type 'TIME' - Native error: 30123"},
      {"date-time", Stamp(2026, 1, 1, 0, 0), 0,
       "Cannot invert value with not numeric type 'DATETIME' - Native error: 30123"},
      {"text", Str("5"), 0, "Cannot invert value with not numeric type 'STRING' - Native error: 30123"},
      {"BLOB", Bytes("5", bftBlob), 0, "Cannot invert value with not numeric type 'BLOB' - Native error: 30123"},
  };
  for (Row& r : rows) {
    // The type and the text are checked only when Negate did not throw; otherwise the message
    // alone is compared.
    std::string got = ErrorOf([&] { r.Value.Negate(); });
    if (got.empty()) {
      EXPECT_EQ(+r.Value.Type(), +r.Type) << r.Name;
      got = r.Value.IsNull() ? "NULL" : r.Value.AsString();
    }
    EXPECT_EQ(got, r.Expected) << r.Name;
  }
  // 1899-12-30 is day 693594, so negating it gives day -693594. Unlike TIME and DATETIME, a DATE
  // can be negated, which is what lets date - 1 day go through Negate and Add.
  TORQVariant date = Date(1899, 12, 30);
  date.Negate();  // the day number changes sign
  EXPECT_EQ(date.AsDate(), -693594);
}

// Add changes only the left value. The right operand keeps its type and value even when the left
// becomes a double or text.
TEST(VariantArithmetic, RightOperandIsUnchanged) {
  TORQVariant left = I32(1), right = Dbl(0.5);
  left.Add(right);
  EXPECT_EQ(+right.Type(), +bftDouble);
  EXPECT_EQ(right.AsDouble(), 0.5);
  TORQVariant text = Str("x");
  TORQVariant number = I32(3);
  text.Add(number);
  EXPECT_EQ(+number.Type(), +bftSignedInt32);
}

}  // namespace
}  // namespace duz
