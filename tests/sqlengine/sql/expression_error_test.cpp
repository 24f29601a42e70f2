/*
 * Drives the SQL expression parser and evaluator down their failure paths and through the
 * sub-query and host hooks. Each test builds a TORQLexer and calls GetNextCommand to select the
 * first command, then passes the lexer to a TORQExpression for ParseValue or ParseSearchCondition.
 * Evaluation tests then Bind a MemoryRows source before calling Evaluate. Failures are checked by
 * the EORQException native number and, where given, the full message with its line and column.
 * FixedHost implements the expression host with canned answers: its ParseSubquery skips the SELECT
 * tokens and returns the next queued FixedSubquery, and it also supplies the LASTAUTOINC and
 * ROWNUM values.
 */
#include <gtest/gtest.h>

#include <deque>

#include "memory_rows.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/sql/expr/expression.h"

namespace duz {
namespace {

using namespace test;

// One parse failure: the SQL text, which entry point parses it, and the expected native error and
// exact message. Each message ends by repeating the number.
struct ErrorCase {
  const char* sql;
  bool condition;  // parsed as a search condition, else as a value
  int number;
  const char* message;
};

class ExpressionError : public ::testing::TestWithParam<ErrorCase> {};

// Lexing happens inside the try, so an EORQException raised by the lexer is also caught and
// checked. Reaching ADD_FAILURE means the text parsed, which counts as a failure for every listed
// case.
TEST_P(ExpressionError, RaisesWithNumberAndPlace) {
  const ErrorCase& c = GetParam();
  try {
    TORQLexer lexer(c.sql, true);
    // The two empty-text cases expect different numbers depending only on the entry point (30118
    // vs 30136), so the end-of-command error comes from the parse call, not from here.
    lexer.GetNextCommand();
    TORQExpression e;
    if (c.condition) {
      e.ParseSearchCondition(lexer);
    } else {
      e.ParseValue(lexer);
    }
    ADD_FAILURE() << "no error for " << c.sql;
  } catch (const EORQException& ex) {
    EXPECT_EQ(ex.NativeError(), c.number) << c.sql;
    EXPECT_EQ(ex.Message(), c.message) << c.sql;
  }
}

// Columns are 1-based and end-of-command errors point at the last token. In "a =" the '=' sits at
// column 3, and in the unfinished CASE the final '2' sits at column 22. Missing-argument errors
// point at the closing parenthesis: in COALESCE() the ')' follows eight letters and '(' and sits
// at column 10. The same text can also yield different numbers depending on where the parser
// fails, as both 30063 cases show.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressionError,
    ::testing::Values(
        ErrorCase{"", true, 30118, "Unexpected end of SQL command found at line 1, column 1 - Native error: 30118"},
        ErrorCase{"", false, 30136, "Unexpected end of SQL command found at line 1, column 1 - Native error: 30136"},
        ErrorCase{"a + 1", true, 30066,
                  "Boolean expression expected, but 'a' found at line 1, column 1 - Native error: 30066"},
        ErrorCase{"x = 1 AND y", true, 30070,
                  "Boolean expression expected, but 'y' found at line 1, column 11 - Native error: 30070"},
        ErrorCase{"NOT y", true, 30069,
                  "Boolean expression expected, but 'y' found at line 1, column 5 - Native error: 30069"},
        ErrorCase{"a =", true, 30063, "Unexpected end of SQL command found at line 1, column 3 - Native error: 30063"},
        ErrorCase{"a = = 1", true, 30064, "Unexpected token '=' found at line 1, column 5 - Native error: 30064"},
        ErrorCase{"x IS MAYBE", true, 30465,
                  "Token 'TRUE, FALSE or UNKNOWN' expected, but 'MAYBE' found at line 1, column 6 - Native error: "
                  "30465"},
        ErrorCase{"x LIKE 'a' ESCAPE 'ab'", true, 20294,
                  "Invalid escape character length (should be a single character) at line 1, column 19 - Native "
                  "error: 20294"},
        ErrorCase{"x BETWEEN 1 OR 2", true, 30334,
                  "Token 'AND' expected, but 'OR' found at line 1, column 13 - Native error: 30334"},
        ErrorCase{"COALESCE()", false, 20276, "COALESCE arguments are missing at line 1, column 10 - Native error: 20276"},
        ErrorCase{"DATE '2026-13-01'", false, 20283,
                  "Date string expected \"YYYY-MM-DD\", but found \"2026-13-01\" at line 1, column 6 - Native error: "
                  "20283"},
        ErrorCase{"TIME '25:00:00'", false, 20285,
                  "Time string expected \"HH:MM:SS\", but found \"25:00:00\" at line 1, column 6 - Native error: 20285"},
        ErrorCase{"DATE 5", false, 20284, "Token 'string' expected, but '5' found at line 1, column 6 - Native error: 20284"},
        ErrorCase{"CAST(1 AS FOO)", false, 30077,
                  "Cannot convert an expression to specified type: 'FOO' - Native error: 30077"},
        ErrorCase{"POWER(2)", false, 30225, "comma (\",\") expected but not found at line 1, column 8 - Native error: 30225"},
        ErrorCase{"UPPER 'a'", false, 30074, "Token '(' expected, but 'a' found at line 1, column 7 - Native error: 30074"},
        ErrorCase{"UPPER()", false, 30094, "Argument expected for function 'UPPER' at line 1, column 7 - Native error: 30094"},
        ErrorCase{"SUM()", false, 30503, "Argument expected for function 'SUM' at line 1, column 5 - Native error: 30503"},
        ErrorCase{"CASE WHEN a = 1 THEN 2", false, 30063,
                  "Unexpected end of SQL command found at line 1, column 22 - Native error: 30063"},
        ErrorCase{"CASE WHEN a = 1 THEN 2 ELSE 3 FROM", false, 30089,
                  "Token 'END' expected, but 'FROM' found at line 1, column 31 - Native error: 30089"},
        ErrorCase{"TODATE(a, b)", false, 30096,
                  "Const DateFormat string expected, but 'b' found at line 1, column 11 - Native error: 30096"},
        ErrorCase{"MimeToBin(12)", false, 30218,
                  "String argument expected for function 'MimeToBin', but '12' found at line 1, column 11 - Native "
                  "error: 30218"},
        ErrorCase{"foo(1)", false, 30064, "Unexpected token 'foo' found at line 1, column 1 - Native error: 30064"},
        ErrorCase{"x IN (SELECT 1)", true, 30064,
                  "Unexpected token 'SELECT' found at line 1, column 7 - Native error: 30064"},
        ErrorCase{"ROUND(1, 2, UP)", false, 30093,
                  "Token 'HALFEVEN, HALFPOS, HALFNEG, HALFDOWN, HALFUP, RNDNEG, RNDPOS, RNDDOWN or RNDUP' expected, "
                  "but 'UP' found at line 1, column 13 - Native error: 30093"}));

// Five thousand nested parentheses must end in a catchable EORQException with 30064 under both
// entry points, not a crash. The condition variant appends " = 1" so the text reads as a
// comparison.
TEST(ExpressionError, DeepNestingIsRefusedNotFatal) {
  const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
  for (bool condition : {false, true}) {
    TORQLexer lexer(condition ? deep + " = 1" : deep, true);
    ASSERT_TRUE(lexer.GetNextCommand());
    TORQExpression e;
    try {
      if (condition) {
        e.ParseSearchCondition(lexer);
      } else {
        e.ParseValue(lexer);
      }
      ADD_FAILURE();
    } catch (const EORQException& ex) {
      EXPECT_EQ(ex.NativeError(), 30064);
    }
  }
  // Long flat lists are no nesting.
  std::string many = "x = 0";
  // The loop adds 2999 OR branches after the initial "x = 0", each carrying an AND and a chain of
  // additions. The refusal above must therefore depend on nesting depth, not on the length of the
  // text.
  for (int i = 1; i < 3000; ++i) many += " OR x = " + std::to_string(i) + " AND 1 + 1 + 1 = 3";
  TORQLexer lexer(many, true);
  ASSERT_TRUE(lexer.GetNextCommand());
  TORQExpression e;
  EXPECT_NO_THROW(e.ParseSearchCondition(lexer));
}

// These errors and non-errors appear only at evaluation time, after a successful parse. The number
// -1 marks cases that are parsed as conditions and must evaluate without throwing.
TEST(ExpressionError, EvaluationErrors) {
  MemoryRows rows;
  // The single row has n equal to 0, so "1 / n" divides by zero when evaluated, and s holds "x".
  rows.Column("t", "", "n", aftInteger).Column("t", "", "s", aftString, 3).Row({Int(0), Str("x")});
  struct Case {
    const char* sql;
    int number;
  };
  for (const Case& c : {Case{"1 / n", 30128}, Case{"s LIKE 1", -1}, Case{"n LIKE 'a'", -1}}) {
    TORQLexer lexer(c.sql, true);
    ASSERT_TRUE(lexer.GetNextCommand());
    TORQExpression e;
    if (c.number == -1) {
      e.ParseSearchCondition(lexer);
    } else {
      ASSERT_TRUE(e.ParseValue(lexer));
    }
    // The expressions refer to n and s, so Bind with the row source must come before Evaluate.
    e.Bind(rows);
    if (c.number == -1) {
      // A number matched against text is compared as text: no error.
      EXPECT_NO_THROW(e.Evaluate()) << c.sql;
      continue;
    }
    try {
      e.Evaluate();
      ADD_FAILURE() << c.sql;
    } catch (const EORQException& ex) {
      EXPECT_EQ(ex.NativeError(), c.number) << c.sql;
    }
  }
}

// A sub-query host that answers every SELECT with fixed rows of one column.
class FixedSubquery : public IORQSubquery {
 public:
  // Serves the given rows in order. The fields count is reported independently of the row widths,
  // so a test can claim two columns. FieldValue reads the current row, so it is only valid after
  // Next has returned true.
  explicit FixedSubquery(std::vector<std::vector<TORQVariant>> rows, int fields = 1)
      : rows_(std::move(rows)), fields_(fields) {}
  // Resetting to -1 makes the first Next move to row 0, and each reopen restarts from the first
  // row.
  void Open() override { pos_ = -1; }
  int FieldCount() const override { return fields_; }
  TAdvancedFieldType FieldType(int) const override { return aftInteger; }
  bool Next() override { return ++pos_ < static_cast<int>(rows_.size()); }
  const TORQVariant& FieldValue(int i) const override { return rows_[static_cast<size_t>(pos_)][static_cast<size_t>(i)]; }
  void Close() override {}

 private:
  std::vector<std::vector<TORQVariant>> rows_;
  int fields_;
  int pos_ = -1;
};

// Each sub-query in the parsed SQL takes one entry from the front of answers, so a test must queue
// one result per SELECT before parsing. LastAutoInc returns 2 when memory is set and 41 otherwise,
// whatever names are passed.
class FixedHost : public IORQExpressionHost {
 public:
  std::deque<std::unique_ptr<IORQSubquery>> answers;
  std::unique_ptr<IORQSubquery> ParseSubquery(TORQLexer& lexer) override {
    // Skips the SELECT up to the parenthesis that closes it.
    TToken tok;
    int depth = 0;
    while (lexer.GetCurrentToken(tok)) {
      if (tok.TokenType == tktLeftParenthesis) ++depth;
      // depth-- compares before decrementing, so only a ')' seen at depth 0 stops the loop. For
      // "WHERE f(c))": '(' raises depth to 1, the first ')' brings it back to 0, and the second
      // ')' breaks. The loop breaks without advancing, so the closing ')' is still the current
      // token for the caller.
      if (tok.TokenType == tktRightParenthesis && depth-- == 0) break;
      lexer.GetNextToken(tok);
    }
    auto q = std::move(answers.front());
    answers.pop_front();
    return q;
  }
  int64_t LastAutoInc(const std::string&, bool memory, const std::string&) override { return memory ? 2 : 41; }
  int64_t RowNum() override { return 9; }
};

// x is 2 in every case. The results trace as follows: ALL over {0,1} is true, ANY over {3,4} is
// false, EXISTS over no rows is false, and NOT IN {1,3} is true. The last case shows a scalar
// sub-query can be combined with AND.
TEST(ExpressionSubquery, InExistsQuantifiedAndScalar) {
  MemoryRows rows;
  rows.Column("t", "", "x", aftInteger).Row({Int(2)});
  struct Case {
    const char* sql;
    std::vector<int> values;
    bool truth;
  };
  const Case cases[] = {
      {"x IN (SELECT a FROM b)", {1, 2}, true},
      {"x NOT IN (SELECT a FROM b WHERE f(c))", {1, 3}, true},
      {"EXISTS ((SELECT a FROM b))", {}, false},
      {"x > ALL (SELECT a FROM b)", {0, 1}, true},
      {"x > ANY (SELECT a FROM b)", {3, 4}, false},
      {"x = (SELECT a FROM b) AND x = 2", {2}, true},
  };
  for (const Case& c : cases) {
    FixedHost host;
    std::vector<std::vector<TORQVariant>> data;
    for (int v : c.values) data.push_back({Int(v)});
    host.answers.push_back(std::make_unique<FixedSubquery>(data));
    TORQExpressionOptions o;
    o.Host = &host;
    TORQLexer lexer(c.sql, true);
    ASSERT_TRUE(lexer.GetNextCommand());
    TORQExpression e(o);
    e.ParseSearchCondition(lexer);
    TToken rest;
    // No token may remain, proving the parser consumed the sub-query's closing parentheses as
    // well, including the doubled ones after EXISTS.
    EXPECT_FALSE(lexer.GetCurrentToken(rest)) << c.sql;
    e.Bind(rows);
    EXPECT_EQ(e.EvaluateBoolean(), c.truth) << c.sql;
  }
}

// Parsing a scalar sub-query succeeds, and its shape is checked only at Evaluate. Zero rows raises
// 30205, two rows raises 30208, and two fields raises 30202.
TEST(ExpressionSubquery, ScalarNeedsOneColumnAndOneRow) {
  struct Case {
    std::vector<std::vector<TORQVariant>> rows;
    int fields;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({{}, 1, "Subquery must have one row, but it contains 0 rows - Native error: 30205"});
  cases.push_back({{{Int(1)}, {Int(2)}}, 1, "Subquery must have only one row - Native error: 30208"});
  cases.push_back({{{Int(1), Int(2)}}, 2,
                   "Subquery must have only one result field, but subquery's FieldCount=2 - Native error: 30202"});
  for (auto& c : cases) {
    FixedHost host;
    host.answers.push_back(std::make_unique<FixedSubquery>(c.rows, c.fields));
    TORQExpressionOptions o;
    o.Host = &host;
    TORQLexer lexer("(SELECT a FROM b) + 1", true);
    ASSERT_TRUE(lexer.GetNextCommand());
    TORQExpression e(o);
    ASSERT_TRUE(e.ParseValue(lexer));
    try {
      e.Evaluate();
      ADD_FAILURE();
    } catch (const EORQException& ex) {
      EXPECT_EQ(ex.Message(), c.message);
    }
  }
}

// The tokens EXISTS ( ( SELECT ) close only one of the two parentheses. The expected message
// points at column 8, the parenthesis opened right after EXISTS.
TEST(ExpressionSubquery, UnclosedExtraParenthesis) {
  FixedHost host;
  host.answers.push_back(std::make_unique<FixedSubquery>(std::vector<std::vector<TORQVariant>>{}));
  TORQExpressionOptions o;
  o.Host = &host;
  // Build the tokens by hand: the lexer itself would reject the text.
  TORQLexer lexer("");
  lexer.AddCommand();
  auto add = [&](TTokenType type, const char* text, int col, uint16_t word = rwAny) {
    TToken t;
    t.TokenType = type;
    t.Text = text;
    t.LineNum = 1;
    t.ColumnNum = col;
    t.ReservedWord = word;
    lexer.AddToken(t);
  };
  add(tktReservedWord, "EXISTS", 1, rwEXISTS);
  add(tktLeftParenthesis, "(", 8);
  add(tktLeftParenthesis, "(", 9);
  add(tktReservedWord, "SELECT", 10, rwSELECT);
  add(tktRightParenthesis, ")", 16);
  // Places the lexer on the first added token so parsing starts at EXISTS.
  lexer.SetCurrentTokenNo(0);
  TORQExpression e(o);
  try {
    e.ParseSearchCondition(lexer);
    ADD_FAILURE();
  } catch (const EORQException& ex) {
    EXPECT_EQ(ex.Message(), "Missing symbol ')' at line 1, column 8 - Native error: 30492");
  }
}

// LASTAUTOINC without MEMORY gets 41 from the host and with MEMORY gets 2. ROWNUM gets 9 from the
// host, so ROWNUM + 1 yields 10. CURRENT_DATE is only checked for its date type and for being
// later than a fixed lower bound.
TEST(ExpressionSystem, HostSuppliesCountersAndRowNumber) {
  FixedHost host;
  TORQExpressionOptions o;
  o.Host = &host;
  for (auto [sql, value] : {std::pair{"LASTAUTOINC(Ventes, ID_Vente)", 41}, std::pair{"LASTAUTOINC(T MEMORY, F)", 2},
                            std::pair{"ROWNUM + 1", 10}}) {
    TORQLexer lexer(sql, true);
    ASSERT_TRUE(lexer.GetNextCommand());
    TORQExpression e(o);
    ASSERT_TRUE(e.ParseValue(lexer));
    EXPECT_EQ(e.Evaluate().AsInt64(), value) << sql;
  }
  TORQLexer lexer("CURRENT_DATE", true);
  ASSERT_TRUE(lexer.GetNextCommand());
  TORQExpression e(o);
  ASSERT_TRUE(e.ParseValue(lexer));
  EXPECT_EQ(e.Evaluate().Type(), bftDate);
  EXPECT_GT(e.Evaluate().AsDate(), orq::EncodeDate(2020, 1, 1));
}

}  // namespace
}  // namespace duz
