// The scalar function library: lookup, evaluation by cases, result types,
// ROUND's modes and tolerance, MimeToBin.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sqlengine/sql/expr/expr_node.h"
#include "sqlengine/storage/records/field_type_catalogue.h"
#include "sqlengine/sql/expr/mime.h"
#include "sqlengine/sql/expr/round.h"
#include "sqlengine/sql/functions/function_library.h"
#include "value_builders.h"

namespace duz {
namespace {

using namespace duz::testing;

// One table-driven call. Type is only checked when the call raised nothing, so error rows may hold
// any type.
struct Call {
  const char* Name;
  std::vector<TORQVariant> Args;
  uint8_t Type;          // base type of the result
  const char* Expected;  // AsString() of the result, "NULL", or the error message
};

// The result as text; type is set only when the call raised nothing.
std::string Evaluate(const Call& c, int& type) {
  // An unknown name comes back as text, so one bad row fails only its own expectation.
  const TORQFunction* f = FindFunction(c.Name);
  if (!f) return "no such function";
  // Because the result starts as a non-null varchar, a row expecting NULL passes only if Evaluate
  // really clears it. The type check then sees the type the function set.
  TORQVariant result = Str("previous");
  std::string error = ErrorOf([&] { f->Evaluate(c.Args, result); });
  if (!error.empty()) return error;
  // Reached only when ErrorOf returned an empty message.
  type = result.Type();
  return result.IsNull() ? "NULL" : result.AsString();
}

// type starts at -1, so rows whose call raised skip the type check and compare only the error
// text.
void RunCalls(const std::vector<Call>& calls) {
  for (const Call& c : calls) {
    int type = -1;
    std::string got = Evaluate(c, type);
    EXPECT_EQ(got, c.Expected) << c.Name;
    if (type >= 0) {
      EXPECT_EQ(type, +c.Type) << c.Name;
    }
  }
}

// Lookup ignores case, and Name holds the upper-case spelling. COALESCE reports MaxArgs -1 and is
// called below with two and with three arguments. NOW takes none.
TEST(FunctionLibrary, LookupIgnoresCaseAndGivesArity) {
  const TORQFunction* f = FindFunction("substring");
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->Name, "SUBSTRING");
  EXPECT_EQ(f->MinArgs, 2);
  EXPECT_EQ(f->MaxArgs, 3);
  EXPECT_EQ(FindFunction("Coalesce")->MaxArgs, -1);
  EXPECT_EQ(FindFunction("NOW")->MinArgs, 0);
  EXPECT_EQ(FindFunction("MimeToBin")->MinArgs, 1);
  EXPECT_EQ(FindFunction("NOSUCH"), nullptr);
}

// A string argument keeps its type (Char stays Char, wide stays wide), while a non-string becomes
// varchar text, as UPPER of 12 gives "12". NULL gives NULL, except LENGTH, which gives 0.
// SUBSTRING counts from 1: start 2, length 3 of "abcdef" is "bcd". Start 0 acts like 1, and a
// start past the end or a negative length gives "". LENGTH of -123 counts the sign, giving 4. POS
// of an empty needle is 0.
TEST(FunctionLibrary, StringFunctions) {
  RunCalls({
      {"UPPER", {Str("caf\xE9")}, bftVarchar, "CAF\xC9"},
      {"LOWER", {Str("ABC", bftChar)}, bftChar, "abc"},
      {"UPPER", {Wide(u"\u00e9t\u00e9")}, bftWideVarchar, "\xC9T\xC9"},
      {"UPPER", {Null(bftVarchar)}, bftVarchar, "NULL"},
      {"UPPER", {I32(12)}, bftVarchar, "12"},
      {"TRIM", {Str(" \t a b \r\n")}, bftVarchar, "a b"},
      {"LTRIM", {Str("  a ")}, bftVarchar, "a "},
      {"RTRIM", {Str("  a ")}, bftVarchar, "  a"},
      {"SUBSTRING", {Str("abcdef"), I32(2), I32(3)}, bftVarchar, "bcd"},
      {"SUBSTRING", {Str("abcdef"), I32(4)}, bftVarchar, "def"},
      {"SUBSTRING", {Str("abcdef"), I32(0), I32(2)}, bftVarchar, "ab"},
      {"SUBSTRING", {Str("abc"), I32(5), I32(2)}, bftVarchar, ""},
      {"SUBSTRING", {Str("abc"), I32(1), I32(-1)}, bftVarchar, ""},
      {"SUBSTRING", {Wide(u"\u00e9t\u00e9"), I32(2), I32(1)}, bftWideVarchar, "t"},
      {"SUBSTRING", {Null(bftVarchar), I32(1)}, bftVarchar, "NULL"},
      {"LENGTH", {Str("abc")}, bftSignedInt32, "3"},
      {"LENGTH", {Null(bftVarchar)}, bftSignedInt32, "0"},
      {"LENGTH", {I32(-123)}, bftSignedInt32, "4"},
      {"LENGTH", {Wide(u"\u00e9t\u00e9")}, bftSignedInt32, "3"},
      {"POS", {Str("cd"), Str("abcdcd")}, bftSignedInt32, "3"},
      {"POSITION", {Str("x"), Str("abc")}, bftSignedInt32, "0"},
      {"POS", {Str(""), Str("abc")}, bftSignedInt32, "0"},
      {"POS", {Null(bftVarchar), Str("abc")}, bftSignedInt32, "NULL"},
  });
}

// ABS and SQR keep their argument's numeric type. CEIL, FLOOR and SIGN return int32, and FLOOR of
// 1e20 raises because it cannot fit. Square root of -1, log of 0, acos of 2 and a negative base
// with a fractional exponent raise an invalid-operation error. EXP(1000) raises overflow. RAND(1)
// can only be 0.
TEST(FunctionLibrary, MathematicalFunctions) {
  RunCalls({
      {"ABS", {I32(-5)}, bftSignedInt32, "5"},
      {"ABS", {Cur(-1.5)}, bftCurrency, "1.5"},
      {"ABS", {Dbl(-0.25)}, bftDouble, "0.25"},
      {"ABS", {Null(bftSignedInt32)}, bftSignedInt32, "NULL"},
      {"SQR", {I32(-7)}, bftSignedInt32, "49"},
      {"SQR", {Dbl(1.5)}, bftDouble, "2.25"},
      {"CEIL", {Dbl(2.1)}, bftSignedInt32, "3"},
      {"CEIL", {Dbl(-2.1)}, bftSignedInt32, "-2"},
      {"FLOOR", {Dbl(-2.1)}, bftSignedInt32, "-3"},
      {"FLOOR", {Dbl(1e20)}, bftSignedInt32, "Invalid floating point operation"},
      {"SIGN", {Dbl(-0.5)}, bftSignedInt32, "-1"},
      {"SIGN", {I32(0)}, bftSignedInt32, "0"},
      {"SIGN", {Cur(3)}, bftSignedInt32, "1"},
      {"SQRT", {I32(16)}, bftDouble, "4"},
      {"SQRT", {I32(-1)}, bftDouble, "Invalid floating point operation"},
      {"LOG", {Dbl(1)}, bftDouble, "0"},
      {"LOG", {Dbl(0)}, bftDouble, "Invalid floating point operation"},
      {"EXP", {I32(0)}, bftDouble, "1"},
      {"EXP", {I32(1000)}, bftDouble, "Floating point overflow"},
      {"COS", {I32(0)}, bftDouble, "1"},
      {"SIN", {I32(0)}, bftDouble, "0"},
      {"ATAN", {I32(0)}, bftDouble, "0"},
      {"ACOS", {I32(2)}, bftDouble, "Invalid floating point operation"},
      {"ASIN", {I32(1)}, bftDouble, "1.5707963267949"},
      {"POWER", {I32(2), I32(10)}, bftDouble, "1024"},
      {"POWER", {I32(-8), Dbl(0.5)}, bftDouble, "Invalid floating point operation"},
      {"POWER", {Null(bftDouble), I32(2)}, bftDouble, "NULL"},
      {"RAND", {I32(1)}, bftSignedInt32, "0"},
  });
  TORQVariant r;
  std::vector<TORQVariant> args = {I32(10)};
  // RAND(n) returns an int32 in [0, n). Fifty draws with n = 10 are checked against both bounds.
  for (int i = 0; i < 50; ++i) {
    FindFunction("RAND")->Evaluate(args, r);
    EXPECT_GE(r.AsInt32(), 0);
    EXPECT_LT(r.AsInt32(), 10);
  }
}

TEST(FunctionLibrary, RoundThroughTheFunction) {
  RunCalls({
      {"ROUND", {Dbl(2.5)}, bftSignedInt32, "2"},
      {"ROUND", {Dbl(3.5)}, bftSignedInt32, "4"},
      {"ROUND", {Dbl(2.675), I32(2), Str("HALFUP")}, bftDouble, "2.68"},
      {"ROUND", {Dbl(-2.5), I32(0), Str("halfup")}, bftDouble, "-3"},
      {"ROUND", {I32(1234), I32(-2)}, bftDouble, "1200"},
      {"ROUND", {Dbl(2.675), I32(2), I32(5)}, bftDouble, "2.68"},
      {"ROUND", {Dbl(1.5), I32(0), Str("SIDEWAYS")}, bftDouble, "Unknown rounding mode: 'SIDEWAYS'"},
      {"ROUND", {Dbl(1.5), I32(0), I32(10)}, bftDouble, "Unknown rounding mode: '10'"},
      {"ROUND", {Dbl(2.5), I32(0), Str("RndUp")}, bftDouble, "3"},
      {"ROUND", {Null(bftDouble), I32(2)}, bftDouble, "NULL"},
  });
}

// The nine modes on ties, near-ties and plain values, both signs (the
// rounding the expression nodes and ROUND of this library share).
TEST(Round, ModesByCase) {
  // X is rounded to Digits places under Mode, and the result must equal Expected.
  struct Row {
    double X;
    int Digits;
    int Mode;
    double Expected;
  } rows[] = {
      {2.5, 0, rmHalfEven, 2},     {3.5, 0, rmHalfEven, 4},     {-2.5, 0, rmHalfEven, -2},
      {2.675, 2, rmHalfEven, 2.68}, {2.665, 2, rmHalfEven, 2.66}, {1234, -2, rmHalfEven, 1200},
      {1250, -2, rmHalfEven, 1200}, {1350, -2, rmHalfEven, 1400},
      {2.5, 0, rmHalfPos, 3},      {-2.5, 0, rmHalfPos, -2},    {2.5, 0, rmHalfNeg, 2},
      {-2.5, 0, rmHalfNeg, -3},    {2.5, 0, rmHalfDown, 2},     {-2.5, 0, rmHalfDown, -2},
      {2.5, 0, rmHalfUp, 3},       {-2.5, 0, rmHalfUp, -3},     {2.675, 2, rmHalfUp, 2.68},
      {1.005, 2, rmHalfUp, 1.01},  {2.6, 0, rmHalfUp, 3},       {2.4, 0, rmHalfUp, 2},
      {2.7, 0, rmRndNeg, 2},       {-2.3, 0, rmRndNeg, -3},     {2.0, 0, rmRndNeg, 2},
      {2.3, 0, rmRndPos, 3},       {-2.7, 0, rmRndPos, -2},     {3.0, 0, rmRndPos, 3},
      {2.7, 0, rmRndDown, 2},      {-2.7, 0, rmRndDown, -2},    {0.29, 1, rmRndDown, 0.2},
      {2.3, 0, rmRndUp, 3},        {-2.3, 0, rmRndUp, -3},      {1.1, 1, rmRndUp, 1.1},
      {1234.5678, 2, rmRndUp, 1234.57}, {0.0, 0, rmRndNeg, 0},  {-1249, -2, rmHalfUp, -1200},
  };
  // 2.675 and 2.665 cannot be stored exactly, yet they are treated as ties: half-even gives 2.68
  // and 2.66, and half-up turns 1.005 into 1.01. The rows also show each mode. HalfPos, HalfNeg,
  // HalfDown and HalfUp send ties toward +infinity, toward -infinity, toward zero and away from
  // zero. RndNeg, RndPos, RndDown and RndUp give floor, ceiling, truncation and away from zero, so
  // -2.3 under RndUp gives -3.
  for (const Row& r : rows) {
    EXPECT_DOUBLE_EQ(RoundTo(r.X, r.Digits, r.Mode), r.Expected)
        << r.X << " digits " << r.Digits << " mode " << r.Mode;
  }
  // NaN and infinity pass through unchanged instead of raising.
  EXPECT_TRUE(std::isnan(RoundTo(NAN, 2, rmHalfUp)));
  EXPECT_TRUE(std::isinf(RoundTo(INFINITY, 2, rmHalfUp)));
}

// TOSTRING prints with a picture. TODATE's result type follows its picture's items, so "HH:NN
// AMPM" gives bftTime. EXTRACT part names ignore case and also accept text, which is read as a
// date-time. An unknown part such as WEEK raises, and a NULL value gives NULL.
TEST(FunctionLibrary, DateFunctions) {
  RunCalls({
      {"TOSTRING", {Date(2026, 12, 9), Str("DD/MM/YYYY")}, bftVarchar, "09/12/2026"},
      {"TOSTRING", {Stamp(2026, 12, 9, 22, 30), Str("HH12:NN AMPM")}, bftVarchar, "10:30 PM"},
      {"TOSTRING", {Null(bftDate), Str("DD")}, bftVarchar, "NULL"},
      {"TODATE", {Str("09/12/26"), Str("DD/MM/YY")}, bftDate, "09/12/2026"},
      {"TODATE", {Str("09/12/31"), Str("DD/MM/YY")}, bftDate, "09/12/1931"},
      {"TODATE", {Str("10:30 PM"), Str("HH:NN AMPM")}, bftTime, "22:30:00"},
      {"TODATE", {Str("2026-12-09 08:00"), Str("YYYY-MM-DD HH24:NN")}, bftDateTime, "09/12/2026 08:00:00"},
      {"TODATE", {Null(bftVarchar), Str("DD/MM/YY")}, bftDate, "NULL"},
      {"TODATE", {Str("10:30 XM"), Str("HH:NN AMPM")}, bftTime,
       "AM/PM word expected, but 'XM' found - Native error: 30129"},
      {"EXTRACT", {Str("YEAR"), Date(2026, 12, 9)}, bftSignedInt32, "2026"},
      {"EXTRACT", {Str("month"), Stamp(2026, 12, 9, 22, 30, 15)}, bftSignedInt32, "12"},
      {"EXTRACT", {Str("DAY"), Str("09/12/2026 22:30:15")}, bftSignedInt32, "9"},
      {"EXTRACT", {Str("HOUR"), Time(22, 30, 15)}, bftSignedInt32, "22"},
      {"EXTRACT", {Str("MINUTE"), Stamp(2026, 12, 9, 22, 30, 15)}, bftSignedInt32, "30"},
      {"EXTRACT", {Str("SECOND"), Time(22, 30, 15)}, bftSignedInt32, "15"},
      {"EXTRACT", {Str("YEAR"), Null(bftDate)}, bftSignedInt32, "NULL"},
      {"EXTRACT", {Str("WEEK"), Date(2026, 12, 9)}, bftSignedInt32, "Invalid part of a date or time: 'WEEK'"},
  });
  // The clock functions are read one after another, so only their order is checked:
  // CURRENT_TIMESTAMP, then NOW, then SYSDATE, none later than the next. CURRENT_DATE is compared
  // with the date part of NOW's timestamp.
  TORQVariant before, after, now, today;
  std::vector<TORQVariant> none;
  FindFunction("CURRENT_TIMESTAMP")->Evaluate(none, before);
  FindFunction("NOW")->Evaluate(none, now);
  FindFunction("SYSDATE")->Evaluate(none, after);
  FindFunction("CURRENT_DATE")->Evaluate(none, today);
  EXPECT_EQ(+now.Type(), +bftDateTime);
  EXPECT_NE(before.Compare(now), crGreater);
  EXPECT_NE(now.Compare(after), crGreater);
  EXPECT_EQ(+today.Type(), +bftDate);
  EXPECT_EQ(today.AsDate(), now.AsTimeStamp().Date);
  TORQVariant time;
  FindFunction("CURRENT_TIME")->Evaluate(none, time);
  EXPECT_EQ(+time.Type(), +bftTime);
}

// CAST's second argument is an advanced type code, and an optional third gives a string size that
// truncates ("abcdef" at 3 gives "abc"). Double 3.9 cast to smallint gives 3. Text that does not
// parse and an unknown target code each raise. COALESCE returns the first non-null argument with
// that argument's own type, as varchar "a" shows. When every argument is null, the result is a
// NULL typed double, matching the fold of int32 with double.
TEST(FunctionLibrary, CastAndCoalesce) {
  RunCalls({
      {"CAST", {Str("42"), I32(aftInteger)}, bftSignedInt32, "42"},
      {"CAST", {Dbl(3.9), I32(aftSmallint)}, bftSignedInt16, "3"},
      {"CAST", {I32(5), I32(aftString), I32(10)}, bftVarchar, "5"},
      {"CAST", {Str("abcdef"), I32(aftString), I32(3)}, bftVarchar, "abc"},
      {"CAST", {Str("09/12/2026"), I32(aftDate)}, bftDate, "09/12/2026"},
      {"CAST", {Str("abc"), I32(aftMemo)}, bftClob, "abc"},
      {"CAST", {Null(bftVarchar), I32(aftDouble)}, bftDouble, "NULL"},
      {"CAST", {Str("x"), I32(aftInteger)}, bftSignedInt32, "'x' is not a valid integer value"},
      {"CAST", {Str("x"), I32(40)}, 0, "Cannot convert an expression to specified type: '40' - Native error: 30077"},
      {"COALESCE", {Null(bftSignedInt32), I32(2), I32(3)}, bftSignedInt32, "2"},
      {"COALESCE", {Str("a"), I32(2)}, bftVarchar, "a"},
      {"COALESCE", {Null(bftSignedInt32), Null(bftDouble)}, bftDouble, "NULL"},
  });
}

// MIMETOBIN decodes base64 text into a BLOB. Each '=' of padding drops one byte from the output,
// and a CR/LF inside the text is skipped. A NULL argument gives a NULL BLOB.
TEST(FunctionLibrary, MimeToBin) {
  RunCalls({
      {"MIMETOBIN", {Str("QUJD")}, bftBlob, "ABC"},
      {"MIMETOBIN", {Str("QUI=")}, bftBlob, "AB"},
      {"MIMETOBIN", {Str("QQ==")}, bftBlob, "A"},
      {"MIMETOBIN", {Str("QU\r\nJD")}, bftBlob, "ABC"},
      {"MIMETOBIN", {Null(bftVarchar)}, bftBlob, "NULL"},
  });
  // A bitmap header split across lines decodes to the same bytes.
  std::string whole = "Qk06AAAAAAAAADYAAAAoAAAAAQAAAAEAAAABABgAAAAAAAQAAAAAAAAAAAAAAAAAAAAAAAAA/wAAAA==";
  // The same text with breaks at offsets 30 and 50, one of them preceded by a space, must decode
  // to exactly the same bytes.
  std::string split = whole.substr(0, 30) + "\r\n" + whole.substr(30, 20) + " \n" + whole.substr(50);
  std::string bytes = MimeDecode(whole);
  EXPECT_EQ(bytes.size(), 58u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(MimeDecode(split), bytes);
  // '+' and '/' are the two non-alphanumeric digits of the standard base64 alphabet.
  EXPECT_EQ(MimeDecode("+/+/"), "\xFB\xFF\xBF");
}

// ResultType works from argument types alone, with no evaluation. A TORQFunctionArg can also point
// at a constant value: TODATE reads its picture from it, and CAST reads its target code. Without
// that value TODATE falls back to date-time and CAST to unknown.
TEST(FunctionLibrary, ResultTypes) {
  auto type = [](const char* name, std::vector<TORQFunctionArg> args) {
    return +FindFunction(name)->ResultType(args);
  };
  TORQVariant datePicture = Str("DD/MM/YYYY"), timePicture = Str("HH:NN"), castTarget = I32(aftCurrency);
  EXPECT_EQ(type("UPPER", {{aftChar}}), +aftChar);
  EXPECT_EQ(type("UPPER", {{aftInteger}}), +aftString);
  EXPECT_EQ(type("SUBSTRING", {{aftWideString}, {aftInteger}}), +aftWideString);
  EXPECT_EQ(type("LENGTH", {{aftString}}), +aftInteger);
  EXPECT_EQ(type("ABS", {{aftCurrency}}), +aftCurrency);
  EXPECT_EQ(type("SQR", {{aftSmallint}}), +aftSmallint);
  EXPECT_EQ(type("ABS", {{aftUnknown}}), +aftUnknown);
  EXPECT_EQ(type("CEIL", {{aftDouble}}), +aftInteger);
  EXPECT_EQ(type("SQRT", {{aftInteger}}), +aftDouble);
  EXPECT_EQ(type("ROUND", {{aftDouble}}), +aftInteger);
  EXPECT_EQ(type("ROUND", {{aftDouble}, {aftInteger}}), +aftDouble);
  EXPECT_EQ(type("TODATE", {{aftString}, {aftString, &datePicture}}), +aftDate);
  EXPECT_EQ(type("TODATE", {{aftString}, {aftString, &timePicture}}), +aftTime);
  EXPECT_EQ(type("TODATE", {{aftString}, {aftString}}), +aftDateTime);
  EXPECT_EQ(type("TOSTRING", {{aftDate}, {aftString}}), +aftString);
  EXPECT_EQ(type("CAST", {{aftString}, {aftInteger, &castTarget}}), +aftCurrency);
  EXPECT_EQ(type("CAST", {{aftString}, {aftInteger}}), +aftUnknown);
  EXPECT_EQ(type("MIMETOBIN", {{aftString}}), +aftBlob);
  EXPECT_EQ(type("CURRENT_DATE", {}), +aftDate);
  // COALESCE folds its arguments' types from left to right.
  EXPECT_EQ(type("COALESCE", {{aftInteger}, {aftDouble}}), +aftDouble);
  EXPECT_EQ(type("COALESCE", {{aftDouble}, {aftCurrency}}), +aftCurrency);
  EXPECT_EQ(type("COALESCE", {{aftCurrency}, {aftDouble}}), +aftDouble);
  EXPECT_EQ(type("COALESCE", {{aftBlob}, {aftInteger}}), +aftUnknown);
}

// When both operands share a base type, the first advanced type is kept (AutoInc with Integer
// stays AutoInc). Otherwise their base types are combined, and the result is mapped back to an
// advanced type. Example: Word (uint16) with Shortint (int8) gives int32, which maps to Integer.
// Memo and Guid both fold with String to String.
TEST(ResultTypes, FoldAndTypeTableLookups) {
  struct Row {
    uint8_t First, Second, Expected;
  } rows[] = {
      {aftInteger, aftDouble, aftDouble},       // 1 + 0.01
      {aftAutoInc, aftInteger, aftAutoInc},     // same base type: the first
      {aftDouble, aftCurrency, aftCurrency},    // THEN 0.00 ELSE a currency column
      {aftCurrency, aftDouble, aftDouble},      // THEN a currency column ELSE 0.00
      {aftSmallint, aftWord, aftWord},          // int16 with uint16: the second
      {aftWord, aftShortint, aftInteger},       // uint16 with int8: int32, typed by the table's first row
      {aftByte, aftShortint, aftSmallint},
      {aftString, aftInteger, aftString},
      {aftMemo, aftString, aftString},
      {aftGuid, aftString, aftString},
      {aftBlob, aftString, aftUnknown},
  };
  for (const Row& r : rows)
    EXPECT_EQ(+FoldResultType(static_cast<TAdvancedFieldType>(r.First), static_cast<TAdvancedFieldType>(r.Second)),
              +r.Expected)
        << +r.First << "," << +r.Second;

  // Several advanced types share one base type: timestamp becomes date-time, graphic becomes BLOB,
  // guid becomes char and the cardinal autoinc becomes uint32. BaseToAdvancedType picks one
  // advanced type per base type, such as varchar to String and CLOB to Memo. An unmapped code
  // gives unknown in either direction.
  EXPECT_EQ(+AdvancedToBaseType(aftTimeStamp), +bftDateTime);
  EXPECT_EQ(+AdvancedToBaseType(aftGraphic), +bftBlob);
  EXPECT_EQ(+AdvancedToBaseType(aftAutoIncCardinal), +bftUnsignedInt32);
  EXPECT_EQ(+AdvancedToBaseType(aftGuid), +bftChar);
  EXPECT_EQ(+AdvancedToBaseType(37), +bftUnknown);
  EXPECT_EQ(+BaseToAdvancedType(bftDouble), +aftDouble);
  EXPECT_EQ(+BaseToAdvancedType(bftSignedInt32), +aftInteger);
  EXPECT_EQ(+BaseToAdvancedType(bftVarchar), +aftString);
  EXPECT_EQ(+BaseToAdvancedType(bftClob), +aftMemo);
  EXPECT_EQ(+BaseToAdvancedType(bftBlob), +aftBlob);
  EXPECT_EQ(+BaseToAdvancedType(bftBoolean), +aftBoolean);
  EXPECT_EQ(+BaseToAdvancedType(25), +aftUnknown);
}

}  // namespace
}  // namespace duz
