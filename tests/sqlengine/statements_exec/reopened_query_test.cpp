// A query opened again and again with new parameter values, the way the
// update runs its totals query (deactivate, set the parameter, activate):
// every activation must give the rows SQLite gives for the same values on
// the same data, whether the query's earlier form can serve the new values
// or not (a value that changes type, becomes NULL, sets TOP, is a LIKE
// pattern or a selected text of another length), and whether the tables
// changed in between.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "exec_fixture.h"
#include "sqlite_rows.h"

namespace duz {
namespace {

using test::ScriptDb;

// Scripts both engines run alike.
const char* const kSetup =
    "CREATE TABLE T (k INTEGER, name VARCHAR(10), v FLOAT);"
    "CREATE INDEX T_k ON T (k);"
    "INSERT INTO T VALUES (1, 'abc', 1.5);"
    "INSERT INTO T VALUES (2, 'abd', 2);"
    "INSERT INTO T VALUES (3, 'bcd', NULL);"
    "INSERT INTO T VALUES (4, 'bce', -1);"
    "INSERT INTO T VALUES (2, 'xyz', 4);"
    "CREATE TABLE U (k INTEGER, w INTEGER);"
    "INSERT INTO U VALUES (1, 10);"
    "INSERT INTO U VALUES (1, 5);"
    "INSERT INTO U VALUES (2, 7);"
    "INSERT INTO U VALUES (4, NULL);";

using Value = std::variant<std::monostate, int64_t, double, std::string>;

struct Case {
  const char* name;
  const char* ours;
  const char* sqlite;  // the same query in SQLite's words
  bool ordered;        // ORDER BY gives a full order
  std::vector<Value> values;  // of parameter "p", one per activation
};

const Case kCases[] = {
    {"join and group by a key",
     "SELECT T.k, T.name, SUM(U.w) AS s FROM T INNER JOIN U ON T.k = U.k WHERE T.k = :p GROUP BY T.k, T.name",
     "SELECT T.k, T.name, SUM(U.w) AS s FROM T INNER JOIN U ON T.k = U.k WHERE T.k = :p GROUP BY T.k, T.name",
     false,
     {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{1}, int64_t{4}}},
    {"outer join on an unindexed column",
     "SELECT T.name, U.w FROM T LEFT JOIN U ON T.k = U.k WHERE T.k = :p",
     "SELECT T.name, U.w FROM T LEFT JOIN U ON T.k = U.k WHERE T.k = :p",
     false,
     {int64_t{2}, int64_t{3}, int64_t{1}}},
    {"union of members", "SELECT k FROM T WHERE k = :p UNION SELECT k FROM U WHERE k = :p",
     "SELECT k FROM T WHERE k = :p UNION SELECT k FROM U WHERE k = :p", false,
     {int64_t{1}, int64_t{3}, int64_t{5}}},
    {"value changes type", "SELECT k FROM T WHERE k > :p ORDER BY k", "SELECT k FROM T WHERE k > :p ORDER BY k", true,
     {int64_t{1}, 2.5, int64_t{3}, 0.5}},
    {"value becomes null", "SELECT name FROM T WHERE k = :p ORDER BY name",
     "SELECT name FROM T WHERE k = :p ORDER BY name", true,
     {int64_t{2}, std::monostate{}, int64_t{1}}},
    {"top window", "SELECT TOP :p k, name FROM T ORDER BY name", "SELECT k, name FROM T ORDER BY name LIMIT :p", true,
     {int64_t{2}, int64_t{4}, int64_t{1}}},
    {"like pattern", "SELECT name FROM T WHERE name LIKE :p ORDER BY name",
     "SELECT name FROM T WHERE name LIKE :p ORDER BY name", true,
     {std::string("ab%"), std::string("b%"), std::string("%d"), std::string("abc")}},
    {"selected text", "SELECT k, :p AS x FROM T WHERE k = 1", "SELECT k, :p AS x FROM T WHERE k = 1", false,
     {std::string("ab"), std::string("a longer text"), std::string("c")}},
};

Variant ToVariant(const Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return Variant(*i);
  if (const auto* d = std::get_if<double>(&v)) return Variant(*d);
  if (const auto* s = std::get_if<std::string>(&v)) return Variant(*s);
  return Variant::Null();
}

void Bind(sqlite3_stmt* st, const Value& value) {
  const int at = sqlite3_bind_parameter_index(st, ":p");
  if (const auto* i = std::get_if<int64_t>(&value)) sqlite3_bind_int64(st, at, *i);
  else if (const auto* d = std::get_if<double>(&value)) sqlite3_bind_double(st, at, *d);
  else if (const auto* s = std::get_if<std::string>(&value)) sqlite3_bind_text(st, at, s->c_str(), -1, SQLITE_TRANSIENT);
  else sqlite3_bind_null(st, at);
}

// Both engines on the same data, and a query component of ours.
struct Engines {
  ScriptDb d{true};
  sqlite3* lite = nullptr;
  TORQQuery q;
  explicit Engines(const char* text) {
    q.SetDatabaseName("X");
    q.SetSQL(text);
    d.Exec(kSetup);
    sqlite3_open(":memory:", &lite);
    EXPECT_EQ(sqlite3_exec(lite, kSetup, nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~Engines() { sqlite3_close(lite); }
  void Both(const char* script) {
    d.Exec(script);
    EXPECT_EQ(sqlite3_exec(lite, script, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(lite);
  }
  // Activates the query with `value` and compares its rows with SQLite's.
  void Compare(const std::string& sqliteText, const Value& value, bool ordered = false) {
    q.SetActive(false);
    q.ParamByName("p").SetValue(ToVariant(value));
    q.SetActive(true);
    std::vector<std::string> ours = test::QueryRows(q);
    std::vector<std::string> theirs =
        test::SQLiteRows(lite, sqliteText, [&value](sqlite3_stmt* st) { Bind(st, value); });
    if (!ordered) {
      std::sort(ours.begin(), ours.end());
      std::sort(theirs.begin(), theirs.end());
    }
    EXPECT_EQ(ours, theirs);
  }
};

TEST(ReopenedQuery, EveryActivationGivesTheRowsOfItsValues) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Engines e(c.ours);
    for (size_t i = 0; i < c.values.size(); ++i) {
      SCOPED_TRACE("activation " + std::to_string(i + 1));
      e.Compare(c.sqlite, c.values[i], c.ordered);
    }
  }
}

// Rows written (enough for the tables and their indexes to grow by many
// pages), an index added and a table dropped and made again by other
// queries between two activations are all seen by the next one.
TEST(ReopenedQuery, SeesWhatOtherStatementsChangedInBetween) {
  const char* text = "SELECT T.k, U.w FROM T INNER JOIN U ON T.k = U.k WHERE T.k = :p";
  Engines e(text);
  e.Compare(text, int64_t{1});
  e.Both("INSERT INTO U VALUES (1, 99); UPDATE T SET k = 1 WHERE name = 'xyz'");
  e.Compare(text, int64_t{1});
  e.Both("CREATE INDEX U_k ON U (k); DELETE FROM U WHERE w = 10");
  e.Compare(text, int64_t{1});
  std::string doubling;
  for (int i = 0; i < 9; ++i) doubling += "INSERT INTO U SELECT k + 4, w FROM U;";
  e.Both(doubling.c_str());
  e.Both("INSERT INTO T SELECT k + 4, name, v FROM T; INSERT INTO T SELECT k + 8, name, v FROM T");
  for (int64_t k : {int64_t{1}, int64_t{9}, int64_t{2045}, int64_t{12}}) e.Compare(text, k);
  e.Both("DROP TABLE U; CREATE TABLE U (k INTEGER, w INTEGER); INSERT INTO U VALUES (2, 3)");
  e.Compare(text, int64_t{2});
  e.Compare(text, int64_t{1});
}

// Each open of a reopened query shows its result through the component's
// filter of that open only: a filter set for one open is not left on the
// result of the next, and record counts follow.
TEST(ReopenedQuery, EachOpenIsFilteredByItsOwnFilterOnly) {
  const char* text = "SELECT k, name, v FROM T WHERE k >= :p";
  struct Step {
    const char* filter;  // nullptr: not filtered
    int64_t p;
    const char* sqlite;
  };
  const Step steps[] = {
      {nullptr, 1, "SELECT k, name, v FROM T WHERE k >= 1"},
      {"v > 1", 1, "SELECT k, name, v FROM T WHERE k >= 1 AND v > 1"},
      {nullptr, 2, "SELECT k, name, v FROM T WHERE k >= 2"},
      {"name = 'abd'", 1, "SELECT k, name, v FROM T WHERE k >= 1 AND name = 'abd'"},
      {"name = 'abd'", 3, "SELECT k, name, v FROM T WHERE k >= 3 AND name = 'abd'"},
      {nullptr, 3, "SELECT k, name, v FROM T WHERE k >= 3"},
      {nullptr, 1, "SELECT k, name, v FROM T WHERE k >= 1"},
  };
  Engines e(text);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.sqlite);
    e.q.SetActive(false);
    if (s.filter) e.q.SetFilterText(s.filter);
    e.q.SetFiltered(s.filter != nullptr);
    e.q.ParamByName("p").SetValue(Variant(s.p));
    e.q.SetActive(true);
    std::vector<std::string> ours = test::QueryRows(e.q);
    std::vector<std::string> theirs = test::SQLiteRows(e.lite, s.sqlite, [](sqlite3_stmt*) {});
    EXPECT_EQ(e.q.RecordCount(), static_cast<int>(theirs.size()));
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs);
  }
}

// The tables a closed query keeps open give way to a statement that needs
// one for itself; the query then reports what a new query would.
TEST(ReopenedQuery, KeptTablesGiveWayToADropAndTheQueryThenFailsAsANewOne) {
  const char* text = "SELECT k FROM U WHERE k = :p";
  Engines e(text);
  e.Compare(text, int64_t{1});
  e.q.SetActive(false);
  e.d.Exec("DROP TABLE U");
  TORQQuery fresh;
  fresh.SetDatabaseName("X");
  fresh.SetSQL(text);
  fresh.ParamByName("p").SetValue(Variant(int64_t{1}));
  const std::string expected = test::MessageOf([&] { fresh.SetActive(true); });
  EXPECT_FALSE(expected.empty());
  e.q.ParamByName("p").SetValue(Variant(int64_t{2}));
  EXPECT_EQ(test::MessageOf([&] { e.q.SetActive(true); }), expected);
  EXPECT_FALSE(e.q.Active());
}

// A reconnected database, and a query whose text changed, start afresh.
TEST(ReopenedQuery, ReconnectionAndNewTextStartAfresh) {
  const char* text = "SELECT k, name FROM T WHERE k = :p";
  Engines e(text);
  e.Compare(text, int64_t{2});
  e.q.SetActive(false);
  e.d.db.SetConnected(false);
  e.d.db.SetConnected(true);
  e.Compare(text, int64_t{2});
  const char* other = "SELECT w FROM U WHERE k = :p";
  e.q.SetActive(false);
  e.q.SetSQL(other);
  e.Compare(other, int64_t{1});
}

}  // namespace
}  // namespace duz
