// Grouping with HAVING and aggregates over DISTINCT values, and aggregates
// over an empty table, checked against SQLite on the same rows.
#include <string>

#include "query_fixture.h"

namespace duz {
namespace {

// Default fixture. Each case runs on the engine and on SQLite over the same rows of T.
class GroupingQuery : public test::QueryFileTest {};

// Built with {} as the fixture's argument; its cases are the file's aggregates over an empty T.
class EmptyTableQuery : public test::QueryFileTest {
 protected:
  EmptyTableQuery() : QueryFileTest({}) {}
};

// The standard "SUM(DISTINCT V)" written as the dialect's "SUM DISTINCT (V)".
std::string DialectForm(std::string sql) {
  // Each "(DISTINCT " (10 characters) becomes " DISTINCT (" (11). For "SUM(DISTINCT A)" the match
  // is at 3 and gives "SUM DISTINCT (A)", and the search resumes at 3 + 11 = 14, past the new
  // text. Text without the pattern is returned unchanged, as with SUM(V) in the UNION case.
  const std::string standard = "(DISTINCT ";
  const std::string dialect = " DISTINCT (";
  for (size_t at = sql.find(standard); at != std::string::npos; at = sql.find(standard, at + dialect.size()))
    sql.replace(at, standard.size(), dialect);
  return sql;
}

TEST_F(GroupingQuery, HavingMatchesSQLite) {
  // A case is engine SQL, SQLite SQL where the two differ, and a flag set here on the cases with
  // an ORDER BY or a single result row.
  ExpectMatchesSQLite({
      {"SELECT A, COUNT(*) FROM T GROUP BY A HAVING COUNT(*) > 1", "", false},
      {"SELECT A, SUM(V) FROM T GROUP BY A HAVING SUM(V) > 2 OR A IS NULL", "", false},
      {"SELECT A, AVG(V) FROM T WHERE Id > 2 GROUP BY A HAVING MAX(V) >= 2.5 AND A > 1", "", false},
      // A NULL column compared with a string constant orders below it, so
      // the NULL group passes <> 'beta'.
      {"SELECT Name, MIN(Id) FROM T GROUP BY Name HAVING Name <> 'beta'",
       "SELECT Name, MIN(Id) FROM T GROUP BY Name HAVING Name IS NULL OR Name <> 'beta'", false},
      {"SELECT A, COUNT(*) FROM T GROUP BY A HAVING SUM(V) IS NULL", "", false},
      {"SELECT A, Name, COUNT(*) FROM T GROUP BY A, Name HAVING COUNT(*) = 1 ORDER BY A DESC, Name", "", true},
      // The whole table as one group: HAVING keeps or drops its one row.
      {"SELECT COUNT(*) FROM T HAVING COUNT(*) > 5", "", true},
      {"SELECT COUNT(*), SUM(A) FROM T HAVING COUNT(*) > 100", "", true},
      {"SELECT COUNT(*) FROM T WHERE Id > 100 HAVING COUNT(*) = 0", "", true},
  });
}

// The dialect writes DISTINCT before the parentheses (COUNT DISTINCT (x));
// SQLite is given the standard COUNT(DISTINCT x).
TEST_F(GroupingQuery, DistinctAggregatesMatchSQLite) {
  // Written in standard form and rewritten below: the engine gets DialectForm(sql) and SQLite the
  // text as written.
  const std::vector<std::pair<std::string, bool>> queries = {
      {"SELECT COUNT(DISTINCT A), SUM(DISTINCT A), AVG(DISTINCT V), COUNT(DISTINCT Name), MIN(DISTINCT V), "
       "MAX(DISTINCT A) FROM T",
       true},
      {"SELECT COUNT(A), COUNT(DISTINCT A), SUM(A), SUM(DISTINCT A), AVG(A), AVG(DISTINCT A) FROM T", true},
      {"SELECT Name, COUNT(DISTINCT A), SUM(DISTINCT V), COUNT(A) FROM T GROUP BY Name", false},
      {"SELECT A, COUNT(DISTINCT V) FROM T GROUP BY A HAVING COUNT(DISTINCT V) > 1", false},
      {"SELECT COUNT(DISTINCT Name) FROM T WHERE Id > 3", true},
      {"SELECT SUM(DISTINCT V) FROM T WHERE A = 3 UNION SELECT SUM(V) FROM T WHERE A = 3", false},
  };
  std::vector<test::CorpusCase> cases;
  for (const auto& [sql, ordered] : queries) cases.push_back({DialectForm(sql), sql, ordered});
  ExpectMatchesSQLite(cases);
}

TEST_F(GroupingQuery, ExpressionsOverGroupColumnsMatchSQLite) {
  // Expressions mix group columns with aggregates. The first query drops the NULL A group with
  // WHERE, and the last one has no GROUP BY, so it returns one row.
  ExpectMatchesSQLite({
      {"SELECT A + 1, COUNT(*) * 2, SUM(V) / COUNT(*) + A FROM T WHERE A IS NOT NULL GROUP BY A", "", false},
      {"SELECT Name, A, MAX(V) - MIN(V) FROM T GROUP BY Name, A", "", false},
      {"SELECT COUNT(*) + 1, 5 FROM T", "", true},
  });
}

TEST_F(GroupingQuery, ColumnsOutsideTheGroup) {
  // Each alias names an expression that uses a column outside the grouping: A + 1 under GROUP BY
  // Name, Id + SUM(V) with no GROUP BY, and COUNT(*) - A under GROUP BY Name.
  ExpectErrors({
      {"SELECT A + 1 AS B, COUNT(*) FROM T GROUP BY Name", 10317,
       "Expression (Name=\"B\", DisplayName=\"B\") cannot be used with GROUP BY. Possibly expression is not "
       "aggregate, but it uses fields not included into group fields"},
      {"SELECT Id + SUM(V) AS W FROM T", 10317, "Expression (Name=\"W\", DisplayName=\"W\") cannot be used"},
      {"SELECT Name, COUNT(*) - A AS W FROM T GROUP BY Name", 10317, "(Name=\"W\""},
  });
}

TEST_F(GroupingQuery, HavingThatTheGroupingCannotTake) {
  // HAVING is rejected when it names a non-group column: Id with no grouping, V under GROUP BY A,
  // and Id even when ANDed with a valid aggregate factor. An aggregate-only HAVING over the whole
  // table is accepted in HavingMatchesSQLite.
  ExpectErrors({
      {"SELECT Id FROM T HAVING Id > 1", 20244, "'Having' condition is not applicable"},
      {"SELECT A, COUNT(*) FROM T GROUP BY A HAVING V > 1", 20244, "'Having' condition is not applicable"},
      {"SELECT A, COUNT(*) FROM T GROUP BY A HAVING COUNT(*) > 1 AND Id = 2", 20244,
       "'Having' condition is not applicable"},
  });
}

TEST_F(EmptyTableQuery, AggregatesMatchSQLite) {
  // On an empty T, GROUP BY gives no rows, while aggregates without it give one row with COUNT(*)
  // 0, so HAVING COUNT(*) = 0 keeps that row and UNION ALL returns two. The first case writes
  // COUNT DISTINCT (A) by hand because DialectForm is not applied here.
  ExpectMatchesSQLite({
      {"SELECT COUNT(*), SUM(V), COUNT(A), AVG(V), MIN(Name), MAX(A), COUNT DISTINCT (A) FROM T",
       "SELECT COUNT(*), SUM(V), COUNT(A), AVG(V), MIN(Name), MAX(A), COUNT(DISTINCT A) FROM T", true},
      {"SELECT A, COUNT(*), SUM(V) FROM T GROUP BY A", "", true},
      {"SELECT COUNT(*) FROM T GROUP BY A", "", true},
      {"SELECT COUNT(*) FROM T HAVING COUNT(*) = 0", "", true},
      {"SELECT COUNT(*), SUM(A) FROM T UNION ALL SELECT COUNT(*), SUM(A) FROM T", "", true},
  });
}

}  // namespace
}  // namespace duz
