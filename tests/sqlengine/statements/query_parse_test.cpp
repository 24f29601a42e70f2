// Query statements parsed into their records: select list, set-operation
// tree, table references and joins, clauses and pseudonym rewriting.
#include <gtest/gtest.h>

#include "app/scripts/scripts.h"
#include "parse_helper.h"
#include "sqlengine/exec/statements/sql_select.h"
#include "sqlengine/exec/statements/sql_union.h"
#include "sqlengine/exec/statements/subquery_host.h"
#include "sqlengine/orq_exception.h"
#include "sqlengine/sql/expr/expr_node_subquery.h"

namespace duz::test {
namespace {

// Every query, even a lone SELECT, parses into a TORQSQLUnion. SingleSelect gives its only block,
// and a null from it becomes an exception, so the test fails with a message instead of
// dereferencing null.
TORQSQLSelect& Single(ParsedStatement& p) {
  TORQSQLSelect* s = p.As<TORQSQLUnion>().SingleSelect();
  if (!s) throw std::runtime_error("not a single SELECT");
  return *s;
}

// The table a leaf SELECT reads (its first FROM reference).
std::string LeafTable(const TORQQueryExprNode& n) { return n.Select->From.at(0)->Table.TableName; }

// T.a stays a plain column because its qualifier differs. A matches a without regard to case, so
// it becomes a duplicate expression named with the first free suffix, A_1, while a AS b keeps its
// explicit pseudonym. The fifth a finds _1 taken by A_1 and gets a_2, even though the sixth item
// is itself named a_2. That later a_2 is not marked Duplicate.
TEST(QueryParse, RepeatedPlainColumnsGetTheFirstFreeNumberedName) {
  ParsedStatement p = ParseStatement("SELECT a, T.a, A, a AS b, a, a_2 FROM T");
  const auto& items = Single(p).Items;
  ASSERT_EQ(items.size(), 6u);
  EXPECT_FALSE(items[0].IsExpression);
  EXPECT_EQ(items[0].FieldName, "a");
  EXPECT_FALSE(items[1].IsExpression) << "another qualifier is another column";
  EXPECT_EQ(items[1].Qualifier, "T");
  struct Expect {
    size_t index;
    const char* pseudonym;
  };
  for (Expect e : {Expect{2, "A_1"}, Expect{3, "b"}, Expect{4, "a_2"}}) {
    const TORQSelectListItem& item = items[e.index];
    EXPECT_TRUE(item.IsExpression) << e.index;
    EXPECT_TRUE(item.Duplicate) << e.index;
    EXPECT_NE(item.Expression, nullptr) << e.index;
    EXPECT_EQ(item.Pseudonym, e.pseudonym) << e.index;
  }
  EXPECT_FALSE(items[5].Duplicate);
}

// This one list covers the item forms. A qualified star sets AllFields with its qualifier, and AS
// takes a quoted name. A bare name after an expression is also its pseudonym, COUNT(*) is flagged
// aggregate, and brackets allow a space inside a column name.
TEST(QueryParse, SelectListForms) {
  ParsedStatement p = ParseStatement("SELECT DISTINCT T.*, a + 1 AS \"s\", COUNT(*) n, [x y] FROM T");
  TORQSQLSelect& s = Single(p);
  EXPECT_TRUE(s.Distinct);
  ASSERT_EQ(s.Items.size(), 4u);
  EXPECT_TRUE(s.Items[0].AllFields);
  EXPECT_EQ(s.Items[0].Qualifier, "T");
  EXPECT_TRUE(s.Items[1].IsExpression);
  EXPECT_EQ(s.Items[1].Pseudonym, "s");
  EXPECT_EQ(s.Items[2].Pseudonym, "n");
  EXPECT_TRUE(s.Items[2].Expression->IsAggregate());
  EXPECT_EQ(s.Items[3].FieldName, "x y");

  // A bare star is not an item: it sets SelectAll and leaves Items empty.
  ParsedStatement star = ParseStatement("select * from t");
  EXPECT_TRUE(Single(star).SelectAll);
  EXPECT_TRUE(Single(star).Items.empty());
}

// TOP takes a row count and, after a comma, a first row, with -1 marking an absent value. TOP 5
// gives count 5 and start -1, no TOP gives -1 for both, and :n is replaced by 7 in both places.
TEST(QueryParse, TopTakesCountAndFirstRow) {
  struct Case {
    const char* sql;
    int64_t count, start;
  };
  TORQSQLParams params;
  params.AddParam().Name = "n";
  params[0].SetAsInt32(7);
  for (Case c : {Case{"SELECT TOP 5, 3 a FROM t", 5, 3}, Case{"SELECT TOP 5 a FROM t", 5, -1},
                 Case{"SELECT a FROM t", -1, -1}, Case{"SELECT TOP :n, :n * FROM t", 7, 7}}) {
    ParsedStatement p = ParseStatement(c.sql, &params);
    EXPECT_EQ(Single(p).TopCount, c.count) << c.sql;
    EXPECT_EQ(Single(p).TopStart, c.start) << c.sql;
  }
}

// INTERSECT groups first, then UNION and MINUS combine left to right at one level, so the last
// operator, MINUS, becomes the root, recorded as qekExcept. All is set per node: false for the
// bare UNION, true for INTERSECT ALL.
TEST(QueryParse, IntersectBindsTighterThanUnionAndExcept) {
  ParsedStatement p = ParseStatement(
      "SELECT a FROM t UNION SELECT b FROM u INTERSECT ALL SELECT c FROM v MINUS SELECT d FROM w");
  const TORQQueryExprNode& root = *p.As<TORQSQLUnion>().Root;
  // ((t UNION (u INTERSECT v)) EXCEPT w)
  ASSERT_EQ(root.Kind, qekExcept);
  EXPECT_EQ(LeafTable(*root.Right), "w");
  const TORQQueryExprNode& u = *root.Left;
  ASSERT_EQ(u.Kind, qekUnion);
  EXPECT_FALSE(u.All);
  EXPECT_EQ(LeafTable(*u.Left), "t");
  ASSERT_EQ(u.Right->Kind, qekIntersect);
  EXPECT_TRUE(u.Right->All);
  EXPECT_EQ(LeafTable(*u.Right->Left), "u");
  EXPECT_EQ(LeafTable(*u.Right->Right), "v");
}

TEST(QueryParse, ParenthesesGroupSetOperations) {
  ParsedStatement p = ParseStatement("SELECT a FROM t INTERSECT (SELECT b FROM u UNION SELECT c FROM v)");
  const TORQQueryExprNode& root = *p.As<TORQSQLUnion>().Root;
  ASSERT_EQ(root.Kind, qekIntersect);
  EXPECT_EQ(root.Right->Kind, qekUnion);
}

// CORRESPONDING BY stores its column list on its own node, while bare CORRESPONDING sets the flag
// with an empty list. EXCEPT is the root here, so the list sits on its left child, the UNION.
TEST(QueryParse, CorrespondingWithAndWithoutColumns) {
  ParsedStatement p =
      ParseStatement("SELECT a, b FROM t UNION CORRESPONDING BY (a, b) SELECT b, a FROM u EXCEPT CORRESPONDING "
                     "SELECT a FROM v");
  const TORQQueryExprNode& root = *p.As<TORQSQLUnion>().Root;
  EXPECT_TRUE(root.Corresponding);
  EXPECT_TRUE(root.CorrespondingBy.empty());
  EXPECT_TRUE(root.Left->Corresponding);
  EXPECT_EQ(root.Left->CorrespondingBy, (std::vector<std::string>{"a", "b"}));
}

// In a set operation the trailing ORDER BY sorts the whole query and moves to the union command,
// leaving the last block's list empty. A position such as 1 is kept as the text "1" with its
// direction.
TEST(QueryParse, OrderByOfTheLastBlockSortsTheWholeSetOperation) {
  ParsedStatement p = ParseStatement("SELECT a FROM t UNION ALL SELECT a FROM u ORDER BY 1 DESC, u.a");
  TORQSQLUnion& q = p.As<TORQSQLUnion>();
  ASSERT_EQ(q.OrderBy.size(), 2u);
  EXPECT_EQ(q.OrderBy[0].Column, "1");
  EXPECT_TRUE(q.OrderBy[0].Descending);
  EXPECT_EQ(q.OrderBy[1].Qualifier, "u");
  EXPECT_EQ(q.OrderBy[1].Column, "a");
  EXPECT_FALSE(q.OrderBy[1].Descending);
  EXPECT_TRUE(q.Root->Right->Select->OrderBy.empty());

  // A single block keeps its own ORDER BY.
  ParsedStatement one = ParseStatement("SELECT a FROM t ORDER BY a ASC");
  EXPECT_TRUE(one.As<TORQSQLUnion>().OrderBy.empty());
  ASSERT_EQ(Single(one).OrderBy.size(), 1u);

  // The expression's own ORDER BY after a parenthesised last member.
  ParsedStatement own = ParseStatement("SELECT a FROM t UNION (SELECT a FROM u ORDER BY a) ORDER BY 1");
  // A parenthesised last member keeps the ORDER BY inside its parentheses; only the one after them
  // goes to the union command.
  EXPECT_EQ(own.As<TORQSQLUnion>().OrderBy.at(0).Column, "1");
  EXPECT_EQ(own.As<TORQSQLUnion>().Root->Right->Select->OrderBy.size(), 1u);
}

// INTO of a single SELECT lands on the union command's Into target. MEMORY and IMMEDIATE set their
// flags, a dotted name splits into database and table, and without MEMORY InMemory stays false.
TEST(QueryParse, IntoTargetOfASingleSelect) {
  ParsedStatement p = ParseStatement("SELECT a INTO MEMORY IMMEDIATE archive.t2 FROM t");
  const TORQIntoTarget& into = p.As<TORQSQLUnion>().Into;
  EXPECT_EQ(into.DatabaseName, "archive");
  EXPECT_EQ(into.TableName, "t2");
  EXPECT_TRUE(into.InMemory);
  EXPECT_TRUE(into.Immediate);
  ParsedStatement plain = ParseStatement("SELECT * INTO t2 FROM t");
  EXPECT_EQ(plain.As<TORQSQLUnion>().Into.TableName, "t2");
  EXPECT_FALSE(plain.As<TORQSQLUnion>().Into.InMemory);
}

// INTO in any member of a set operation, first or later, raises 20272. Only EORQException is
// caught, so any other exception also fails the test.
TEST(QueryParse, IntoInASetOperationMemberIsRefused) {
  for (const char* sql : {"SELECT a FROM t UNION SELECT a INTO x FROM u", "SELECT a INTO x FROM t INTERSECT SELECT a FROM u"}) {
    try {
      ParseStatement(sql);
      ADD_FAILURE() << sql;
    } catch (const EORQException& e) {
      EXPECT_EQ(e.NativeError(), 20272) << sql;
    }
  }
}

// There are five comma-separated references: a derived table whose query is a full union tree, and
// a parenthesised table whose quoted database name keeps its backslashes. Then come a MEMORY table
// with a quoted PASSWORD, a database-qualified table aliased with AS, and a bracketed name aliased
// without AS.
TEST(QueryParse, TableReferences) {
  ParsedStatement p = ParseStatement(
      "SELECT * FROM (SELECT a FROM t) AS d, (\"C:\\data\\x.fdb\".t2 x), MEMORY m PASSWORD 'pw', base.T3 AS y, "
      "[odd name] z");
  const auto& from = Single(p).From;
  ASSERT_EQ(from.size(), 5u);
  EXPECT_EQ(from[0]->Kind, trkDerived);
  EXPECT_EQ(from[0]->Table.Alias, "d");
  EXPECT_EQ(LeafTable(*from[0]->Derived->Root), "t");
  EXPECT_EQ(from[1]->Kind, trkTable);
  EXPECT_EQ(from[1]->Table.DatabaseName, "C:\\data\\x.fdb");
  EXPECT_EQ(from[1]->Table.TableName, "t2");
  EXPECT_EQ(from[1]->Table.Alias, "x");
  EXPECT_TRUE(from[2]->Table.InMemory);
  EXPECT_EQ(from[2]->Table.TableName, "m");
  EXPECT_TRUE(from[2]->Table.HasPassword);
  EXPECT_EQ(from[2]->Table.Password, "pw");
  EXPECT_EQ(from[3]->Table.DatabaseName, "base");
  EXPECT_EQ(from[3]->Table.Alias, "y");
  EXPECT_EQ(from[4]->Table.TableName, "odd name");
  EXPECT_EQ(from[4]->Table.Alias, "z");
}

// The lexer replaces :tab by the parameter's string value, so the reference is named by the value,
// not by tab.
TEST(QueryParse, ParameterAsTableNameGivesItsValue) {
  TORQSQLParams params;
  params.AddParam().Name = "tab";
  params[0].SetAsString("Ventes");
  ParsedStatement p = ParseStatement("SELECT * FROM :tab", &params);
  EXPECT_EQ(Single(p).From.at(0)->Table.TableName, "Ventes");
}

// There are eight comma-separated entries, each one join tree. Plain JOIN, NATURAL JOIN and JOIN
// with USING all record jtInner, and NATURAL and USING leave On null. The fifth entry chains two
// joins, so its left side is a join, not a table.
TEST(QueryParse, EveryJoinForm) {
  ParsedStatement p = ParseStatement(
      "SELECT * FROM a CROSS JOIN b, c NATURAL JOIN d, e JOIN f ON e.x = f.x, g INNER JOIN h USING (k, l), "
      "i LEFT JOIN j ON i.x = j.x RIGHT OUTER JOIN k2 ON j.y = k2.y, m FULL OUTER JOIN n ON m.z = n.z, "
      "o NATURAL LEFT OUTER JOIN p, s RIGHT JOIN (t1 JOIN t2 ON t1.a = t2.a) ON s.b = t1.b");
  const auto& from = Single(p).From;
  ASSERT_EQ(from.size(), 8u);
  struct Expect {
    TORQJoinType type;
    bool natural;
    const char* left;
    const char* right;
    bool on;
  };
  // There is one row per entry up to the seventh. An empty left name marks a left side that is not
  // a table, whose name is then not checked.
  const Expect expect[] = {
      {jtCross, false, "a", "b", false}, {jtInner, true, "c", "d", false},  {jtInner, false, "e", "f", true},
      {jtInner, false, "g", "h", false}, {jtRight, false, "", "k2", true},  {jtFull, false, "m", "n", true},
      {jtLeft, true, "o", "p", false},
  };
  for (size_t i = 0; i < std::size(expect); ++i) {
    const TORQTableReference& j = *from[i];
    ASSERT_EQ(j.Kind, trkJoin) << i;
    EXPECT_EQ(j.JoinType, expect[i].type) << i;
    EXPECT_EQ(j.Natural, expect[i].natural) << i;
    if (*expect[i].left) {
      EXPECT_EQ(j.Left->Table.TableName, expect[i].left) << i;
    }
    EXPECT_EQ(j.Right->Table.TableName, expect[i].right) << i;
    EXPECT_EQ(j.On != nullptr, expect[i].on) << i;
  }
  EXPECT_EQ(from[3]->Using, (std::vector<std::string>{"k", "l"}));
  // Joins chain to the left, each ON with the join it follows.
  const TORQTableReference& inner = *from[4]->Left;
  EXPECT_EQ(inner.JoinType, jtLeft);
  EXPECT_EQ(inner.Left->Table.TableName, "i");
  EXPECT_EQ(inner.Right->Table.TableName, "j");
  EXPECT_EQ(ColumnOf(inner.On->Root()->Operand(0)), "i.x");
  EXPECT_EQ(ColumnOf(from[4]->On->Root()->Operand(0)), "j.y");
  // A parenthesised join as the right side.
  EXPECT_EQ(from[7]->JoinType, jtRight);
  EXPECT_EQ(from[7]->Right->Kind, trkJoin);
}

TEST(QueryParse, ClausesInTheirOrder) {
  ParsedStatement p = ParseStatement(
      "SELECT a, COUNT(*) AS n FROM t WHERE a > 1 GROUP BY a, t.b HAVING COUNT(*) > 2 ORDER BY t.a DESC, 2");
  TORQSQLSelect& s = Single(p);
  ASSERT_NE(s.Where, nullptr);
  ASSERT_EQ(s.GroupBy.size(), 2u);
  EXPECT_EQ(s.GroupBy[1].Qualifier, "t");
  EXPECT_EQ(s.GroupBy[1].Column, "b");
  ASSERT_NE(s.Having, nullptr);
  ASSERT_EQ(s.OrderBy.size(), 2u);
  EXPECT_TRUE(s.OrderBy[0].Descending);
  EXPECT_EQ(s.OrderBy[1].Column, "2");
}

// A condition name equal, ignoring case, to a plain column's pseudonym is replaced by that column,
// so X in ON and x in HAVING become t.a. A qualified t.x is rewritten too, because t is the item's
// own qualifier, while u.x names another table and stays. y names the expression b + 1 and stays
// .y.
TEST(QueryParse, PseudonymsOfPlainColumnsAreRewrittenInConditions) {
  ParsedStatement p = ParseStatement(
      "SELECT t.a AS x, b + 1 AS y FROM t JOIN u ON X = u.x WHERE t.x = 1 AND u.x = 2 AND y = 3 "
      "GROUP BY t.a HAVING x > 0");
  TORQSQLSelect& s = Single(p);
  EXPECT_EQ(ColumnOf(s.From[0]->On->Root()->Operand(0)), "t.a");
  EXPECT_EQ(ColumnOf(s.From[0]->On->Root()->Operand(1)), "u.x");
  // The three ANDed comparisons are operands 0 to 2 of one WHERE root, and operand 0 of each is
  // its column.
  TORQExprNode& where = *s.Where->Root();
  EXPECT_EQ(ColumnOf(where.Operand(0).Operand(0)), "t.a") << "the item's own qualifier";
  EXPECT_EQ(ColumnOf(where.Operand(1).Operand(0)), "u.x") << "another table's column stays";
  EXPECT_EQ(ColumnOf(where.Operand(2).Operand(0)), ".y") << "expression pseudonyms are not resolved";
  EXPECT_EQ(ColumnOf(s.Having->Root()->Operand(0)), "t.a");

  ParsedStatement star = ParseStatement("SELECT * FROM t WHERE x = 1");
  EXPECT_EQ(ColumnOf(Single(star).Where->Root()->Operand(0)), ".x");
}

// An IN subquery is a node holding a TORQSQLSubquery whose Query() is a whole union command, here
// a UNION of two blocks, and the outer ORDER BY stays on the outer select. A failed reference
// dynamic_cast throws std::bad_cast and so fails the test.
TEST(QueryParse, SubqueriesAreParsedAsNestedQueries) {
  ParsedStatement p =
      ParseStatement("SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE c = 1 UNION SELECT d FROM v) ORDER BY a");
  TORQSQLSelect& s = Single(p);
  EXPECT_EQ(s.OrderBy.size(), 1u);
  auto& node = dynamic_cast<TORQExprNodeSubquery&>(s.Where->Root()->Operand(1));
  TORQSQLUnion& inner = dynamic_cast<TORQSQLSubquery&>(node.Query()).Query();
  EXPECT_EQ(inner.Root->Kind, qekUnion);
  EXPECT_NE(inner.Root->Left->Select->Where, nullptr);
}

// Nested queries are bounded: a hostile depth ends in an error, not in an
// exhausted stack, while ordinary nesting parses.
TEST(QueryParse, NestingDepthIsBounded) {
  // Wraps the query in depth derived tables. Depth 2 gives SELECT * FROM (SELECT * FROM (SELECT *
  // FROM t) d0) d1.
  auto nested = [](int depth) {
    std::string sql = "SELECT * FROM t";
    for (int i = 0; i < depth; ++i) sql = "SELECT * FROM (" + sql + ") d" + std::to_string(i);
    return sql;
  };
  EXPECT_NO_THROW(ParseStatement(nested(8)));
  try {
    ParseStatement(nested(500));
    FAIL() << "no error";
  } catch (const EORQException& e) {
    EXPECT_EQ(e.NativeError(), 30997);
  }
  // The bound covers conditions too: 300 nested IN subqueries, closed by (1) and 300 parentheses,
  // must raise an EORQException, whose number is not checked.
  std::string where = "SELECT a FROM t WHERE a IN ";
  for (int i = 0; i < 300; ++i) where += "(SELECT a FROM t WHERE a IN ";
  where += "(1)" + std::string(300, ')');
  EXPECT_THROW(ParseStatement(where), EORQException);
}

// Each totals query, bound with its parameter set to 1, must be a set operation whose root UNION
// has another UNION on its left, which means at least three blocks.
TEST(QueryParse, TheProgramTotalsQueriesParse) {
  // Their parameters are bound when the text is tokenised.
  struct Query {
    const char* parameter;
    const std::string& text;
  };
  for (const Query& query : {Query{"ID_Vente", app::scripts::SalesTotalsQuery()},
                             Query{"ID_Achat", app::scripts::PurchasesTotalsQuery()}}) {
    const char* name = query.parameter;
    TORQSQLParams params;
    params.AddParam().Name = name;
    params[0].SetAsInt32(1);
    ParsedStatement p = ParseStatement(query.text, &params);
    TORQSQLUnion& q = p.As<TORQSQLUnion>();
    ASSERT_TRUE(q.IsSetOperation()) << name;
    EXPECT_EQ(q.Root->Kind, qekUnion) << name;
    EXPECT_EQ(q.Root->Left->Kind, qekUnion) << name;
  }
}

}  // namespace
}  // namespace duz::test
