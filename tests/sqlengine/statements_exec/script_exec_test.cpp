// Scripts run through the query component on a database file: schema
// statements, data statements over the filtered single-table view,
// transactions, results and their parameters, and the errors that stop a
// script part-way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "exec_fixture.h"

namespace duz {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using test::MessageOf;
using test::NativeErrorOf;
using test::ScriptDb;

TEST(ScriptExecution, ErrorsOfWholeScripts) {
  ScriptDb d;
  EXPECT_EQ(NativeErrorOf([&] { d.Exec("-- nothing\n/* here */"); }), 30145);
  // A missing table is dropped silently, with or without IF EXISTS.
  EXPECT_EQ(d.Exec("DROP TABLE Nowhere; DROP TABLE IF EXISTS Nowhere"), 0);
  EXPECT_EQ(MessageOf([&] { d.Exec("CREATE TABLE Params (a INTEGER)"); }),
            "Cannot create table. Table 'Params' already exists - Native error: 30247");
  d.Exec("CREATE TABLE IF NOT EXISTS Params (a INTEGER)");
  EXPECT_THAT(d.Rows("SELECT ID_Prm FROM Params WHERE ID_Prm = 5"), ElementsAre("5"));
}

TEST(ScriptExecution, AFailingStatementLeavesEarlierOnesDoneAndRunsNoLaterOne) {
  ScriptDb d;
  EXPECT_THAT(MessageOf([&] {
                d.Exec("CREATE TABLE T (a INTEGER); INSERT INTO T VALUES (1); "
                       "INSERT INTO Missing VALUES (2); INSERT INTO T VALUES (3)");
              }),
              HasSubstr("Missing"));
  EXPECT_THAT(d.Rows("SELECT * FROM T"), ElementsAre("1"));
}

TEST(ScriptExecution, InsertByPositionByNamesAndSeveralRows) {
  ScriptDb d;
  EXPECT_EQ(d.Exec("CREATE TABLE T (a INTEGER, b VARCHAR(10), c FLOAT DEFAULT 2.5);"
                   "INSERT INTO T VALUES (1, NULL, 1.25);"
                   "INSERT INTO T (b, a) VALUES ('x', 2), ('y', 3)"),
            3);
  EXPECT_THAT(d.Rows("SELECT * FROM T ORDER BY a"), ElementsAre("1|NULL|1.25", "2|x|2.5", "3|y|2.5"));
  // Three names for two values: nothing is written.
  EXPECT_EQ(NativeErrorOf([&] { d.Exec("INSERT INTO T (a, b, c) VALUES (9, 'z')"); }), 20259);
  EXPECT_EQ(d.Rows("SELECT * FROM T").size(), 3u);
}

// The key of an autoincrement primary key is given before the key is
// checked, as in the credit-note tables the migration creates.
TEST(ScriptExecution, InsertWithoutTheAutoincrementKeyOfAPrimaryKey) {
  ScriptDb d;
  d.Exec("CREATE TABLE A (ID_Avoir AUTOINC, Libelle VARCHAR(30), PRIMARY KEY Idx_ID (ID_Avoir));"
         "INSERT INTO A (Libelle) VALUES ('un'); INSERT INTO A VALUES (5, 'cinq'); INSERT INTO A (Libelle) VALUES ('six')");
  EXPECT_THAT(d.Rows("SELECT * FROM A"), ElementsAre("1|un", "5|cinq", "6|six"));
  EXPECT_THAT(MessageOf([&] { d.Exec("INSERT INTO A VALUES (5, 'encore')"); }),
              HasSubstr("Primary Key constraint 'C_PK$ID_Avoir' violated. Duplicate found."));
  d.ExpectClean();
}

TEST(ScriptExecution, UpdateAndDeleteWalkTheRowsPassingWhere) {
  ScriptDb d;
  EXPECT_EQ(d.Exec("UPDATE Params SET Qty = 0"), 6);  // no WHERE: every row
  EXPECT_EQ(d.Exec("UPDATE Params SET Value2 = Value2 + '!', Qty = ID_Prm * 2 WHERE ID_Prm <= 2"), 3);
  EXPECT_THAT(d.Rows("SELECT ID_Prm, Value2, Qty FROM Params WHERE Qty > 0"),
              ElementsAre("1|un!|2", "2|deux!|4", "1|one!|2"));
  // A row that stops matching while the walk goes on is still changed once.
  EXPECT_EQ(d.Exec("UPDATE Params SET ID_Prm = ID_Prm + 10 WHERE ID_Prm < 4"), 4);
  EXPECT_EQ(d.Exec("DELETE FROM Params WHERE ID_Prm > 10"), 4);
  EXPECT_THAT(d.Rows("SELECT ID_Prm FROM Params"), ElementsAre("5", "4"));
  EXPECT_EQ(d.Exec("DELETE FROM Params"), 2);
  EXPECT_THAT(d.Rows("SELECT * FROM Params"), IsEmpty());
  d.ExpectClean();
}

TEST(ScriptExecution, TransactionsOfTheScript) {
  ScriptDb d;
  d.Exec("START TRANSACTION; DELETE FROM Params WHERE ID_Prm = 1; ROLLBACK");
  EXPECT_EQ(d.Rows("SELECT * FROM Params").size(), 6u);
  d.Exec("START TRANSACTION; DELETE FROM Params WHERE ID_Prm = 1; COMMIT FLUSH");
  EXPECT_EQ(d.Rows("SELECT * FROM Params").size(), 4u);
  EXPECT_EQ(NativeErrorOf([&] { d.Exec("COMMIT"); }), 20229);
}

TEST(ScriptExecution, AlterTableKeepsRowsBlobsAndIndexes) {
  ScriptDb d;
  d.Exec("ALTER TABLE Params ADD (Timbre Currency, Extra VARCHAR(5) DEFAULT 'e', UNIQUE (ID_Prm, Value2))");
  EXPECT_THAT(d.Rows("SELECT ID_Prm, Notes, Timbre FROM Params WHERE Notes IS NOT NULL"),
              ElementsAre("1|premier|NULL", "5|cinq|NULL"));
  d.Exec("UPDATE Params SET Timbre = 1.5 WHERE ID_Prm = 1");
  d.Exec("ALTER TABLE Params DROP (Qty, Extra)");
  d.Exec("ALTER TABLE Params MODIFY (Value2 VARCHAR(60))");
  EXPECT_THAT(d.Rows("SELECT * FROM Params WHERE ID_Prm = 1"), ElementsAre("1|un|premier|1.5", "1|one|NULL|1.5"));
  EXPECT_EQ(NativeErrorOf([&] { d.Exec("ALTER TABLE Params ADD (Timbre INTEGER)"); }), 30265);
  EXPECT_THAT(MessageOf([&] { d.Exec("ALTER TABLE Params ADD (Timbre INTEGER)"); }),
              HasSubstr("Field by name 'Timbre' already exists"));
  d.Exec("ALTER TABLE Params ADD (IF NOT EXISTS Timbre INTEGER)");
  d.Exec("ALTER TABLE Params RENAME COLUMN Timbre TO Stamp; RENAME TABLE Params TO Prm");
  EXPECT_THAT(d.Rows("SELECT Stamp FROM Prm WHERE ID_Prm = 2"), ElementsAre("NULL"));
  d.Exec("CREATE INDEX ByStamp ON Prm (Stamp DESC); DROP INDEX Prm.ByStamp; TRUNCATE TABLE Prm");
  EXPECT_THAT(d.Rows("SELECT * FROM Prm"), IsEmpty());
  d.ExpectClean();
}

TEST(ScriptExecution, OpenPresentsTheResultWithParametersAndTheLiveRequest) {
  ScriptDb d;
  d.query.SetSQL("SELECT ID_Prm, Value2 FROM Params WHERE ID_Prm = :id ORDER BY Value2");
  d.query.ParamByName("id").SetAsInteger(1);
  d.query.Open();
  EXPECT_EQ(d.query.RecordCount(), 2);
  EXPECT_EQ(d.query.FieldByName("Value2").AsString(), "one");
  EXPECT_FALSE(d.query.CanModify());
  d.query.Close();
  d.query.ParamByName("id").SetAsInteger(4);
  d.query.Open();
  EXPECT_EQ(d.query.FieldByName("Value2").AsString(), "quatre");
  d.query.Close();
  d.query.SetRequestLive(true);
  d.query.Open();
  d.query.Edit();
  d.query.FieldByName("Value2").SetAsString("vier");
  d.query.Post();
  d.query.Close();
  EXPECT_THAT(d.Rows("SELECT Value2 FROM Params WHERE ID_Prm = 4"), ElementsAre("vier"));
  // ExecSQL leaves the query closed even for a query text.
  d.Exec("SELECT * FROM Params");
  EXPECT_FALSE(d.query.Active());
}

// Editable results beyond a plain filter: a live table whose filter reads a
// nested query (evaluated after the statement is gone), and INTO IMMEDIATE
// opened for a result, which shows the written table itself. The edit goes
// to that table only.
TEST(ScriptExecution, EditableResultsBeyondAPlainFilter) {
  struct Case {
    const char* Sql;
    const char* Edited;    // the table the edit must reach
    const char* Untouched;  // null, or a table it must not reach
  };
  const Case cases[] = {
      {"SELECT ID_Prm, Value2 FROM Params WHERE ID_Prm IN (SELECT ID_Prm FROM Params WHERE Value2 = 'un') "
       "ORDER BY Value2",
       "SELECT Value2 FROM Params WHERE ID_Prm = 1 ORDER BY Value2", nullptr},
      {"SELECT ID_Prm, Value2 INTO MEMORY IMMEDIATE Picked FROM Params WHERE ID_Prm = 1 ORDER BY Value2",
       "SELECT Value2 FROM MEMORY Picked ORDER BY Value2",
       "SELECT Value2 FROM Params WHERE ID_Prm = 1 ORDER BY Value2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    ScriptDb d;
    d.query.SetRequestLive(true);
    d.query.SetSQL(c.Sql);
    d.query.Open();
    EXPECT_TRUE(d.query.CanModify());
    std::vector<std::string> rows;
    for (d.query.First(); !d.query.Eof(); d.query.Next())
      rows.push_back(d.query.Fields()[0].AsString() + "|" + d.query.Fields()[1].AsString());
    EXPECT_THAT(rows, ElementsAre("1|one", "1|un"));
    d.query.First();
    d.query.Edit();
    d.query.FieldByName("Value2").SetAsString("edited");
    d.query.Post();
    d.query.Close();
    EXPECT_THAT(d.Rows(c.Edited), ElementsAre("edited", "un"));
    if (c.Untouched) {
      EXPECT_THAT(d.Rows(c.Untouched), ElementsAre("one", "un"));
    }
    d.Exec("DROP TABLE IF EXISTS MEMORY Picked");
  }
}

TEST(ScriptExecution, QueriesBeyondOneLiveTableGiveReadOnlyCopies) {
  ScriptDb d;
  d.query.SetRequestLive(true);
  struct Case {
    const char* Sql;
    std::vector<std::string> Rows;  // in order
  };
  const Case cases[] = {
      {"SELECT a.ID_Prm, b.Value2 FROM Params a JOIN Params b ON a.ID_Prm = b.ID_Prm WHERE a.Value2 = 'un' "
       "ORDER BY 2",
       {"1|one", "1|un"}},
      {"SELECT ID_Prm, COUNT(*) FROM Params GROUP BY ID_Prm ORDER BY 1", {"1|2", "2|1", "3|1", "4|1", "5|1"}},
      {"SELECT DISTINCT ID_Prm FROM Params WHERE ID_Prm < 3 ORDER BY ID_Prm", {"1", "2"}},
      {"SELECT ID_Prm + 1 AS N FROM Params WHERE ID_Prm > 3 ORDER BY N DESC", {"6", "5"}},
      // Plain INTO shows a copy of what it wrote.
      {"SELECT ID_Prm, Value2 INTO MEMORY Copied FROM Params WHERE ID_Prm = 1 ORDER BY 2", {"1|one", "1|un"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    d.query.SetSQL(c.Sql);
    d.query.Open();
    EXPECT_FALSE(d.query.CanModify());
    std::vector<std::string> rows;
    for (d.query.First(); !d.query.Eof(); d.query.Next()) {
      std::string row;
      for (int i = 0; i < d.query.FieldCount(); ++i) row += (i ? "|" : "") + d.query.Fields()[i].AsString();
      rows.push_back(row);
    }
    d.query.Close();
    EXPECT_EQ(rows, c.Rows);
  }
  EXPECT_THAT(d.Rows("SELECT ID_Prm, Value2 FROM MEMORY Copied ORDER BY 2"), ElementsAre("1|one", "1|un"));
  d.Exec("DROP TABLE MEMORY Copied");
}

}  // namespace
}  // namespace duz
