// Data and schema scripts whose outcome SQLite also computes on the same
// rows: after each script the table's rows, ordered by their key, must be the
// same in both engines (numbers compared as numbers, so that 2 and 2.0 agree).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "exec_fixture.h"

namespace duz {
namespace {

using test::ScriptDb;

// One comparison: a script run after kSetup in both engines, and the table whose rows must then
// agree.
struct Case {
  const char* name;
  const char* script;  // runs after the common setup
  const char* table;   // the table compared, as a multiset of rows
  // When null, SQLite runs `script` too; set only where the same text would not mean the same in
  // both dialects.
  const char* sqliteScript = nullptr;  // where the dialects differ (TOP n is LIMIT n)
};

// Five rows with b NULL in row 3 and c NULL in row 2, so that null tests, comparisons and
// aggregates meet nulls. Every case and both engines start from these rows.
const char* const kSetup =
    "CREATE TABLE T (a INTEGER, b VARCHAR(20), c FLOAT);"
    "INSERT INTO T VALUES (1, 'one', 1.5);"
    "INSERT INTO T VALUES (2, 'two', NULL);"
    "INSERT INTO T VALUES (3, NULL, 3.25);"
    "INSERT INTO T VALUES (4, 'four', -4);"
    "INSERT INTO T VALUES (5, 'five', 0);";

// Each script is appended to kSetup. Cases that create U compare U, the others T, so the
// statement's effect on the table it writes is what gets checked. For example, "update key column"
// turns keys 1, 2 and 3 into 11, 12 and 13.
const Case kCases[] = {
    {"setup only", "", "T"},
    {"update every row", "UPDATE T SET c = a * 2 + 1", "T"},
    {"update where", "UPDATE T SET b = 'x', c = c * 2 WHERE a >= 2 AND a < 5", "T"},
    {"update with null test", "UPDATE T SET b = 'none' WHERE b IS NULL OR c IS NULL", "T"},
    {"update key column", "UPDATE T SET a = a + 10 WHERE a <= 3", "T"},
    {"delete where", "DELETE FROM T WHERE c > 1 OR b = 'four'", "T"},
    {"delete between and in", "DELETE FROM T WHERE a BETWEEN 2 AND 3; DELETE FROM T WHERE a IN (5, 7)", "T"},
    {"delete like", "DELETE FROM T WHERE b LIKE 't%'", "T"},
    {"delete all then insert", "DELETE FROM T; INSERT INTO T VALUES (9, 'nine', 9.5)", "T"},
    {"insert with column list", "INSERT INTO T (c, a) VALUES (7.5, 7); INSERT INTO T (a) VALUES (8)", "T"},
    {"insert several rows", "INSERT INTO T VALUES (6, 'six', 6), (7, NULL, NULL)", "T"},
    {"insert select",
     "CREATE TABLE U (a INTEGER, b VARCHAR(20), c FLOAT); INSERT INTO U SELECT * FROM T WHERE c IS NOT NULL", "U"},
    {"insert select columns",
     "CREATE TABLE U (a INTEGER, b VARCHAR(20), c FLOAT); INSERT INTO U (a, b) SELECT a, b FROM T WHERE a > 2", "U"},
    {"insert select join",
     "CREATE TABLE U (a INTEGER, b VARCHAR(20), c FLOAT); "
     "INSERT INTO U SELECT x.a, y.b, x.c + y.c FROM T x JOIN T y ON x.a = y.a + 1", "U"},
    {"insert select grouped",
     "CREATE TABLE U (a INTEGER, b VARCHAR(20), c FLOAT); INSERT INTO U (a, c) SELECT a, SUM(c) FROM T GROUP BY a", "U"},
    // Nested queries in the statements that walk a table or insert values.
    {"update where in sub-query",
     "CREATE TABLE U (a INTEGER, b VARCHAR(20), c FLOAT); INSERT INTO U VALUES (2, 'u', 1), (4, 'u', 2); "
     "UPDATE T SET b = 'hit' WHERE a IN (SELECT a FROM U)", "T"},
    {"update from scalar sub-query", "UPDATE T SET c = (SELECT MAX(c) FROM T) - a WHERE a < 4", "T"},
    {"update where exists", "UPDATE T SET c = 0 WHERE EXISTS (SELECT a FROM T WHERE a > 4) AND b IS NULL", "T"},
    {"delete where not in sub-query", "DELETE FROM T WHERE a NOT IN (SELECT a FROM T WHERE c > 0)", "T"},
    {"delete below the average", "DELETE FROM T WHERE c < (SELECT AVG(c) FROM T)", "T"},
    {"delete through an alias", "DELETE FROM T AS x WHERE x.c < 1 OR x.b = 'two'", "T"},
    {"insert values from sub-queries",
     "INSERT INTO T VALUES ((SELECT MAX(a) FROM T) + 1, 'next', (SELECT SUM(c) FROM T))", "T"},
    // INSERT ... SELECT takes every query shape.
    {"insert select union",
     "CREATE TABLE U (a INTEGER, b VARCHAR(20), c FLOAT); "
     "INSERT INTO U SELECT a, b, c FROM T WHERE a < 3 UNION SELECT a + 10, b, c FROM T WHERE a > 3", "U"},
    {"insert select except",
     "CREATE TABLE U (a INTEGER, b VARCHAR(20), c FLOAT); INSERT INTO U SELECT * FROM T EXCEPT SELECT * FROM T WHERE a > 2",
     "U"},
    {"insert select distinct",
     "CREATE TABLE U (a INTEGER, b VARCHAR(20), c FLOAT); INSERT INTO U VALUES (1, 'one', 1.5), (2, 'one', 1.5); "
     "INSERT INTO U (b, c) SELECT DISTINCT b, c FROM U", "U"},
    {"insert select top",
     "CREATE TABLE U (a INTEGER, b VARCHAR(20), c FLOAT); INSERT INTO U SELECT TOP 2 a, b, c FROM T ORDER BY c DESC", "U",
     "CREATE TABLE U (a INTEGER, b VARCHAR(20), c FLOAT); INSERT INTO U SELECT a, b, c FROM T ORDER BY c DESC LIMIT 2"},
    {"insert select derived table",
     "CREATE TABLE U (a INTEGER, b VARCHAR(20), c FLOAT); "
     "INSERT INTO U (a, c) SELECT d.a, d.s FROM (SELECT a, c * 2 AS s FROM T WHERE c IS NOT NULL) d WHERE d.s > 0", "U"},
    {"insert select with sub-query",
     "CREATE TABLE U (a INTEGER, b VARCHAR(20), c FLOAT); "
     "INSERT INTO U SELECT * FROM T WHERE a IN (SELECT a + 1 FROM T WHERE c > 1)", "U"},
    {"insert select left join",
     "CREATE TABLE U (a INTEGER, b VARCHAR(20), c FLOAT); "
     "INSERT INTO U SELECT x.a, y.b, y.c FROM T x LEFT JOIN T y ON y.a = x.a + 2", "U"},
    {"text and number defaults",
     "CREATE TABLE U (a INTEGER, b VARCHAR(20) DEFAULT 'd''x', c FLOAT DEFAULT 2.5); "
     "INSERT INTO U (a) VALUES (1); INSERT INTO U (a, b) VALUES (2, 'given')", "U"},
    {"defaults of a column added to a filled table",
     "ALTER TABLE T ADD (e VARCHAR(5) DEFAULT 'n'); INSERT INTO T (a) VALUES (6)", "T",
     // Rows already there keep the new column null; new rows take the default.
     "ALTER TABLE T ADD e VARCHAR(5) DEFAULT 'n'; UPDATE T SET e = NULL; INSERT INTO T (a) VALUES (6)"},
    // SET ( columns ) = ( sub-query ): the sub-query's row goes to the columns in order.
    {"update from a sub-query's row", "UPDATE T SET (b, c) = (SELECT b, c FROM T WHERE a = 4) WHERE a <= 2", "T"},
    {"update from an aggregate row",
     "UPDATE T SET (c, a) = (SELECT SUM(c), MAX(a) + 1 FROM T WHERE c IS NOT NULL) WHERE b IS NULL", "T"},
    {"update from a joined row",
     "CREATE TABLE U (a INTEGER, b VARCHAR(20), c FLOAT); INSERT INTO U VALUES (4, 'u', 8); "
     "UPDATE T SET (b, c) = (SELECT U.b, T.c + U.c FROM U JOIN T ON T.a = U.a) WHERE a > 3", "T"},
    {"insert select into the table it reads", "INSERT INTO T SELECT a + 10, b, c FROM T", "T"},
    {"insert select into the table it reads, filtered", "INSERT INTO T (a, c) SELECT a + 20, c FROM T WHERE c > 0", "T"},
    {"drop and recreate", "DROP TABLE T; CREATE TABLE T (a INTEGER, b VARCHAR(20), c FLOAT); INSERT INTO T VALUES (1, 'x', 2)", "T"},
};

// Brings one field to a single numeric spelling so that the two engines' number formats agree.
// NULL and empty fields pass through unchanged.
std::string Normal(const std::string& text) {
  if (text == "NULL" || text.empty()) return text;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Only a field that strtod reads to its end counts as a number. "two" stops at 't' and "1.5x"
  // stops at 'x', so both are returned as they are.
  if (*end != '\0') return text;
  char buf[64];
  // %.6g keeps six significant digits and drops trailing zeros, so "2.0" becomes "2", "3.250"
  // becomes "3.25" and "-4" stays "-4".
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Splits each row at '|', normalises every field and joins them again. For example, "2|two|2.0"
// becomes "2|two|2".
std::vector<std::string> Normalised(const std::vector<std::string>& rows) {
  std::vector<std::string> out;
  for (const std::string& row : rows) {
    std::string line;
    size_t start = 0;
    while (true) {
      const size_t bar = row.find('|', start);
      // start is zero only before the first field, so bars go between fields and never before the
      // first. An empty piece stays empty.
      if (start) line += "|";
      line += Normal(row.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    out.push_back(line);
  }
  return out;
}

// Opens a fresh in-memory database for each call, so no case sees another's changes. Runs the
// whole script with sqlite3_exec, which takes several statements, and returns each row of `select`
// as fields joined by '|'.
std::vector<std::string> SqliteRows(const std::string& script, const std::string& select) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  char* error = nullptr;
  // error is set only when the script fails; streaming it names SQLite's reason in the failure,
  // and sqlite3_free accepts null.
  EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  std::vector<std::string> rows;
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, select.c_str(), -1, &st, nullptr), SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      if (i) row += "|";
      const unsigned char* t = sqlite3_column_text(st, i);
      // sqlite3_column_text gives a null pointer for SQL NULL. Writing "NULL" matches the spelling
      // that Normal passes through.
      row += t ? reinterpret_cast<const char*>(t) : "NULL";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// For every case, runs the script in this engine, then in SQLite, and compares the two row lists
// as multisets. SCOPED_TRACE labels each failure with the case name.
TEST(SqliteComparison, ScriptsLeaveTheSameRows) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string script = std::string(kSetup) + c.script;
    ScriptDb d(true);
    std::vector<std::string> ours;
    // If this engine throws, the case fails with its message and SQLite is not run for it; the
    // remaining cases still run.
    try {
      d.Exec(script);
      ours = Normalised(d.Rows(std::string("SELECT * FROM ") + c.table + " ORDER BY a"));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    std::vector<std::string> theirs =
        Normalised(SqliteRows(std::string(kSetup) + (c.sqliteScript ? c.sqliteScript : c.script),
                              std::string("SELECT * FROM ") + c.table));
    // Both lists are sorted as strings, so neither engine's row order matters. "11|x" sorts before
    // "2|y" the same way on both sides, and the ORDER BY above does not decide the comparison.
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs);
  }
}

// COUNT(*) alone is answered from the table's row count: it must follow
// deletions and insertions, also inside an open transaction.
TEST(SqliteComparison, CountOfAllRowsFollowsTheChanges) {
  // A script for this engine and its SQLite text, which differ in how a transaction is started.
  struct CountCase {
    const char* script;
    const char* sqliteScript;
  };
  // With five setup rows the cases count 5; 3 after deleting a > 3; 4 after deleting rows 1 and 2
  // and inserting one in a transaction left open; and 4 when the doubling insert is rolled back
  // and row 3, whose b is NULL, is deleted.
  const CountCase cases[] = {
      {"", ""},
      {"DELETE FROM T WHERE a > 3", "DELETE FROM T WHERE a > 3"},
      {"START TRANSACTION; DELETE FROM T WHERE a < 3; INSERT INTO T VALUES (9, 'x', 1)",
       "BEGIN; DELETE FROM T WHERE a < 3; INSERT INTO T VALUES (9, 'x', 1)"},
      {"START TRANSACTION; INSERT INTO T SELECT * FROM T; ROLLBACK; DELETE FROM T WHERE b IS NULL",
       "BEGIN; INSERT INTO T SELECT * FROM T; ROLLBACK; DELETE FROM T WHERE b IS NULL"},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.script);
    ScriptDb d(true);
    d.Exec(std::string(kSetup) + c.script);
    // The same count is taken twice, once named, so both a plain and an aliased COUNT(*) must
    // follow the changes.
    const char* const count = "SELECT COUNT(*), COUNT(*) AS n FROM T";
    // The counts are integers, so the raw rows are compared without normalising.
    EXPECT_EQ(d.Rows(count), SqliteRows(std::string(kSetup) + c.sqliteScript, count));
  }
}

}  // namespace
}  // namespace duz
