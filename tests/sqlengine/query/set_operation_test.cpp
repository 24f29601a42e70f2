// UNION, INTERSECT and EXCEPT over blocks of one table, checked against
// SQLite on the same rows; INTERSECT ALL and EXCEPT ALL, which SQLite lacks,
// are checked against SQLite's INTERSECT/EXCEPT over rows numbered within
// their duplicates (the standard's min(m, n) and max(m - n, 0) copies).
#include <random>

#include "query_fixture.h"

namespace duz {
namespace {

class SetOperationQuery : public test::QueryFileTest {};

// Rows of T numbered within runs of equal (A, Name).
std::string Numbered(const std::string& where) {
  return "SELECT A, Name, ROW_NUMBER() OVER (PARTITION BY A, Name) FROM T WHERE " + where;
}

TEST_F(SetOperationQuery, ResultsMatchSQLite) {
  ExpectMatchesSQLite({
      {"SELECT A FROM T UNION SELECT A FROM T", "", false},
      {"SELECT A FROM T UNION ALL SELECT A FROM T", "", false},
      {"SELECT A, Name FROM T WHERE Id < 6 UNION SELECT A, Name FROM T WHERE Id > 3", "", false},
      {"SELECT A, Name FROM T WHERE Id < 6 UNION ALL SELECT A, Name FROM T WHERE Id > 3", "", false},
      {"SELECT A, Name FROM T WHERE Id < 8 INTERSECT SELECT A, Name FROM T WHERE Id > 3", "", false},
      {"SELECT A, Name FROM T EXCEPT SELECT A, Name FROM T WHERE V > 2", "", false},
      {"SELECT A, Name FROM T MINUS SELECT A, Name FROM T WHERE V > 2",
       "SELECT A, Name FROM T EXCEPT SELECT A, Name FROM T WHERE V > 2", false},
      // A value twice on the left and once on the right is gone after EXCEPT.
      {"SELECT A FROM T EXCEPT SELECT A FROM T WHERE Id = 2", "", false},
      {"SELECT A FROM T WHERE Id > 100 UNION SELECT A FROM T WHERE Id > 100", "", false},
      {"SELECT A FROM T WHERE Id > 100 EXCEPT SELECT A FROM T", "", false},
      {"SELECT A FROM T EXCEPT SELECT A FROM T WHERE Id > 100", "", false},
      // INTERSECT binds tighter than UNION and EXCEPT; SQLite reads compounds
      // left to right, so it is given the grouping explicitly.
      {"SELECT A FROM T WHERE Id < 3 UNION SELECT A FROM T WHERE Id > 5 INTERSECT SELECT A FROM T WHERE Id < 8",
       "SELECT A FROM T WHERE Id < 3 UNION SELECT * FROM (SELECT A FROM T WHERE Id > 5 INTERSECT SELECT A FROM T "
       "WHERE Id < 8)",
       false},
      {"SELECT A FROM T EXCEPT SELECT A FROM T WHERE Id > 5 INTERSECT SELECT A FROM T WHERE Id < 8",
       "SELECT A FROM T EXCEPT SELECT * FROM (SELECT A FROM T WHERE Id > 5 INTERSECT SELECT A FROM T WHERE Id < 8)",
       false},
      {"(SELECT A FROM T WHERE Id < 3 UNION SELECT A FROM T WHERE Id > 5) INTERSECT SELECT A FROM T WHERE Id < 8",
       "SELECT A FROM T WHERE Id < 3 UNION SELECT A FROM T WHERE Id > 5 INTERSECT SELECT A FROM T WHERE Id < 8",
       false},
      {"SELECT A, Name FROM T WHERE Id < 9 INTERSECT ALL SELECT A, Name FROM T WHERE Id > 2",
       "SELECT A, Name FROM (" + Numbered("Id < 9") + " INTERSECT " + Numbered("Id > 2") + ")", false},
      {"SELECT A, Name FROM T EXCEPT ALL SELECT A, Name FROM T WHERE Id > 5",
       "SELECT A, Name FROM (" + Numbered("Id > 0") + " EXCEPT " + Numbered("Id > 5") + ")", false},
      // ORDER BY of the whole expression, by number and by result name; the
      // last block's ORDER BY is the whole expression's.
      {"SELECT Id, Name FROM T WHERE A = 3 UNION SELECT Id, Name FROM T WHERE V > 2 ORDER BY 2 DESC, 1", "", true},
      {"SELECT Id AS K, V FROM T WHERE A = 1 UNION ALL SELECT Id, V FROM T WHERE A = 3 ORDER BY V, K DESC",
       "SELECT Id AS K, V FROM T WHERE A = 1 UNION ALL SELECT Id, V FROM T WHERE A = 3 ORDER BY V, K DESC", true},
      {"(SELECT Id FROM T WHERE A = 1 UNION SELECT Id FROM T WHERE A = 2) ORDER BY Id DESC",
       "SELECT Id FROM T WHERE A = 1 UNION SELECT Id FROM T WHERE A = 2 ORDER BY Id DESC", true},
      // TOP belongs to its block.
      {"SELECT TOP 2 Id FROM T WHERE A = 3 UNION SELECT Id FROM T WHERE Id > 8",
       "SELECT * FROM (SELECT Id FROM T WHERE A = 3 LIMIT 2) UNION SELECT Id FROM T WHERE Id > 8", false},
      // CORRESPONDING takes the common columns in the left order; BY the
      // listed ones in list order.
      {"SELECT Id, A FROM T WHERE Id < 4 UNION CORRESPONDING SELECT A, Name FROM T WHERE Id > 6",
       "SELECT A FROM T WHERE Id < 4 UNION SELECT A FROM T WHERE Id > 6", false},
      {"SELECT Id, A, Name FROM T WHERE Id < 4 UNION ALL CORRESPONDING BY (Name, Id) SELECT Name, V, Id FROM T",
       "SELECT Name, Id FROM T WHERE Id < 4 UNION ALL SELECT Name, Id FROM T", false},
      // Members typed integer and double: 0 and 0.0 are one row.
      {"SELECT 0 AS V FROM T UNION SELECT V FROM T WHERE Id = 9 UNION SELECT V - 2.5 FROM T WHERE Id = 1",
       "SELECT 0 UNION SELECT NULL UNION SELECT 0.0", false},
      // Text and numbers meet in a text column.
      {"SELECT Name FROM T UNION SELECT Id FROM T", "", false},
      {"SELECT COUNT(*), SUM(V) FROM T WHERE A = 3 UNION SELECT COUNT(*), SUM(V) FROM T WHERE A = 9", "", false},
      // The shape of a totals query: grouped members of at most one row,
      // a constant 0 where another member sums; a member whose WHERE takes
      // nothing gives no row, and a row two members give alike is kept once.
      {"SELECT A, SUM(V) AS S, COUNT(*) AS N, 0 AS Z FROM T WHERE A = 3 AND Id < 4 GROUP BY A "
       "UNION SELECT A, SUM(V), COUNT(*), SUM(V * 2) FROM T WHERE A = 3 AND Id >= 4 GROUP BY A "
       "UNION SELECT A, SUM(V), COUNT(*), 0 FROM T WHERE A = 7 GROUP BY A "
       "UNION SELECT A, SUM(V), COUNT(*), 0 FROM T WHERE A = 3 AND Id < 4 GROUP BY A",
       "", false},
  });
}

// A random set-operation tree over ranges of T, written once in the dialect
// (parentheses give the grouping) and once for SQLite (each operand a
// sub-select; ALL forms of INTERSECT and EXCEPT over numbered duplicates).
struct RandomExpression {
  std::string Dialect, SQLite;
};

RandomExpression RandomTree(std::mt19937& rng, int depth) {
  if (depth == 0 || rng() % 3 == 0) {
    const int lo = static_cast<int>(rng() % 10) + 1, hi = lo + static_cast<int>(rng() % 6);
    const std::string leaf = "SELECT A, Name FROM T WHERE Id BETWEEN " + std::to_string(lo) + " AND " + std::to_string(hi);
    return {leaf, leaf};
  }
  const RandomExpression l = RandomTree(rng, depth - 1), r = RandomTree(rng, depth - 1);
  static const char* const kOps[] = {"UNION", "INTERSECT", "EXCEPT"};
  const std::string op = kOps[rng() % 3];
  const bool all = rng() % 2 == 0;
  RandomExpression e;
  e.Dialect = "(" + l.Dialect + ") " + op + (all ? " ALL " : " ") + "(" + r.Dialect + ")";
  if (all && op != "UNION") {
    auto numbered = [](const std::string& q) {
      return "SELECT A, Name, ROW_NUMBER() OVER (PARTITION BY A, Name) FROM (" + q + ")";
    };
    e.SQLite = "SELECT A, Name FROM (" + numbered(l.SQLite) + " " + op + " " + numbered(r.SQLite) + ")";
  } else {
    e.SQLite = "SELECT * FROM (" + l.SQLite + ") " + op + (all ? " ALL " : " ") + "SELECT * FROM (" + r.SQLite + ")";
  }
  return e;
}

TEST_F(SetOperationQuery, RandomExpressionsMatchSQLite) {
  std::mt19937 rng(20261213);
  std::vector<test::CorpusCase> cases;
  for (int i = 0; i < 150; ++i) {
    const RandomExpression e = RandomTree(rng, 3);
    if (e.Dialect.rfind("SELECT", 0) == 0) continue;  // a lone block
    cases.push_back({e.Dialect, e.SQLite, false});
  }
  ExpectMatchesSQLite(cases);
}

TEST_F(SetOperationQuery, ColumnsTakeLeftNamesAndUnifiedTypes) {
  test::EngineQuery q(*session,
                      "SELECT Id AS Num, 0 AS Amount, Name FROM T WHERE Id = 1 "
                      "UNION SELECT Id, SUM(V), 'x' FROM T WHERE Id = 2 GROUP BY Id");
  EXPECT_EQ(q.ColumnNames(), (std::vector<std::string>{"Num", "Amount", "Name"}));
  TORQLocalCursor& c = q.result->Cursor();
  EXPECT_EQ(c.Column(0).Type, aftInteger);
  EXPECT_EQ(c.Column(1).Type, aftDouble);  // integer constant with a double SUM
  EXPECT_EQ(c.Column(2).Type, aftString);
  EXPECT_EQ(test::Sorted(q.Rows()), (test::TextRows{"1|0|beta", "2|NULL|x"}));
}

TEST_F(SetOperationQuery, Errors) {
  ExpectErrors({
      {"SELECT Id, A FROM T UNION SELECT Id FROM T", 10337, "Error - different list lengths. L1 = 2, L2 = 1"},
      {"SELECT Id FROM T INTERSECT SELECT Id, A, V FROM T", 10337, "Error - different list lengths. L1 = 1, L2 = 3"},
      {"SELECT Id FROM T UNION CORRESPONDING SELECT A FROM T", 10338, "Empty field list, item count = 0"},
      {"SELECT Id, A FROM T UNION CORRESPONDING BY (Id, Nope) SELECT Id, A FROM T", 10339, "Cannot find field Nope"},
      {"SELECT Id FROM T UNION SELECT Id FROM T ORDER BY 2", 10314, "Invalid field number in ORDER BY clause: 2"},
      {"SELECT Id FROM T UNION SELECT Id FROM T ORDER BY 0", 10314, "Invalid field number in ORDER BY clause: 0"},
      {"SELECT Id FROM T UNION SELECT Id FROM T ORDER BY 123456789012345678901", 10314,
       "Invalid field number in ORDER BY clause: 123456789012345678901"},
      {"SELECT Id FROM T UNION SELECT A FROM T ORDER BY A", 30195, "Column 'A' from ORDER BY clause not found"},
      {"SELECT CURRENT_DATE AS D FROM T UNION SELECT TRUE AS B FROM T", 10335,
       "Cannot compare values for fields: D, B. Error: "},
  });
}

}  // namespace
}  // namespace duz
