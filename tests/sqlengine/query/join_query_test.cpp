// Blocks over several tables: every join form, column resolution across
// tables, conditions pushed to the tables and joins that own them, grouping
// and ordering over joined rows, derived tables; results checked against
// SQLite on the same rows, and the errors of join building.
#include "script_database.h"

namespace duz {
namespace {

// Customers (C, no index), orders (O, indexed on cid), lines (L, indexed on
// oid) and kinds (K): NULL keys, keys without partner and repeated keys.
const char* const kTables =
    "CREATE TABLE C (cid INTEGER, name VARCHAR(20), city VARCHAR(20));"
    "INSERT INTO C VALUES (1, 'ann', 'paris');"
    "INSERT INTO C VALUES (2, 'bob', NULL);"
    "INSERT INTO C VALUES (3, 'cy', 'lyon');"
    "INSERT INTO C VALUES (4, NULL, 'paris');"
    "INSERT INTO C VALUES (NULL, 'zed', 'nice');"
    "CREATE TABLE O (oid INTEGER, cid INTEGER, amount FLOAT, kind VARCHAR(5));"
    "CREATE INDEX ByCid ON O (cid);"
    "INSERT INTO O VALUES (10, 1, 5.5, 'a');"
    "INSERT INTO O VALUES (11, 1, 2.25, 'b');"
    "INSERT INTO O VALUES (12, 2, 7, 'a');"
    "INSERT INTO O VALUES (13, 5, 1, 'a');"
    "INSERT INTO O VALUES (14, NULL, 3, 'b');"
    "INSERT INTO O VALUES (15, 3, NULL, 'a');"
    "INSERT INTO O VALUES (16, 1, 4, 'c');"
    "CREATE TABLE L (oid INTEGER, qty INTEGER, price FLOAT);"
    "CREATE INDEX ByOrder ON L (oid, qty);"
    "INSERT INTO L VALUES (10, 2, 1.5);"
    "INSERT INTO L VALUES (10, 1, 3);"
    "INSERT INTO L VALUES (12, 5, 0.5);"
    "INSERT INTO L VALUES (13, 1, 1);"
    "INSERT INTO L VALUES (99, 1, 1);"
    "INSERT INTO L VALUES (15, NULL, 2);"
    "CREATE TABLE K (kind VARCHAR(5), label VARCHAR(10));"
    "INSERT INTO K VALUES ('a', 'alpha');"
    "INSERT INTO K VALUES ('b', 'beta');"
    "INSERT INTO K VALUES ('d', 'delta');";

// Each test builds its own ScriptDatabase from kTables. Its session is queried through the engine
// and its sqlite member is the reference.
class JoinQuery : public ::testing::Test {
 protected:
  test::ScriptDatabase db{kTables};
};

// C JOIN O ON cid, worked through: NULL keys never match, and order 13 (cid 5) and order 14 (NULL
// cid) have no customer. That leaves 5 rows: cid 1 with orders 10, 11 and 16, cid 2 with 12, and
// cid 3 with 15, so the COUNT(*) case must give 5. The index cases probe L through ByOrder: oid 10
// finds two rows, 15 one with NULL qty, 11 none (padded by LEFT JOIN), and 99, the last key, pairs
// only with itself.
TEST_F(JoinQuery, ResultsMatchSQLite) {
  // With the residual factor O.amount > 3, the LEFT JOIN gives six rows: (1,10), (1,16), (2,12),
  // and then (3,NULL), because order 15's NULL amount fails the factor, plus padded (4,NULL) and
  // (NULL,NULL). By contrast, WHERE O.oid IS NULL is applied after padding and keeps only
  // customers 4 and NULL.
  test::ExpectMatchesSQLite(*db.session, db.sqlite, {
      {"SELECT C.cid, C.name, O.oid FROM C INNER JOIN O ON C.cid = O.cid", "", false},
      {"SELECT C.cid, O.oid, O.amount FROM C LEFT JOIN O ON C.cid = O.cid", "", false},
      {"SELECT C.cid, O.oid FROM C RIGHT OUTER JOIN O ON O.cid = C.cid", "", false},
      {"SELECT C.cid, C.name, O.oid FROM C FULL JOIN O ON C.cid = O.cid", "", false},
      {"SELECT C.cid, K.kind FROM C CROSS JOIN K", "", false},
      {"SELECT C.name, O.oid FROM C, O WHERE C.cid = O.cid AND O.amount > 2", "", false},
      {"SELECT C.name, K.label FROM C, O, K WHERE O.kind = K.kind AND C.cid = O.cid", "", false},
      {"SELECT * FROM O NATURAL JOIN K", "", false},
      {"SELECT oid, cid, name FROM C JOIN O USING (cid)", "", false},
      {"SELECT a.cid, b.name FROM C a JOIN C b USING (cid)", "", false},
      {"SELECT COUNT(*) FROM C JOIN O ON C.cid = O.cid", "", true},
      {"SELECT COUNT(*), COUNT(*) AS n FROM O", "", true},
      {"SELECT COUNT(*) FROM O WHERE amount > 2", "", true},
      {"SELECT COUNT(*) FROM (SELECT DISTINCT kind FROM O) d", "", true},
      {"SELECT * FROM C JOIN O USING (cid) WHERE amount < 6", "", false},
      // The residual ON condition of an outer join decides the match; a WHERE
      // factor on the padded side applies after the padding.
      {"SELECT C.cid, O.oid FROM C LEFT JOIN O ON C.cid = O.cid AND O.amount > 3", "", false},
      {"SELECT C.cid, O.oid FROM C LEFT JOIN O ON C.cid = O.cid AND C.city = 'paris'", "", false},
      {"SELECT C.cid, C.name FROM C LEFT JOIN O ON C.cid = O.cid WHERE O.oid IS NULL", "", false},
      {"SELECT O.oid, C.name FROM C RIGHT JOIN O ON C.cid = O.cid WHERE C.city = 'paris' OR O.amount > 6", "", false},
      {"SELECT C.cid, O.oid FROM C FULL JOIN O ON C.cid = O.cid AND O.kind = 'a'", "", false},
      {"SELECT C.name, O.oid, L.qty * L.price FROM C JOIN O ON C.cid = O.cid LEFT JOIN L ON O.oid = L.oid", "", false},
      {"SELECT O.oid, L.qty FROM O JOIN L ON L.oid = O.oid AND L.qty > 1", "", false},
      {"SELECT C.cid, O.oid FROM C JOIN O ON C.cid < O.cid AND O.kind = 'a'", "", false},
      {"SELECT name, amount FROM C JOIN O ON C.cid = O.cid", "", false},
      {"SELECT a.oid, b.oid FROM O a JOIN O b ON a.cid = b.cid AND a.oid < b.oid", "", false},
      {"SELECT a.oid, b.oid FROM O a JOIN O b ON a.cid = b.cid AND a.kind = b.kind", "", false},
      {"SELECT C.*, O.oid FROM C JOIN O ON C.cid = O.cid", "", false},
      {"SELECT O.oid FROM C JOIN O ON C.cid = O.cid WHERE C.cid = 1", "", false},
      {"SELECT O.oid, L.price FROM O LEFT JOIN L ON O.oid = L.oid WHERE O.cid = 1", "", false},
      // One probing row looks its partners up through the index: repeated
      // keys, a NULL in the index's second column, no partner, the keys
      // before the last one and the last one.
      {"SELECT O.oid, L.qty, L.price FROM O JOIN L ON O.oid = L.oid WHERE O.oid = 10", "", false},
      {"SELECT O.oid, L.qty, L.price FROM O JOIN L ON O.oid = L.oid WHERE O.oid = 15", "", false},
      {"SELECT O.oid, L.qty FROM O LEFT JOIN L ON O.oid = L.oid WHERE O.oid = 11", "", false},
      {"SELECT O.oid, L.qty FROM O LEFT JOIN L ON O.oid = L.oid WHERE O.oid = 13", "", false},
      {"SELECT a.qty, b.qty, b.price FROM L a JOIN L b ON a.oid = b.oid WHERE a.oid = 99", "", false},
      {"SELECT C.name, O.oid, O.kind FROM C JOIN O ON C.cid = O.cid WHERE C.name = 'cy'", "", false},
      {"SELECT C.cid, O.oid FROM C JOIN O ON C.cid = O.cid ORDER BY O.oid DESC", "", true},
      {"SELECT C.name, O.oid FROM C LEFT JOIN O ON C.cid = O.cid ORDER BY C.name, 2", "", true},
      {"SELECT TOP 3 O.oid, C.name FROM O JOIN C ON O.cid = C.cid ORDER BY O.oid",
       "SELECT O.oid, C.name FROM O JOIN C ON O.cid = C.cid ORDER BY O.oid LIMIT 3", true},
      {"SELECT DISTINCT C.city FROM C JOIN O ON C.cid = O.cid", "", false},
      {"SELECT C.cid, COUNT(*), SUM(L.qty * L.price), COUNT(L.oid) FROM C JOIN O ON C.cid = O.cid "
       "LEFT JOIN L ON L.oid = O.oid GROUP BY C.cid ORDER BY C.cid", "", true},
      {"SELECT C.cid, C.name, SUM(CASE WHEN O.amount <> 0 THEN O.amount ELSE 0 END) FROM C LEFT JOIN O "
       "ON C.cid = O.cid GROUP BY C.cid, C.name", "", false},
      {"SELECT COUNT(*), SUM(O.amount) FROM C JOIN O ON C.cid = O.cid WHERE C.city = 'nowhere'", "", true},
      {"SELECT d.cid, d.n FROM (SELECT cid, COUNT(*) AS n FROM O GROUP BY cid) d WHERE d.n > 1", "", false},
      {"SELECT C.name, d.total FROM C JOIN (SELECT cid, SUM(amount) AS total FROM O GROUP BY cid) d ON C.cid = d.cid",
       "", false},
  });
}

// USING (cid) keeps one cid at the left table's position: C's cid, name and city, then O's other
// columns oid, amount and kind.
TEST_F(JoinQuery, MergedJoinColumnsAppearOnce) {
  // Column names come from the engine only; SQLite is not consulted here.
  test::EngineQuery q(*db.session, "SELECT * FROM C JOIN O USING (cid)");
  EXPECT_EQ(q.ColumnNames(), (std::vector<std::string>{"cid", "name", "city", "oid", "amount", "kind"}));
  // NATURAL JOIN merges the one shared column, kind: O's four columns in order, then K's label.
  test::EngineQuery natural(*db.session, "SELECT * FROM O NATURAL JOIN K");
  EXPECT_EQ(natural.ColumnNames(), (std::vector<std::string>{"oid", "cid", "amount", "kind", "label"}));
}

// Each case must fail with the given code and message while the join is built.
TEST_F(JoinQuery, BuildErrors) {
  // cid unqualified is ambiguous because both C and O have it. ON conditions naming K and a WHERE
  // naming Z refer to tables not in the FROM list. The USING errors report the bad name's position
  // in the list, 0 for (nope) and 1 for (cid, nope). A table joined to itself without an alias
  // gives 10319 for USING and NATURAL, but 30200 for an ON join. Q is no table of the block, and
  // grouping by C.cid alone leaves O.oid ungrouped.
  test::ExpectErrors(*db.session, {
      {"SELECT cid FROM C JOIN O ON C.cid = O.cid", 30200, "Ambiguous field reference to 'cid'"},
      {"SELECT C.cid FROM C, O WHERE cid = 1", 30200, "Ambiguous field reference to 'cid'"},
      {"SELECT C.cid FROM C JOIN O ON C.cid = O.cid JOIN L ON C.cid = K.kind", 20270,
       "ON condition for JOIN is not applicable"},
      {"SELECT C.cid FROM C LEFT JOIN O ON C.cid = O.cid AND K.kind = 'a'", 20270,
       "ON condition for JOIN is not applicable"},
      {"SELECT C.cid FROM C, O WHERE C.cid = O.cid AND Z.x = 1", 30144, "Search condition is not applicable"},
      // Two derived tables: a factor naming a column one of them does not
      // give, or the tables inside them, has no operator to go to.
      {"SELECT * FROM (SELECT cid FROM C) a, (SELECT oid FROM O) b WHERE a.cid = b.cid", 30144,
       "Search condition is not applicable"},
      {"SELECT * FROM (SELECT cid FROM C) a, (SELECT cid FROM O) b WHERE C.cid = O.cid", 30144,
       "Search condition is not applicable"},
      {"SELECT * FROM C JOIN O USING (nope)", 10318,
       "Invalid field for join operation. Table name = 'C', FieldName = 'nope', i = 0, FieldExists = 0"},
      {"SELECT * FROM C JOIN O USING (cid, nope)", 10318,
       "Invalid field for join operation. Table name = 'C', FieldName = 'nope', i = 1, FieldExists = 0"},
      // A table joined to itself without an alias on either side.
      {"SELECT * FROM C JOIN C USING (cid)", 10319,
       "Both join fields are from the same table. Field1 = 'cid', Field2 = 'cid', No1 = 0, No2 = 0."},
      {"SELECT * FROM K NATURAL JOIN K", 10319,
       "Both join fields are from the same table. Field1 = 'kind', Field2 = 'kind', No1 = 0, No2 = 0."},
      {"SELECT O.oid FROM O JOIN O ON O.cid = O.cid", 30200, "Ambiguous field reference to 'oid'"},
      {"SELECT Q.cid FROM C JOIN O ON C.cid = O.cid", 10311, "Invalid table name in reference."},
      {"SELECT C.cid, O.oid FROM C JOIN O ON C.cid = O.cid GROUP BY C.cid", 10316,
       "Field is not included in GROUP BY list. Table name = 'O', Field name = 'oid', FieldNo = 1"},
  });
}

}  // namespace
}  // namespace duz
