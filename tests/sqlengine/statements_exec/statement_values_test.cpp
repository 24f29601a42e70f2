// Where the values of UPDATE and INSERT come from: the row of a sub-query,
// the rows of a query gathered in a temporary table, the parameters of the
// query component with their data types; and the values a statement cannot
// produce.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "dataset/date_time.h"
#include "exec_fixture.h"
#include "sqlengine/exec/statements/statement_locks.h"
#include "sqlengine/session/database_data_list.h"
#include "sqlengine/table/temp/pseudo_database_data.h"

namespace duz {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::MessageOf;
using test::ScriptDb;

// Short lock waits and a single walk, so that a failing statement fails at
// once and a lock left behind shows as "Table is locked" within a second.
class ShortWaits {
 public:
  ShortWaits() { TORQStatementLockWaits::SetForTesting(&waits_); }
  ~ShortWaits() { TORQStatementLockWaits::SetForTesting(nullptr); }

 private:
  static constexpr TORQStatementLockWaits waits_{10, 20, 1, 1, 10, 2, 20, 20};
};

TEST(StatementValues, UpdateFromTheRowOfASubquery) {
  ShortWaits waits;
  struct Case {
    const char* Sql;
    const char* Message;  // "" for success
    int64_t Rows;         // rows changed on success
  };
  const Case cases[] = {
      {"UPDATE T SET (a, b) = (SELECT k, w FROM E)", "Value is Null - Native error: 30359", 0},
      // Without a row to change the empty sub-query is never asked for one.
      {"UPDATE T SET (a, b) = (SELECT k, w FROM E) WHERE id > 5", "", 0},
      {"UPDATE T SET (a, b) = (SELECT v FROM U)",
       "Number of field names does not equal the number of field values: 2 <> 1. Found at line 1, column 23 - "
       "Native error: 20259",
       0},
      {"UPDATE T SET (a) = (SELECT k, v FROM U)",
       "Number of field names does not equal the number of field values: 1 <> 2. Found at line 1, column 20 - "
       "Native error: 20259",
       0},
      // The column counts must agree even when no row is changed.
      {"UPDATE T SET (a, b) = (SELECT v FROM U) WHERE id > 5",
       "Number of field names does not equal the number of field values: 2 <> 1. Found at line 1, column 23 - "
       "Native error: 20259",
       0},
      {"UPDATE T SET (a, zz) = (SELECT k, w FROM U)", "Field 'zz' not found - Native error: 30259", 0},
      {"UPDATE T SET (b, a) = (SELECT w, k + id FROM U WHERE k = 7) WHERE id = 2", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    ScriptDb d(true);
    d.Exec("CREATE TABLE T (id INTEGER, a INTEGER, b VARCHAR(10)); INSERT INTO T VALUES (1, 0, 'x'), (2, 0, 'y');"
           "CREATE TABLE U (k INTEGER, v INTEGER, id INTEGER, w VARCHAR(10)); INSERT INTO U VALUES (7, 70, 3, 'u');"
           "CREATE TABLE E (k INTEGER, w VARCHAR(10))");
    if (*c.Message) {
      EXPECT_EQ(MessageOf([&] { d.Exec(c.Sql); }), c.Message);
      EXPECT_THAT(d.Rows("SELECT * FROM T ORDER BY id"), ElementsAre("1|0|x", "2|0|y"));
    } else {
      EXPECT_EQ(d.Exec(c.Sql), c.Rows);
    }
  }
}

// Boolean operators form conditions, not values: a comparison in
// parentheses or NOT cannot be assigned; CASE turns a condition into one.
TEST(StatementValues, ConditionsAreNoValuesToAssign) {
  ScriptDb d(true);
  d.Exec("CREATE TABLE T (id INTEGER, L LOGICAL); INSERT INTO T VALUES (1, True), (2, False)");
  EXPECT_EQ(MessageOf([&] { d.Exec("UPDATE T SET L = (L = False)"); }),
            "Token ')' expected, but '=' found at line 1, column 21 - Native error: 30073");
  EXPECT_EQ(MessageOf([&] { d.Exec("UPDATE T SET L = NOT L"); }),
            "Expression expected, but 'NOT' found at line 1, column 18 - Native error: 30160");
  EXPECT_EQ(d.Exec("UPDATE T SET L = CASE WHEN L = False THEN True ELSE False END"), 2);
  EXPECT_THAT(d.Rows("SELECT id FROM T WHERE L = True"), ElementsAre("2"));
}

std::vector<std::string> PseudoTableNames() {
  std::vector<std::string> names = ProcessTemporaryData().TableNames();
  for (const std::string& name : ProcessMemoryData().TableNames()) names.push_back("MEMORY." + name);
  return names;
}

// The query's rows go through a temporary table that is removed after the
// statement, also when appending them fails; a failure appends nothing and
// leaves the table's locks free for the next statement.
TEST(StatementValues, InsertSelectThroughATemporaryTable) {
  ShortWaits waits;
  struct Case {
    const char* Sql;
    bool InMemory;        // the query component in memory: its tables are memory tables
    const char* Message;  // "" for success
    std::vector<std::string> Rows;
  };
  const std::vector<std::string> unchanged = {"1|a", "2|b"};
  const Case cases[] = {
      {"INSERT INTO K SELECT id + 10, s FROM S WHERE id < 4", false, "", {"1|a", "2|b", "11|x", "12|y", "13|z"}},
      {"INSERT INTO K (s, id) SELECT s, id * 2 FROM S WHERE id > 1", false, "", {"1|a", "2|b", "4|y", "6|z"}},
      {"INSERT INTO K SELECT s.id + 20, k.s FROM S s JOIN K k ON k.id = s.id", false, "",
       {"1|a", "2|b", "21|a", "22|b"}},
      // The row with key 2 repeats a key: nothing of the statement stays.
      {"INSERT INTO K SELECT id, s FROM S", false, "Primary Key constraint 'C_PK$id' violated", unchanged},
      {"INSERT INTO K SELECT id, s FROM S WHERE id > 8", false, "", unchanged},
      {"INSERT INTO K SELECT id, s FROM S WHERE id <> 2", true, "", {"1|a", "1|x", "2|b", "3|z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    ScriptDb d(true);
    const std::string memory = c.InMemory ? "MEMORY " : "";
    d.Exec("CREATE TABLE " + memory + "S (id INTEGER, s VARCHAR(5)); INSERT INTO " + memory +
           "S VALUES (1, 'x'), (2, 'y'), (3, 'z'); CREATE TABLE " + memory +
           "K (id INTEGER, s VARCHAR(5)" + (c.InMemory ? "" : ", PRIMARY KEY (id)") + "); INSERT INTO " + memory +
           "K VALUES (1, 'a'), (2, 'b')");
    const std::vector<std::string> before = PseudoTableNames();
    d.query.SetInMemory(c.InMemory);
    if (*c.Message) {
      EXPECT_THAT(MessageOf([&] { d.Exec(c.Sql); }), ::testing::HasSubstr(c.Message));
    } else {
      d.Exec(c.Sql);
    }
    d.query.SetInMemory(false);
    EXPECT_EQ(PseudoTableNames(), before);
    EXPECT_EQ(d.Rows("SELECT * FROM " + memory + "K ORDER BY id, s"), c.Rows);
    // Nothing holds the table: the next statement gets its locks.
    d.Exec("INSERT INTO " + memory + "K SELECT id + 100, s FROM " + memory + "S WHERE id = 1");
    EXPECT_THAT(d.Rows("SELECT s FROM " + memory + "K WHERE id = 101"), ElementsAre("x"));
    if (c.InMemory) d.Exec("DROP TABLE MEMORY S; DROP TABLE MEMORY K");
  }
}

TDateTime At(int year, int month, int day, int hour, int minute, int second) {
  return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, 0);
}

// Each parameter reaches the statement as a value of the engine type of its
// data type: a time parameter as a time (whatever date its value carries),
// BLOB and graphic parameters as their bytes, memos as text, a typed
// parameter without value as a null of its type (which a comparison with a
// text or date column reads as IS NULL).
TEST(StatementValues, ParametersTakeTheEngineTypeOfTheirDataType) {
  const std::string bytes("\x00\x01\xff\x80 bin", 8);
  struct Case {
    const char* Name;
    std::function<void(TParam&)> Set;
    const char* Sql;    // with the parameter :p
    const char* Check;  // the query that shows the effect; null when Sql is that query
    std::vector<std::string> Rows;
  };
  const Case cases[] = {
      {"time matches the time of day", [](TParam& p) { p.SetAsTime(At(2024, 5, 6, 10, 30, 15)); },
       "SELECT id FROM P WHERE t = :p", nullptr, {"1"}},
      {"time stored as a time", [](TParam& p) { p.SetAsTime(At(2024, 5, 6, 8, 0, 0)); },
       "INSERT INTO P (id, t) VALUES (9, :p)", "SELECT t FROM P WHERE id = 9", {"08:00:00"}},
      {"date-time keeps its date", [](TParam& p) { p.SetAsDateTime(At(2024, 5, 6, 8, 0, 0)); },
       "INSERT INTO P (id, dt) VALUES (9, :p)", "SELECT dt FROM P WHERE id = 9", {"06/05/2024 08:00:00"}},
      {"null text", [](TParam& p) { p.SetDataType(ftString); }, "SELECT id FROM P WHERE s = :p", nullptr, {"2"}},
      {"null date", [](TParam& p) { p.SetDataType(ftDate); }, "SELECT id FROM P WHERE d <> :p", nullptr, {"1"}},
      {"null integer", [](TParam& p) { p.SetDataType(ftInteger); }, "INSERT INTO P (id, a) VALUES (9, :p)",
       "SELECT a FROM P WHERE id = 9", {"NULL"}},
      {"BLOB bytes", [&](TParam& p) { p.SetAsBlob(bytes); }, "INSERT INTO P (id, bl) VALUES (9, :p)",
       "SELECT bl FROM P WHERE id = 9", {bytes}},
      {"BLOB given as text",
       [&](TParam& p) {
         p.SetValue(Variant(std::string("abc")));
         p.SetDataType(ftBlob);
       },
       "INSERT INTO P (id, bl) VALUES (9, :p)", "SELECT bl FROM P WHERE id = 9", {"abc"}},
      {"graphic bytes",
       [&](TParam& p) {
         p.SetValue(Variant::Bytes(bytes));
         p.SetDataType(ftGraphic);
       },
       "INSERT INTO P (id, g) VALUES (9, :p)", "SELECT g FROM P WHERE id = 9", {bytes}},
      {"memo text", [](TParam& p) { p.SetAsMemo("un long texte"); }, "INSERT INTO P (id, m) VALUES (9, :p)",
       "SELECT m FROM P WHERE id = 9", {"un long texte"}},
      {"formatted memo text",
       [](TParam& p) {
         p.SetValue(Variant(std::string("{\\rtf1 x}")));
         p.SetDataType(ftFmtMemo);
       },
       "INSERT INTO P (id, m) VALUES (9, :p)", "SELECT m FROM P WHERE id = 9", {"{\\rtf1 x}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScriptDb d(true);
    d.Exec("CREATE TABLE P (id INTEGER, a INTEGER, t TIME, d DATE, dt DATETIME, s VARCHAR(10), m MEMO, g GRAPHIC, "
           "bl BLOB); INSERT INTO P (id, t, d, s) VALUES (1, TIME '10:30:15', DATE '2024-05-06', 'un');"
           "INSERT INTO P (id, t) VALUES (2, TIME '11:00:00')");
    d.query.SetSQL(c.Sql);
    c.Set(d.query.ParamByName("p"));
    try {
      if (c.Check) {
        d.query.ExecSQL();
        EXPECT_EQ(d.Rows(c.Check), c.Rows);
        continue;
      }
      d.query.Open();
      std::vector<std::string> rows;
      for (d.query.First(); !d.query.Eof(); d.query.Next()) rows.push_back(d.query.Fields()[0].AsString());
      d.query.Close();
      EXPECT_EQ(rows, c.Rows);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// An untyped parameter without value gives no value to insert.
TEST(StatementValues, UntypedParameterWithoutValue) {
  ScriptDb d(true);
  d.Exec("CREATE TABLE T (id INTEGER, a INTEGER)");
  d.query.SetSQL("INSERT INTO T (id, a) VALUES (3, :a)");
  d.query.ParamByName("a").Clear();
  EXPECT_EQ(MessageOf([&] { d.query.ExecSQL(); }),
            "Parameter Value undefined (FieldName='a', Type='INTEGER') - Native error: 30356");
  EXPECT_THAT(d.Rows("SELECT * FROM T"), IsEmpty());
}

}  // namespace
}  // namespace duz
