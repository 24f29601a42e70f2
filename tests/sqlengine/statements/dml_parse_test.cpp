// INSERT, UPDATE, DELETE and the transaction statements, and the dispatch
// from a statement's first words to its command.
#include <gtest/gtest.h>

#include <typeinfo>

#include "parse_helper.h"
#include "sqlengine/exec/statements/ddl_index.h"
#include "sqlengine/exec/statements/ddl_table.h"
#include "sqlengine/exec/statements/sql_delete.h"
#include "sqlengine/exec/statements/sql_insert.h"
#include "sqlengine/exec/statements/sql_select.h"
#include "sqlengine/exec/statements/sql_transaction.h"
#include "sqlengine/exec/statements/sql_union.h"
#include "sqlengine/exec/statements/sql_update.h"
#include "sqlengine/orq_exception.h"

namespace duz::test {
namespace {

// Without a column list, Columns stays empty and values are taken by position. Each value is an
// expression node, evaluated here without any row.
TEST(InsertParse, ValuesByPositionWithNull) {
  ParsedStatement p = ParseStatement("INSERT INTO Params values (1, 'Seuil Espece Facture', NULL, 100000, True)");
  TORQSQLInsert& ins = p.As<TORQSQLInsert>();
  EXPECT_EQ(ins.Table.TableName, "Params");
  EXPECT_TRUE(ins.Columns.empty());
  ASSERT_EQ(ins.Rows.size(), 1u);
  auto& row = ins.Rows[0];
  ASSERT_EQ(row.size(), 5u);
  EXPECT_EQ(row[0]->Evaluate().AsInt64(), 1);
  EXPECT_EQ(row[1]->Evaluate().AsString(), "Seuil Espece Facture");
  EXPECT_TRUE(row[2]->Evaluate().IsNull());
  EXPECT_EQ(row[3]->Evaluate().AsInt64(), 100000);
  EXPECT_TRUE(row[4]->Evaluate().AsBoolean());
}

TEST(InsertParse, ColumnListAndSeveralRows) {
  TORQSQLParams params;
  params.AddParam().Name = "v";
  params[0].SetAsString("bound");
  ParsedStatement p =
      ParseStatement("INSERT INTO MEMORY t (a, \"b c\", [d]) VALUES (1, :v, 2.5), (2, 'y', NULL)", &params);
  TORQSQLInsert& ins = p.As<TORQSQLInsert>();
  EXPECT_TRUE(ins.Table.InMemory);
  EXPECT_EQ(ins.Columns, (std::vector<std::string>{"a", "b c", "d"}));
  ASSERT_EQ(ins.Rows.size(), 2u);
  EXPECT_EQ(ins.Rows[0][1]->Evaluate().AsString(), "bound");
  EXPECT_EQ(ins.Rows[1][0]->Evaluate().AsInt64(), 2);
}

// The counts are compared before anything could be written, for every row.
TEST(InsertParse, ColumnAndValueCountsMustAgree) {
  struct Case {
    const char* sql;
    const char* message;
  };
  const Case cases[] = {
      {"INSERT INTO t (a, b, c) VALUES (1, 2)",
       "Number of field names does not equal the number of field values: 3 <> 2. Found at line 1, column 32"},
      {"INSERT INTO t (a, b) VALUES (1, 2),\n (3)",
       "Number of field names does not equal the number of field values: 2 <> 1. Found at line 2, column 2"},
  };
  for (const Case& c : cases) {
    try {
      ParseStatement(c.sql);
      ADD_FAILURE() << c.sql;
    } catch (const EORQException& e) {
      EXPECT_EQ(e.NativeError(), 20259);
      EXPECT_EQ(e.Message(), std::string(c.message) + " - Native error: 20259");
    }
  }
}

TEST(InsertParse, FromAQuery) {
  // The query may follow directly or inside parentheses and may be a UNION. Rows then stay empty,
  // since the values come from Query.
  for (const char* sql : {"INSERT INTO t2 SELECT a FROM t", "INSERT INTO t2 (a) (SELECT a FROM t WHERE a > 1)",
                          "INSERT INTO t2 (SELECT a FROM t UNION SELECT b FROM u)"}) {
    ParsedStatement p = ParseStatement(sql);
    TORQSQLInsert& ins = p.As<TORQSQLInsert>();
    ASSERT_NE(ins.Query, nullptr) << sql;
    EXPECT_TRUE(ins.Rows.empty()) << sql;
  }
}

TEST(UpdateParse, AssignmentsAndTheInternalQuery) {
  // UPDATE keeps its assignments plus an internal SELECT * over the same table that picks the rows
  // to change. Without WHERE, that query has no condition.
  ParsedStatement all = ParseStatement("UPDATE Config SET DB_Ver = 3.8, App_Ver = 5.7, App_Build = 1 ");
  TORQSQLUpdate& u = all.As<TORQSQLUpdate>();
  ASSERT_EQ(u.Assignments.size(), 3u);
  EXPECT_EQ(u.Assignments[2].Column, "App_Build");
  EXPECT_DOUBLE_EQ(u.Assignments[0].Value->Evaluate().AsDouble(), 3.8);
  TORQSQLSelect* q = u.Query->SingleSelect();
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(q->SelectAll);
  EXPECT_EQ(q->From.at(0)->Table.TableName, "Config");
  EXPECT_EQ(q->Where, nullptr) << "no WHERE: every row";

  // The double-quoted "A Terme" is read as a string value here, not as a name. The test expects
  // the WHERE's left operand to be the column ".ID", with an empty table part.
  ParsedStatement where = ParseStatement("UPDATE Modes_Pay SET Libelle = \"A Terme\" WHERE ID = 0 ");
  TORQSQLUpdate& w = where.As<TORQSQLUpdate>();
  EXPECT_EQ(w.Assignments[0].Value->Evaluate().AsString(), "A Terme");
  ASSERT_NE(w.Query->SingleSelect()->Where, nullptr);
  EXPECT_EQ(ColumnOf(w.Query->SingleSelect()->Where->Root()->Operand(0)), ".ID");
}

TEST(UpdateParse, NamedTableCarriesIntoTheQuery) {
  // The target's qualifier is dropped from z.a. MEMORY, database name, alias and password all
  // carry into the internal query's table.
  ParsedStatement p = ParseStatement("UPDATE MEMORY \"x.fdb\".T AS z PASSWORD 'p' SET z.a = 1 WHERE z.b = 2");
  TORQSQLUpdate& u = p.As<TORQSQLUpdate>();
  EXPECT_EQ(u.Assignments[0].Column, "a");
  const TORQNamedTable& t = u.Query->SingleSelect()->From.at(0)->Table;
  EXPECT_TRUE(t.InMemory);
  EXPECT_EQ(t.DatabaseName, "x.fdb");
  EXPECT_EQ(t.TableName, "T");
  EXPECT_EQ(t.Alias, "z");
  EXPECT_EQ(t.Password, "p");
}

TEST(UpdateParse, ColumnsFromASubquery) {
  // SET (a, b) = (SELECT ...) fills SubqueryColumns and Subquery separately from the row-choosing
  // WHERE.
  ParsedStatement p = ParseStatement("UPDATE t SET (a, b) = (SELECT x, y FROM u WHERE u.id = t.id) WHERE c = 1");
  TORQSQLUpdate& u = p.As<TORQSQLUpdate>();
  EXPECT_EQ(u.SubqueryColumns, (std::vector<std::string>{"a", "b"}));
  ASSERT_NE(u.Subquery, nullptr);
  EXPECT_NE(u.Subquery->Subquery(), nullptr);
  EXPECT_NE(u.Query->SingleSelect()->Where, nullptr);
}

TEST(DeleteParse, ReadsAsASelectOfTheSameRows) {
  // DELETE also becomes a SELECT * over the same rows. Its keyword is matched in any letter case,
  // and the alias may come without AS.
  ParsedStatement p = ParseStatement("DeLeTe FROM t x WHERE x.c = 1");
  TORQSQLSelect* q = p.As<TORQSQLDelete>().Query->SingleSelect();
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(q->SelectAll);
  EXPECT_EQ(q->From.at(0)->Table.Alias, "x");
  EXPECT_NE(q->Where, nullptr);
  EXPECT_EQ(ParseStatement("DELETE FROM t").As<TORQSQLDelete>().Query->SingleSelect()->Where, nullptr);
}

TEST(TransactionParse, Forms) {
  // COMMIT reads an optional WORK and FLUSH; FLUSH sets Flush. ROLLBACK also accepts WORK.
  EXPECT_NO_THROW(ParseStatement("start transaction").As<TORQSQLStartTransaction>());
  EXPECT_FALSE(ParseStatement("COMMIT").As<TORQSQLCommit>().Flush);
  EXPECT_TRUE(ParseStatement("COMMIT WORK FLUSH").As<TORQSQLCommit>().Flush);
  EXPECT_NO_THROW(ParseStatement("ROLLBACK").As<TORQSQLRollback>());
  EXPECT_NO_THROW(ParseStatement("ROLLBACK WORK").As<TORQSQLRollback>());
}

TEST(Dispatch, FirstWordsChooseTheCommand) {
  // A plain or parenthesised SELECT both yield TORQSQLUnion.
  struct Case {
    const char* sql;
    const std::type_info& type;
  };
  const Case cases[] = {
      {"SELECT a FROM t", typeid(TORQSQLUnion)},
      {"(SELECT a FROM t)", typeid(TORQSQLUnion)},
      {"insert into t values (1)", typeid(TORQSQLInsert)},
      {"UpDate t SET a = 1", typeid(TORQSQLUpdate)},
      {"DELETE FROM t", typeid(TORQSQLDelete)},
      {"CREATE TABLE t (a INTEGER)", typeid(TORQDDLCreateTable)},
      {"CREATE UNIQUE INDEX i ON t (a)", typeid(TORQDDLCreateIndex)},
      {"CREATE INDEX i ON t (a)", typeid(TORQDDLCreateIndex)},
      {"DROP TABLE t", typeid(TORQDDLDropTable)},
      {"DROP INDEX t.i", typeid(TORQDDLDropIndex)},
      {"ALTER TABLE t ADD (b INTEGER)", typeid(TORQDDLAlterTable)},
      {"RENAME TABLE t TO u", typeid(TORQDDLRenameTable)},
      {"RENAME t TO u", typeid(TORQDDLRenameTable)},
      {"TRUNCATE TABLE t", typeid(TORQDDLTruncateTable)},
      {"START TRANSACTION", typeid(TORQSQLStartTransaction)},
      {"COMMIT", typeid(TORQSQLCommit)},
      {"ROLLBACK", typeid(TORQSQLRollback)},
  };
  for (const Case& c : cases) {
    ParsedStatement p = ParseStatement(c.sql);
    const TORQSQLCommand& command = *p.command;
    // Taking typeid of the dereferenced command gives its dynamic type, so the check sees the
    // actual statement class.
    EXPECT_EQ(typeid(command), c.type) << c.sql;
  }
}

}  // namespace
}  // namespace duz::test
