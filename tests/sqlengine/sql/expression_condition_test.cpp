/*
 * Checks TORQExpression against in-memory rows: a condition or value is lexed, parsed and bound to
 * the columns of MemoryRows, then evaluated for each row after Select. The suites cover
 * comparisons with NULL, LIKE, BETWEEN and IN, three-valued logic, result types, name binding and
 * its errors, aggregates built up row by row with Accumulate, handing conjuncts down to one side
 * of a join, and filters and key conditions. The expected order is Parse, Bind, then Select before
 * Evaluate; evaluating an unbound field raises 30201.
 */
#include <gtest/gtest.h>

#include "memory_rows.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/sql/expr/expression.h"
#include "sqlengine/sql/lexer/sql_params.h"

namespace duz {
namespace {

using namespace test;

// A sale joined with its lines: V1 (Ventes) and V3 (Lignes). The second row
// has no line (the outer side of a LEFT JOIN: NULLs).
MemoryRows SalesRows() {
  MemoryRows rows;
  // Each column is given as table, alias, field name, type and, for strings, a size.
  rows.Column("Ventes", "V1", "ID_Vente", aftInteger)
      .Column("Ventes", "V1", "Vente_Type", aftString, 10)
      .Column("Lignes", "V3", "Cout", aftInteger)
      .Column("Lignes", "V3", "Libelle", aftString, 20);
  rows.Row({Int(7), Str("VF"), Int(12), Str("abc")});
  // Both Lignes columns are NULL in this row, as the unmatched side of an outer join would be.
  rows.Row({Int(8), Str("AF"), Null(bftSignedInt32), Null(bftVarchar)});
  rows.Row({Int(7), Str("AF"), Int(0), Str("a_c")});
  return rows;
}

// Truth of a condition on each row: '1' true, '0' false, 'N' NULL.
std::string Truths(const std::string& sql, MemoryRows& rows, const TORQSQLParams* params = nullptr) {
  TORQLexer lexer(sql, params == nullptr, params);
  EXPECT_TRUE(lexer.GetNextCommand());
  TORQExpression e;
  e.ParseSearchCondition(lexer);
  e.Bind(rows);
  std::string out;
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    rows.Select(i);
    // Evaluate returns a reference, so its truth is read into a character before the next row is
    // selected.
    const TORQVariant& v = e.Evaluate();
    out += v.IsNull() ? 'N' : v.AsBoolean() ? '1' : '0';
  }
  return out;
}

struct ConditionCase {
  const char* sql;
  const char* truths;
};

class ExpressionCondition : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(ExpressionCondition, TruthPerRow) {
  MemoryRows rows = SalesRows();
  EXPECT_EQ(Truths(GetParam().sql, rows), GetParam().truths) << GetParam().sql;
}

// Each truth string covers rows 0, 1, 2. For the row whose Cout is NULL, "Cout = NULL" is true and
// "Cout > 0", "Cout = Cout" and "Cout <> 0" are false rather than NULL, while "Libelle <> 'abc'"
// and "Libelle < 'b'" are true. AND binds tighter than OR: for row 1, (false AND ...) OR Cout IS
// NULL gives 1. In the CASE, row 0 yields 12 (not 0 → false), row 1 takes ELSE 0.00 and row 2 has
// Cout 0, so the result is "011".
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressionCondition,
    ::testing::Values(
        // a double-quoted word after a qualifier is a column, alone it is text
        ConditionCase{"V1.\"Vente_Type\" = \"VF\"", "100"}, ConditionCase{"V1.\"ID_Vente\" = 7", "101"},
        // null handling fixed per comparison
        ConditionCase{"Cout = NULL", "010"}, ConditionCase{"Cout <> NULL", "101"},
        ConditionCase{"Cout > 0", "100"}, ConditionCase{"Cout <> 0", "100"},
        ConditionCase{"Libelle = 'abc'", "100"}, ConditionCase{"Libelle <> 'abc'", "011"},
        ConditionCase{"Libelle < 'b'", "111"}, ConditionCase{"Cout = Cout", "101"},
        ConditionCase{"Cout IS NULL", "010"}, ConditionCase{"Cout IS NOT NULL", "101"},
        // LIKE: prefix form, general form, escape; NULL never matches
        ConditionCase{"Libelle LIKE 'a%'", "101"}, ConditionCase{"Libelle NOT LIKE 'a%'", "010"},
        ConditionCase{"Libelle LIKE 'a_c'", "101"}, ConditionCase{"Libelle LIKE 'a\\_c' ESCAPE '\\'", "001"},
        ConditionCase{"Libelle LIKE '%'", "101"}, ConditionCase{"Libelle LIKE '%c'", "101"},
        ConditionCase{"Libelle LIKE 'A%'", "000"}, ConditionCase{"'abc' LIKE 'a%'", "111"},
        ConditionCase{"'abc' LIKE 'a\\_c' ESCAPE '\\'", "000"},
        // BETWEEN, IN
        ConditionCase{"Cout BETWEEN 0 AND 12", "101"}, ConditionCase{"Cout NOT BETWEEN 1 AND 12", "001"},
        ConditionCase{"ID_Vente IN (1, 8)", "010"}, ConditionCase{"Cout NOT IN (12)", "001"},
        // logic, precedence, parentheses around values and conditions
        ConditionCase{"ID_Vente = 7 AND Vente_Type = 'AF' OR Cout IS NULL", "011"},
        ConditionCase{"ID_Vente = 7 AND (Vente_Type = 'AF' OR Cout IS NULL)", "001"},
        ConditionCase{"NOT (ID_Vente = 7)", "010"}, ConditionCase{"(ID_Vente + 1) = 8", "101"},
        ConditionCase{"((ID_Vente) = 8)", "010"}, ConditionCase{"ID_Vente = 7 IS TRUE", "101"},
        ConditionCase{"NOT Cout > 0 IS FALSE", "100"}, ConditionCase{"TRUE", "111"},
        ConditionCase{"CASE WHEN V3.\"Cout\" <> 0 THEN COUT ELSE 0.00 END = 0", "011"}));

// A named parameter and a double-quoted literal in one condition; only row 0 (ID 7, type "VF")
// passes both.
TEST(ExpressionCondition, ParameterAndQuotedTextInOneCondition) {
  MemoryRows rows = SalesRows();
  TORQSQLParams params;
  TORQSQLParam& p = params.AddParam();
  p.Name = "ID_Vente";
  p.SetAsInt32(7);
  EXPECT_EQ(Truths("V1.\"ID_Vente\" = :ID_Vente AND V1.\"Vente_Type\" = \"VF\"", rows, &params), "100");
}

// A NULL varchar parameter acts as a null test: "=" is true only for the row whose Libelle is
// NULL, and "<>" for the other two.
TEST(ExpressionCondition, NullTextParameterIsANullTest) {
  MemoryRows rows = SalesRows();
  TORQSQLParams params;
  TORQSQLParam& p = params.AddParam();
  p.Name = "L";
  p.Clear(bftVarchar);
  EXPECT_EQ(Truths("Libelle = :L", rows, &params), "010");
  EXPECT_EQ(Truths("Libelle <> :L", rows, &params), "101");
}

// With one row where x is 1, an unknown AND false is false, an unknown OR true is true, and both
// other mixes stay unknown; the IS tests always give a definite truth.
TEST(ExpressionCondition, ThreeValuedLogic) {
  MemoryRows rows;
  rows.Column("t", "", "x", aftInteger).Row({Int(1)});
  TORQSQLParams params;
  params.AddParam().Clear(bftBoolean);  // an unknown truth
  const std::pair<const char*, const char*> cases[] = {
      {"NOT ?", "N"}, {"? AND x = 0", "0"}, {"? AND x = 1", "N"}, {"? OR x = 1", "1"},
      {"? OR x = 0", "N"}, {"? IS UNKNOWN", "1"}, {"? IS NOT TRUE", "1"}, {"? IS FALSE", "0"}};
  for (const auto& [sql, truth] : cases) EXPECT_EQ(Truths(sql, rows, &params), truth) << sql;
}

// Row 0 has Cout 12 and takes THEN; row 1, the outer-join row, takes ELSE and gives a non-null
// double 0 rather than NULL.
TEST(ExpressionCondition, CaseOverAnOuterJoinTakesTheElseValue) {
  MemoryRows rows = SalesRows();
  TORQLexer lexer("CASE WHEN V3.\"Cout\" <> 0 THEN COUT ELSE 0.00 END", true);
  ASSERT_TRUE(lexer.GetNextCommand());
  TORQExpression e;
  ASSERT_TRUE(e.ParseValue(lexer));
  e.Bind(rows);
  // An integer column against 0.00 gives a double.
  EXPECT_EQ(e.ResultType(), aftDouble);
  rows.Select(0);
  EXPECT_EQ(e.Evaluate().AsInt32(), 12);
  rows.Select(1);
  const TORQVariant& v = e.Evaluate();
  EXPECT_FALSE(v.IsNull());
  EXPECT_EQ(v.Type(), bftDouble);
  EXPECT_EQ(v.AsDouble(), 0.0);
}

// Branch order decides the CASE type: 0.00 first and currency second gives currency, while
// currency first and 0.00 second gives double.
TEST(ExpressionCondition, ResultTypeFoldIsNotSymmetric) {
  MemoryRows rows;
  rows.Column("t", "", "Montant", aftCurrency).Column("t", "", "Flag", aftBoolean).Row({Cur(1.5), Null(bftBoolean)});
  const std::pair<const char*, TAdvancedFieldType> cases[] = {
      {"CASE WHEN Flag = TRUE THEN 0.00 ELSE Montant END", aftCurrency},
      {"CASE WHEN Flag = TRUE THEN Montant ELSE 0.00 END", aftDouble},
      {"COALESCE(Montant, 1)", aftCurrency},
      {"Montant * 2", aftCurrency}};
  for (const auto& [sql, type] : cases) {
    TORQLexer lexer(sql, true);
    ASSERT_TRUE(lexer.GetNextCommand());
    TORQExpression e;
    ASSERT_TRUE(e.ParseValue(lexer));
    e.Bind(rows);
    EXPECT_EQ(e.ResultType(), type) << sql;
  }
}

// Every spelling binds the same column. No row is selected, and Evaluate reads the first row's
// value, 12.
TEST(ExpressionBinding, NamesQualifiersAndAliases) {
  MemoryRows rows = SalesRows();
  // Unqualified, any letter case; qualified by alias or by table name.
  for (const char* sql : {"cout", "V3.Cout", "Lignes.COUT", "[Cout]", "`Cout`"}) {
    TORQLexer lexer(sql, true);
    ASSERT_TRUE(lexer.GetNextCommand());
    TORQExpression e;
    ASSERT_TRUE(e.ParseValue(lexer)) << sql;
    e.Bind(rows);
    EXPECT_EQ(e.Evaluate().AsInt32(), 12) << sql;
    EXPECT_TRUE(e.IsField());
  }
}

// Both tables have an ID column: unqualified, it is ambiguous (30200); an unknown qualifier C
// gives field not found (30199); "B.ID" binds with no error.
TEST(ExpressionBinding, MissingAmbiguousAndUnboundColumns) {
  MemoryRows rows;
  rows.Column("A", "A", "ID", aftInteger).Column("B", "B", "ID", aftInteger).Row({Int(1), Int(2)});
  auto bindError = [&](const char* sql) -> std::string {
    TORQLexer lexer(sql, true);
    EXPECT_TRUE(lexer.GetNextCommand());
    TORQExpression e;
    EXPECT_TRUE(e.ParseValue(lexer));
    try {
      e.Bind(rows);
    } catch (const EORQException& ex) {
      return ex.Message();
    }
    return "";
  };
  EXPECT_EQ(bindError("Nope + 1"), "Field 'Nope' not found - Native error: 30199");
  EXPECT_EQ(bindError("ID"), "Ambiguous field reference to 'ID' - Native error: 30200");
  EXPECT_EQ(bindError("C.ID"), "Field 'ID' not found - Native error: 30199");
  EXPECT_EQ(bindError("B.ID"), "");

  // After parsing alone the qualifier and name are known, but Evaluate without Bind raises 30201.
  TORQLexer lexer("A.ID", true);
  ASSERT_TRUE(lexer.GetNextCommand());
  TORQExpression e;
  ASSERT_TRUE(e.ParseValue(lexer));
  EXPECT_EQ(e.FieldQualifier(), "A");
  EXPECT_EQ(e.FieldName(), "ID");
  try {
    e.Evaluate();
    ADD_FAILURE();
  } catch (const EORQException& ex) {
    EXPECT_EQ(ex.Message(), "Dataset and AO not assigned - Native error: 30201");
  }
}

// q holds 1, NULL, 3; p holds 2.5, 1.0, 4.0; n is NULL in every row. COUNT(*) gives 3 and COUNT(q)
// gives 2, since the NULL is skipped. AVG(q) is (1+3)/2 = 2. SUM(q * p) is 2.5 + 12 = 14.5 because
// row 1's product is NULL. SUM(n) and AVG(n) are NULL, yet their result types stay largeint and
// double.
TEST(ExpressionAggregates, AccumulateOverRows) {
  MemoryRows rows;
  rows.Column("t", "", "q", aftInteger).Column("t", "", "p", aftDouble).Column("t", "", "n", aftInteger);
  rows.Row({Int(1), Dbl(2.5), Null(bftSignedInt32)})
      .Row({Null(bftSignedInt32), Dbl(1.0), Null(bftSignedInt32)})
      .Row({Int(3), Dbl(4.0), Null(bftSignedInt32)});
  struct Case {
    const char* sql;
    uint8_t type;
    const char* text;  // nullptr: NULL
    TAdvancedFieldType resultType;
  };
  const Case cases[] = {
      {"SUM(q)", bftSignedInt64, "4", aftLargeint},      {"SUM(p)", bftDouble, "7.5", aftDouble},
      {"SUM(n)", bftUnknown, nullptr, aftLargeint},      {"COUNT(*)", bftSignedInt32, "3", aftInteger},
      {"COUNT(q)", bftSignedInt32, "2", aftInteger},     {"AVG(q)", bftDouble, "2", aftDouble},
      {"MIN(p)", bftDouble, "1", aftDouble},             {"MAX(q)", bftSignedInt32, "3", aftInteger},
      {"SUM(q * p)", bftDouble, "14.5", aftDouble},      {"COUNT DISTINCT (q)", bftSignedInt32, "2", aftInteger},
      {"SUM(q) + 1", bftSignedInt64, "5", aftLargeint},  {"AVG(n)", bftDouble, nullptr, aftDouble}};
  for (const Case& c : cases) {
    TORQLexer lexer(c.sql, true);
    ASSERT_TRUE(lexer.GetNextCommand());
    TORQExpression e;
    ASSERT_TRUE(e.ParseValue(lexer));
    e.Bind(rows);
    EXPECT_TRUE(e.IsAggregate()) << c.sql;
    // Totals are reset before the first Accumulate, and each Accumulate adds the currently
    // selected row.
    e.ResetAggregates();
    for (size_t i = 0; i < rows.RowCount(); ++i) {
      rows.Select(i);
      e.Accumulate();
    }
    const TORQVariant& v = e.Evaluate();
    if (c.text) {
      EXPECT_FALSE(v.IsNull()) << c.sql;
      EXPECT_EQ(v.AsString(), c.text) << c.sql;
      EXPECT_EQ(v.Type(), c.type) << c.sql;
    } else {
      EXPECT_TRUE(v.IsNull()) << c.sql;
    }
    EXPECT_EQ(e.ResultType(), c.resultType) << c.sql;
    // A reset starts over: COUNT(*) over no rows is 0.
    e.ResetAggregates();
    if (std::string(c.sql) == "COUNT(*)") {
      EXPECT_EQ(e.Evaluate().AsInt32(), 0);
    }
  }
}

// A string column binds without error; SUM fails with 30132 and AVG with 30133 only when a row is
// accumulated.
TEST(ExpressionAggregates, NonNumericSumRaises) {
  MemoryRows rows;
  rows.Column("t", "", "s", aftString, 5).Row({Str("x")});
  for (auto [sql, number] : {std::pair{"SUM(s)", 30132}, std::pair{"AVG(s)", 30133}}) {
    TORQLexer lexer(sql, true);
    ASSERT_TRUE(lexer.GetNextCommand());
    TORQExpression e;
    ASSERT_TRUE(e.ParseValue(lexer));
    e.Bind(rows);
    e.ResetAggregates();
    try {
      e.Accumulate();
      ADD_FAILURE() << sql;
    } catch (const EORQException& ex) {
      EXPECT_EQ(ex.NativeError(), number);
    }
  }
}

// ExtractEquiJoin removes A.k = B.k and reports column 1 on each side, so a second call finds
// nothing. Then each side takes its own one-table conjunct. The aggregate and the OR that spans
// both tables remain, two conjuncts in all, and left has nothing more to take.
TEST(ExpressionPushDown, ConjunctsGoToTheOperatorThatCanApplyThem) {
  MemoryRows left, right, both;
  left.Column("A", "A", "x", aftInteger).Column("A", "A", "k", aftInteger);
  right.Column("B", "B", "y", aftInteger).Column("B", "B", "k", aftInteger);
  TORQLexer lexer("A.x = 1 AND B.y > 2 AND A.k = B.k AND SUM(A.x) > 0 AND (A.x = 3 OR B.y = 4)", true);
  ASSERT_TRUE(lexer.GetNextCommand());
  TORQExpression e;
  e.ParseSearchCondition(lexer);

  std::vector<int> lc, rc;
  ASSERT_TRUE(e.ExtractEquiJoin(left, right, lc, rc));
  EXPECT_EQ(lc, std::vector<int>{1});
  EXPECT_EQ(rc, std::vector<int>{1});
  EXPECT_FALSE(e.ExtractEquiJoin(left, right, lc, rc));

  TORQExprNodePtr atLeft = e.ExtractApplicable(left);
  ASSERT_TRUE(atLeft);
  EXPECT_EQ(atLeft->Op, opEqual);  // A.x = 1 alone
  TORQExprNodePtr atRight = e.ExtractApplicable(right);
  ASSERT_TRUE(atRight);
  EXPECT_EQ(atRight->Op, opGreater);
  EXPECT_FALSE(e.IsEmpty());  // the aggregate and the OR across both sides stay
  EXPECT_EQ(e.Root()->Operands.size(), 2u);
  EXPECT_EQ(e.ExtractApplicable(left), nullptr);
}

// When the only conjunct is taken the expression becomes empty, and the taken node can be bound
// and evaluated by itself: 5 > 1 is true.
TEST(ExpressionPushDown, WholeConditionCanLeave) {
  MemoryRows src;
  src.Column("A", "", "x", aftInteger).Row({Int(5)});
  TORQLexer lexer("x > 1", true);
  ASSERT_TRUE(lexer.GetNextCommand());
  TORQExpression e;
  e.ParseSearchCondition(lexer);
  TORQExprNodePtr taken = e.ExtractApplicable(src);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(e.IsEmpty());
  taken->Bind(src);
  EXPECT_TRUE(taken->Evaluate().AsBoolean());
}

// With Partial, a trailing '*' matches as a prefix ("Du*" finds Dupont and Durand).
// CaseInsensitive decides whether 'dupont' matches "Dupont", and ':x' stays literal text.
TEST(ExpressionFilter, PartialAndCaseInsensitiveComparison) {
  MemoryRows rows;
  rows.Column("Clients", "", "Nom", aftString, 20).Row({Str("Dupont")}).Row({Str("Durand")}).Row({Str("Martin")});
  auto matches = [&](const char* filter, bool caseInsensitive) {
    TORQExpressionOptions o;
    o.Partial = true;
    o.CaseInsensitive = caseInsensitive;
    TORQExpression e(o);
    e.ParseFilter(filter);
    e.Bind(rows);
    std::string out;
    for (size_t i = 0; i < rows.RowCount(); ++i) {
      rows.Select(i);
      out += e.EvaluateBoolean() ? '1' : '0';
    }
    return out;
  };
  EXPECT_EQ(matches("Nom = 'Du*'", false), "110");
  EXPECT_EQ(matches("Nom = 'dupont'", true), "100");
  EXPECT_EQ(matches("Nom = 'dupont'", false), "000");
  EXPECT_EQ(matches("Nom = ':x'", false), "000");  // no parameters in filters
  // A filter of blanks alone raises 30119.
  TORQExpression blank;
  try {
    blank.ParseFilter("  ");
    ADD_FAILURE();
  } catch (const EORQException& ex) {
    EXPECT_EQ(ex.Message(), "Blank SQL command - Native error: 30119");
  }
}

// A NULL key value matches only a NULL field: row 1 matches, while row 0 with "x" does not.
TEST(ExpressionFilter, KeyConditionMatchesValuesAndNulls) {
  MemoryRows rows;
  rows.Column("t", "", "a", aftInteger).Column("t", "", "b", aftString, 5);
  rows.Row({Int(1), Str("x")}).Row({Int(1), Null(bftVarchar)});
  TORQExpression e;
  e.BuildKeyCondition({"a", "b"}, {Int(1), Null(bftVarchar)});
  e.Bind(rows);
  rows.Select(0);
  EXPECT_FALSE(e.EvaluateBoolean());
  rows.Select(1);
  EXPECT_TRUE(e.EvaluateBoolean());
  try {
    // One field name and no values raise 30215.
    e.BuildKeyCondition({"a"}, {});
    ADD_FAILURE();
  } catch (const EORQException& ex) {
    EXPECT_EQ(ex.Message(), "Count of FieldNames (1) not equal counts of KeyValues (0) - Native error: 30215");
  }
}

// The condition uses no columns and is never bound; its NULL result makes EvaluateBoolean raise
// 30110 instead of returning a truth.
TEST(ExpressionFilter, NullConditionIsAnError) {
  MemoryRows rows;
  rows.Column("t", "", "f", aftBoolean).Row({Null(bftBoolean)});
  TORQSQLParams params;
  params.AddParam().Clear(bftBoolean);
  TORQLexer lexer("? AND TRUE", false, &params);
  ASSERT_TRUE(lexer.GetNextCommand());
  TORQExpression e;
  e.ParseSearchCondition(lexer);
  try {
    e.EvaluateBoolean();
    ADD_FAILURE();
  } catch (const EORQException& ex) {
    EXPECT_EQ(ex.NativeError(), 30110);
  }
}

}  // namespace
}  // namespace duz
