// Nested queries inside a block: scalar values, IN lists, EXISTS and the
// quantified comparisons, run by the executing block and checked against
// SQLite on the same rows.
#include "query_fixture.h"

namespace duz {
namespace {

class SubqueryQuery : public test::QueryFileTest {};

TEST_F(SubqueryQuery, ResultsMatchSQLite) {
  ExpectMatchesSQLite({
      {"SELECT Id FROM T WHERE A IN (SELECT A FROM T WHERE Name = 'beta')", "", false},
      // A column compared with a column is false when either is NULL, so a
      // NULL in the list matches nothing (SQLite would make NOT IN unknown
      // for every row); a NULL value is in no list.
      {"SELECT Id FROM T WHERE A NOT IN (SELECT A FROM T WHERE Name = 'beta')",
       "SELECT Id FROM T WHERE A NOT IN (SELECT A FROM T WHERE Name = 'beta' AND A IS NOT NULL)", false},
      {"SELECT Id FROM T WHERE A NOT IN (SELECT A FROM T WHERE Id > 3)",
       "SELECT Id FROM T WHERE A NOT IN (SELECT A FROM T WHERE Id > 3 AND A IS NOT NULL)", false},
      {"SELECT Id, (SELECT MAX(V) FROM T) FROM T WHERE A = 3", "", false},
      {"SELECT Id FROM T WHERE V = (SELECT MAX(V) FROM T)", "", false},
      {"SELECT Id FROM T WHERE EXISTS (SELECT Id FROM T WHERE Id > 9)", "", false},
      {"SELECT Id FROM T WHERE EXISTS (SELECT Id FROM T WHERE Id > 90)", "", false},
      {"SELECT Id FROM T WHERE NOT EXISTS (SELECT Id FROM T WHERE Id > 90) AND A = 2", "", false},
      {"SELECT Id FROM T WHERE A IN (SELECT A FROM T WHERE Id IN (SELECT Id FROM T WHERE V > 2.6))", "", false},
      {"SELECT Id FROM T WHERE A IN (SELECT A FROM T WHERE Id < 3 UNION SELECT 5 FROM T)", "", false},
      {"SELECT A, COUNT(*) FROM T GROUP BY A HAVING COUNT(*) > (SELECT COUNT(*) FROM T WHERE Id < 3)", "", false},
      // SQLite has no quantified comparisons; over a list without NULLs
      // > ALL is > the maximum and < ANY (SOME) is < the maximum.
      {"SELECT Id FROM T WHERE V > ALL (SELECT V FROM T WHERE A = 3)",
       "SELECT Id FROM T WHERE V > (SELECT MAX(V) FROM T WHERE A = 3)", false},
      {"SELECT Id FROM T WHERE V < ANY (SELECT V FROM T WHERE A = 3)",
       "SELECT Id FROM T WHERE V < (SELECT MAX(V) FROM T WHERE A = 3)", false},
      {"SELECT Id FROM T WHERE V >= SOME (SELECT V FROM T WHERE A = 2)",
       "SELECT Id FROM T WHERE V >= (SELECT MIN(V) FROM T WHERE A = 2)", false},
      {"SELECT Id FROM T WHERE V = ALL (SELECT V FROM T WHERE Id > 90)", "SELECT Id FROM T", false},
  });
}

TEST_F(SubqueryQuery, ScalarValueTakesTheColumnType) {
  test::EngineQuery q(*session, "SELECT (SELECT MAX(V) FROM T) AS M, (SELECT COUNT(*) FROM T) AS N FROM T WHERE Id = 1");
  EXPECT_EQ(q.result->Cursor().Column(0).Type, aftDouble);
  EXPECT_EQ(q.result->Cursor().Column(1).Type, aftInteger);
  EXPECT_EQ(q.Rows(), (test::TextRows{"7.75|10"}));
}

TEST_F(SubqueryQuery, ScalarErrors) {
  ExpectErrors({
      {"SELECT Id FROM T WHERE V = (SELECT V FROM T)", 30208, "Subquery must have only one row"},
      {"SELECT Id FROM T WHERE V = (SELECT V FROM T WHERE Id > 90)", 30205,
       "Subquery must have one row, but it contains 0 rows"},
      {"SELECT Id FROM T WHERE V = (SELECT V, Id FROM T WHERE Id = 1)", 30202,
       "Subquery must have only one result field, but subquery's FieldCount=2"},
      {"SELECT Id FROM T WHERE A IN (SELECT A, Id FROM T)", 30234,
       "Subquery must have only one result field, but subquery's FieldCount=2"},
  });
}

}  // namespace
}  // namespace duz
