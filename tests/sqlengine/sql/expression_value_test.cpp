/*
 * Table-driven checks that value expressions evaluate to the expected runtime type, text and
 * declared result type. EvaluateValue parses with ParseValue and calls Evaluate without binding
 * any rows, so the cases use only literals, functions and casts. It reads the variant's Type, its
 * null flag and AsString, together with the expression's ResultType. The runtime type and the
 * declared type can differ: CASE WHEN 1 = 1 THEN 1 ELSE 0.5 END yields a signed 32-bit value but
 * declares aftDouble. Separate tests cover MimeToBin, parameter substitution, where parsing stops,
 * and the non-throwing validity check.
 */
#include <gtest/gtest.h>

#include "memory_rows.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/sql/expr/expression.h"
#include "sqlengine/sql/lexer/sql_params.h"

namespace duz {
namespace {

using test::Int;

// Parses `text` as a value expression and evaluates it without a row.
struct Result {
  // This is the runtime variant type, which can differ from resultType.
  uint8_t type;
  bool null;
  // Left empty for NULL, so the null flag is what distinguishes a NULL from an empty string.
  std::string text;
  TAdvancedFieldType resultType;
};

// This uses EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in a
// function that returns a value. A failure is recorded and evaluation still runs.
Result EvaluateValue(const std::string& text) {
  TORQLexer lexer(text, true);
  EXPECT_TRUE(lexer.GetNextCommand());
  TORQExpression e;
  EXPECT_TRUE(e.ParseValue(lexer));
  const TORQVariant& v = e.Evaluate();
  return {v.Type(), v.IsNull(), v.IsNull() ? "" : v.AsString(), e.ResultType()};
}

// A null text expects NULL; resultType is compared with ResultType().
struct ValueCase {
  const char* sql;
  uint8_t type;
  const char* text;  // nullptr: NULL
  TAdvancedFieldType resultType;
};

class ExpressionValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ExpressionValue, EvaluatesAndTypes) {
  const ValueCase& c = GetParam();
  Result r = EvaluateValue(c.sql);
  EXPECT_EQ(r.type, c.type) << c.sql;
  if (c.text) {
    EXPECT_FALSE(r.null) << c.sql;
    EXPECT_EQ(r.text, c.text) << c.sql;
  } else {
    EXPECT_TRUE(r.null) << c.sql;
  }
  EXPECT_EQ(r.resultType, c.resultType) << c.sql;
}

// Operators group left to right: "2 * 7 / 4" is 14 / 4, which gives 3 in integer division, whereas
// 2 * (7 / 4) would give 2. 2147483646 stays a 32-bit integer, but 2147483647 already becomes
// aftLargeint. ROUND without a mode rounds ties to even, so 2.5 gives 2 and 3.5 gives 4. "'1' + 2"
// concatenates because the left operand is text. LENGTH(NULL) gives 0, not NULL.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressionValue,
    ::testing::Values(
        // arithmetic in the common type, left to right
        ValueCase{"1 + 0.01", bftDouble, "1.01", aftDouble}, ValueCase{"7 / 2", bftSignedInt32, "3", aftInteger},
        ValueCase{"7 / 2.0", bftDouble, "3.5", aftDouble}, ValueCase{"10 - 2 - 3", bftSignedInt32, "5", aftInteger},
        ValueCase{"2 * 3 + 4", bftSignedInt32, "10", aftInteger},
        ValueCase{"-(1 + 2) * 3", bftSignedInt32, "-9", aftInteger},
        ValueCase{"2 * 7 / 4", bftSignedInt32, "3", aftInteger},
        ValueCase{"3000000000 + 1", bftSignedInt64, "3000000001", aftLargeint},
        ValueCase{"NULL + 5", bftSignedInt32, nullptr, aftInteger},
        ValueCase{"'a' + NULL", bftVarchar, "a", aftString},
        // ROUND and the mathematical functions
        ValueCase{"ROUND(2.5)", bftSignedInt32, "2", aftInteger}, ValueCase{"ROUND(3.5)", bftSignedInt32, "4", aftInteger},
        ValueCase{"ROUND(2.675, 2, HALFUP)", bftDouble, "2.68", aftDouble},
        ValueCase{"ROUND(-2.5, 0, HALFUP)", bftDouble, "-3", aftDouble},
        ValueCase{"ROUND(1234, -2)", bftDouble, "1200", aftDouble},
        ValueCase{"ROUND(2.345, 2)", bftDouble, "2.34", aftDouble},
        ValueCase{"ROUND(-2.7, 0, RNDDOWN)", bftDouble, "-2", aftDouble},
        ValueCase{"ROUND(1.5, 400)", bftDouble, "1.5", aftDouble},
        ValueCase{"ROUND(2.1, 0, RNDUP)", bftDouble, "3", aftDouble},
        ValueCase{"ROUND(-2.1, 0, RNDNEG)", bftDouble, "-3", aftDouble},
        ValueCase{"ROUND(2.5, 0, HALFDOWN)", bftDouble, "2", aftDouble},
        ValueCase{"ABS(-3)", bftSignedInt32, "3", aftInteger}, ValueCase{"SIGN(-2.5)", bftSignedInt32, "-1", aftInteger},
        ValueCase{"POWER(2, 10)", bftDouble, "1024", aftDouble}, ValueCase{"SQR(3)", bftSignedInt32, "9", aftInteger},
        ValueCase{"CEIL(1.2)", bftSignedInt32, "2", aftInteger}, ValueCase{"FLOOR(-1.2)", bftSignedInt32, "-2", aftInteger},
        ValueCase{"SQRT(NULL)", bftDouble, nullptr, aftDouble},
        // strings
        ValueCase{"LENGTH(NULL)", bftSignedInt32, "0", aftInteger},
        ValueCase{"LENGTH('abc')", bftSignedInt32, "3", aftInteger},
        ValueCase{"UPPER('abc')", bftVarchar, "ABC", aftString},
        ValueCase{"LOWER('\xC9" "COLE')", bftVarchar, "\xE9" "cole", aftString},
        ValueCase{"TRIM('  a b \t')", bftVarchar, "a b", aftString},
        ValueCase{"LTRIM('  a ')", bftVarchar, "a ", aftString},
        ValueCase{"SUBSTRING('abcdef' FROM 2 FOR 3)", bftVarchar, "bcd", aftString},
        ValueCase{"SUBSTRING('abcdef', 5)", bftVarchar, "ef", aftString},
        ValueCase{"POSITION('c' IN 'abc')", bftSignedInt32, "3", aftInteger},
        ValueCase{"POS('z', 'abc')", bftSignedInt32, "0", aftInteger},
        ValueCase{"'a' || 'b' || 1", bftVarchar, "ab1", aftString},
        ValueCase{"'1' + 2", bftVarchar, "12", aftString},
        // CASE, COALESCE, CAST
        ValueCase{"COALESCE(NULL, 2, 3)", bftSignedInt32, "2", aftInteger},
        ValueCase{"CASE 2 WHEN 1 THEN 'x' WHEN 2 THEN 'y' END", bftVarchar, "y", aftString},
        ValueCase{"CASE WHEN 1 = 2 THEN 1 END", bftUnknown, nullptr, aftInteger},
        ValueCase{"CASE WHEN 1 = 1 THEN 1 ELSE 0.5 END", bftSignedInt32, "1", aftDouble},
        ValueCase{"CAST('12' AS INTEGER) + 1", bftSignedInt32, "13", aftInteger},
        ValueCase{"CAST(12.7, INTEGER)", bftSignedInt32, "12", aftInteger},
        ValueCase{"CAST('abcdef' AS VARCHAR(3))", bftVarchar, "abc", aftString},
        // dates
        ValueCase{"EXTRACT(YEAR FROM DATE '2026-12-09')", bftSignedInt32, "2026", aftInteger},
        ValueCase{"EXTRACT(MINUTE FROM TIMESTAMP '2026-12-09 10:45:30')", bftSignedInt32, "45", aftInteger},
        ValueCase{"TOSTRING(DATE '2026-12-09', 'DD/MM/YYYY')", bftVarchar, "09/12/2026", aftString},
        ValueCase{"EXTRACT(MONTH FROM TODATE('09/12/26', 'DD/MM/YY'))", bftSignedInt32, "12", aftInteger},
        ValueCase{"DATE '2026-12-09' + 1", bftDate, "10/12/2026", aftDate},
        // literals
        ValueCase{"TRUE", bftBoolean, "True", aftBoolean}, ValueCase{"NULL", bftSignedInt32, nullptr, aftInteger},
        ValueCase{"2147483646", bftSignedInt32, "2147483646", aftInteger},
        ValueCase{"2147483647", bftSignedInt64, "2147483647", aftLargeint},
        ValueCase{"1e3", bftDouble, "1000", aftDouble}));

TEST(ExpressionValue, MimeToBinSkipsLineBreaksInsideTheLiteral) {
  // "BM" followed by the bytes 0x3E 0x00 0x00 0x00 0x00 0x00.
  const std::string bytes("BM>\0\0\0\0\0", 8);
  // The two literals differ only by a CR LF inside the text and must decode to identical bytes.
  for (const char* sql : {"MimeToBin('Qk0+AAAAAAA=')", "MimeToBin('Qk0+AA\r\nAAAAA=')"}) {
    TORQLexer lexer(sql, true);
    ASSERT_TRUE(lexer.GetNextCommand());
    TORQExpression e;
    ASSERT_TRUE(e.ParseValue(lexer));
    const TORQVariant& v = e.Evaluate();
    EXPECT_EQ(v.Type(), bftBlob);
    EXPECT_EQ(v.AsBytes(), bytes) << sql;
    EXPECT_EQ(e.ResultType(), aftBlob);
  }
}

// Only one parameter exists and it holds 20. "20 * 2 + ?" equals 60 only if the positional ? also
// reads that value.
TEST(ExpressionValue, ParameterConstantsAreCopies) {
  TORQSQLParams params;
  TORQSQLParam& p = params.AddParam();
  p.Name = "n";
  p.SetAsInt32(20);
  TORQLexer lexer(":n * 2 + ?", false, &params);
  ASSERT_TRUE(lexer.GetNextCommand());
  TORQExpression e;
  ASSERT_TRUE(e.ParseValue(lexer));
  EXPECT_EQ(e.Evaluate().AsInt32(), 60);
}

// Parsing stops before AS and leaves it as the current token. The expression is not a plain field,
// so FieldName raises.
TEST(ExpressionValue, LexerStopsAfterTheExpression) {
  TORQLexer lexer("a + 1 AS total FROM t", true);
  ASSERT_TRUE(lexer.GetNextCommand());
  TORQExpression e;
  ASSERT_TRUE(e.ParseValue(lexer));
  TToken tok;
  ASSERT_TRUE(lexer.GetCurrentToken(tok));
  EXPECT_TRUE(IsReservedWord(tok, rwAS));
  EXPECT_FALSE(e.IsField());
  EXPECT_THROW(e.FieldName(), EORQException);
}

// Each bad input returns false instead of raising: a dangling operator, two operands in a row, an
// unclosed call, and empty text.
TEST(ExpressionValue, ValidityTestNeverRaises) {
  EXPECT_TRUE(TORQExpression::IsValidValueExpression("a + 1"));
  EXPECT_TRUE(TORQExpression::IsValidValueExpression("UPPER(x) || 'a'"));
  EXPECT_FALSE(TORQExpression::IsValidValueExpression("a +"));
  EXPECT_FALSE(TORQExpression::IsValidValueExpression("a b"));
  EXPECT_FALSE(TORQExpression::IsValidValueExpression("f(a"));
  EXPECT_FALSE(TORQExpression::IsValidValueExpression(""));
}

}  // namespace
}  // namespace duz
