// Every statement error raised while parsing, driven from SQL texts: the
// native number and the whole message, with the line and column of the token
// the message blames.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "sqlengine/exec/statements/ddl_table.h"
#include "sqlengine/exec/statements/sql_delete.h"
#include "sqlengine/exec/statements/sql_dispatch.h"
#include "sqlengine/exec/statements/sql_insert.h"
#include "sqlengine/exec/statements/sql_processor.h"
#include "sqlengine/exec/statements/sql_select.h"
#include "sqlengine/exec/statements/sql_transaction.h"
#include "sqlengine/exec/statements/sql_update.h"
#include "sqlengine/orq_exception.h"

namespace duz {
namespace {

// One row of the failure table: a SQL text, the native number it must raise, and the message text
// before the suffix.
struct ErrorCase {
  // This is handed to the processor as a whole script, and each row holds one statement.
  const char* sql;
  // Numbers below 10000, such as 2011 or 2156, show with a leading space in their messages.
  int number;
  const char* text;  // the message before " - Native error: "
};

// Messages with arguments show the number right-aligned in five characters,
// those without zero-padded.
std::string WithNumber(const std::string& text, int number, bool hasArguments) {
  char suffix[32];
  // For 2011, with arguments gives " 2011" and without gives "02011". Five-digit numbers read the
  // same either way, so the flag only matters below 10000.
  std::snprintf(suffix, sizeof suffix, hasArguments ? "%5d" : "%05d", number);
  return text + " - Native error: " + suffix;
}

// Rows are grouped by message. Columns count from 1 and point at the blamed token; for an
// unexpected end that is the last token read, so SELECT a FROM blames FROM at column 10. One
// message can have several numbers, one per raising site: Table name expected is 30180 for the
// first FROM entry, 30182 after a comma, 30183 inside parentheses and 30176 after JOIN. 20259
// shows both counts, 3 <> 2, and blames the ( of the value list at column 32.
const ErrorCase kCases[] = {
    {"GRANT ALL", 30153,
     "SQL token expected, but 'GRANT' found at line 1, column 1"},
    {"foo bar", 30154,
     "SQL token expected, but 'foo' found at line 1, column 1"},
    {"CREATE VIEW v", 30147,
     "Object type keyword expected, but 'VIEW' found at line 1, column 8"},
    {"DROP VIEW v", 30149,
     "Object type keyword expected, but 'VIEW' found at line 1, column 6"},
    {"ALTER INDEX i", 30151,
     "Object type keyword expected, but 'INDEX' found at line 1, column 7"},
    {"CREATE", 30148,
     "Unexpected end of SQL command found at line 1, column 1"},
    {"DROP", 30150,
     "Unexpected end of SQL command found at line 1, column 1"},
    {"ALTER", 30152,
     "Unexpected end of SQL command found at line 1, column 1"},
    {"SELECT a FROM", 30161,
     "Unexpected end of SQL command found at line 1, column 10"},
    {"INSERT INTO t", 30203,
     "Unexpected end of SQL command found at line 1, column 13"},
    {"UPDATE t SET a = 1,", 30223,
     "Unexpected end of SQL command found at line 1, column 19"},
    {"DELETE", 30224,
     "Unexpected end of SQL command found at line 1, column 1"},
    {"CREATE TABLE t", 30237,
     "Unexpected end of SQL command found at line 1, column 14"},
    {"CREATE INDEX", 30277,
     "Unexpected end of SQL command found at line 1, column 8"},
    {"DROP INDEX", 30281,
     "Unexpected end of SQL command found at line 1, column 6"},
    {"ALTER TABLE t", 30333,
     "Unexpected end of SQL command found at line 1, column 13"},
    {"RENAME TABLE", 30353,
     "Unexpected end of SQL command found at line 1, column 8"},
    {"START", 30459,
     "Unexpected end of SQL command found at line 1, column 1"},
    {"SELECT a FROM t x y", 20260,
     "End of SQL command expected, but 'y' found at line 1, column 19"},
    {"SELECT * FROM a JOIN b USING c", 30167,
     "Token '(' expected, but 'c' found at line 1, column 30"},
    {"SELECT * FROM a LEFT WHERE x = 1", 30175,
     "Token 'JOIN' expected, but 'WHERE' found at line 1, column 22"},
    {"SELECT a WHERE x = 1", 30184,
     "Token 'FROM' expected, but 'WHERE' found at line 1, column 10"},
    {"SELECT a FROM t GROUP a", 30185,
     "Token 'BY' expected, but 'a' found at line 1, column 23"},
    {"SELECT a FROM t ORDER a", 30188,
     "Token 'BY' expected, but 'a' found at line 1, column 23"},
    {"SELECT a FROM t UNION CORRESPONDING BY a SELECT b FROM u", 30193,
     "Token '(' expected, but 'a' found at line 1, column 40"},
    {"SELECT a FROM t UNION UPDATE", 30194,
     "Token 'SELECT' expected, but 'UPDATE' found at line 1, column 23"},
    {"INSERT t VALUES (1)", 30206,
     "Token 'INTO' expected, but 't' found at line 1, column 8"},
    {"UPDATE t WHERE a = 1", 30220,
     "Token 'SET' expected, but 'WHERE' found at line 1, column 10"},
    {"UPDATE t SET a 1", 30221,
     "Token '=' expected, but '1' found at line 1, column 16"},
    {"UPDATE t SET a = 1 b = 2", 30222,
     "Token ',' expected, but 'b' found at line 1, column 20"},
    {"CREATE TABLE t a INTEGER", 30226,
     "Token '(' expected, but 'a' found at line 1, column 16"},
    {"ALTER TABLE t RENAME COLUMN a b", 30352,
     "Token 'TO' expected, but 'b' found at line 1, column 31"},
    {"RENAME TABLE a b", 30355,
     "Token 'TO' expected, but 'b' found at line 1, column 16"},
    {"START WORK", 30460,
     "Token 'TRANSACTION' expected, but 'WORK' found at line 1, column 7"},
    {"DROP TABLE IF t", 30485,
     "Token 'EXISTS' expected, but 't' found at line 1, column 15"},
    {"CREATE TABLE IF t (a INTEGER)", 30486,
     "Token 'NOT' expected, but 't' found at line 1, column 17"},
    {"CREATE TABLE IF NOT t (a INTEGER)", 30487,
     "Token 'EXISTS' expected, but 't' found at line 1, column 21"},
    {"CREATE TABLE t (IF a INTEGER)", 30488,
     "Token 'NOT' expected, but 'a' found at line 1, column 20"},
    {"CREATE TABLE t (IF NOT a INTEGER)", 30489,
     "Token 'EXISTS' expected, but 'a' found at line 1, column 24"},
    {"UPDATE t SET (a, b = (SELECT x, y FROM u))", 30494,
     "Token ')' expected, but '=' found at line 1, column 20"},
    {"UPDATE t SET (a) (SELECT x FROM u)", 30495,
     "Token '=' expected, but '(' found at line 1, column 18"},
    {"SELECT * FROM a CROSS b", 30168,
     "Unexpected token 'b' found at line 1, column 23"},
    {"SELECT * FROM a NATURAL b", 30169,
     "Unexpected token 'b' found at line 1, column 25"},
    {"SELECT * FROM a INNER b", 30170,
     "Unexpected token 'b' found at line 1, column 23"},
    {"SELECT * FROM a LEFT b", 30171,
     "Unexpected token 'b' found at line 1, column 22"},
    {"SELECT * FROM a RIGHT b", 30172,
     "Unexpected token 'b' found at line 1, column 23"},
    {"SELECT * FROM a FULL b", 30173,
     "Unexpected token 'b' found at line 1, column 22"},
    {"SELECT * FROM a LEFT OUTER b", 30174,
     "Unexpected token 'b' found at line 1, column 28"},
    {"SELECT a FROM t ORDER BY a b", 30186,
     "Unexpected token 'b' found at line 1, column 28"},
    {"SELECT a FROM t ORDER BY a DESC b", 30189,
     "Unexpected token 'b' found at line 1, column 33"},
    {"CREATE TABLE t (a INTEGER) x", 30246,
     "Unexpected token 'x' found at line 1, column 28"},
    {"CREATE TABLE t (a AUTOINC(SELECT))", 30293,
     "Unexpected token 'SELECT' found at line 1, column 27"},
    {"CREATE TABLE t (a AUTOINC(foo))", 30294,
     "Unexpected token 'foo' found at line 1, column 27"},
    {"ALTER TABLE t DROP (a b)", 10406,
     "Unexpected token 'b' found at line 1, column 23"},
    {"SELECT a FROM t GROUP BY a b", 10410,
     "Unexpected token 'b' found at line 1, column 28"},
    {"SELECT TOP x a FROM t", 30158,
     "Integer expected, but 'x' found at line 1, column 12"},
    {"SELECT TOP 5, x a FROM t", 30159,
     "Integer expected, but 'x' found at line 1, column 15"},
    {"CREATE TABLE t (a AUTOINC(INCREMENT x))", 30291,
     "Integer expected, but 'x' found at line 1, column 37"},
    {"CREATE TABLE t (a INTEGER MINVALUE x)", 30292,
     "Integer expected, but 'x' found at line 1, column 36"},
    {"SELECT a, = FROM t", 30160,
     "Expression expected, but '=' found at line 1, column 11"},
    {"SELECT a AS 1 FROM t", 30162,
     "Field pseudonym expected, but '1' found at line 1, column 13"},
    {"SELECT * FROM t AS 1", 30177,
     "Field pseudonym expected, but '1' found at line 1, column 20"},
    {"SELECT FROM t", 30164,
     "Field list expected, but 'FROM' found at line 1, column 8"},
    {"SELECT a, FROM t", 30163,
     "Field name expected, but 'FROM' found at line 1, column 11"},
    {"SELECT * FROM ()", 30179,
     "Field name expected, but ')' found at line 1, column 16"},
    {"SELECT a FROM t ORDER BY t.+", 30187,
     "Field name expected, but '+' found at line 1, column 28"},
    {"CREATE TABLE t (1 INTEGER)", 30227,
     "Field name expected, but '1' found at line 1, column 17"},
    {"CREATE TABLE t (a INTEGER, INDEX (1))", 30274,
     "Field name expected, but '1' found at line 1, column 35"},
    {"INSERT INTO t (1) VALUES (1)", 2156,
     "Field name expected, but '1' found at line 1, column 16"},
    {"ALTER TABLE t DROP (1)", 10407,
     "Field name expected, but expression '1...' found at line 1, column 21"},
    {"ALTER TABLE t DROP (a, 1)", 10408,
     "Field name expected, but expression '1...' found at line 1, column 24"},
    {"SELECT a FROM t GROUP BY a + 1", 10409,
     "Field name expected, but expression 'a...' found at line 1, column 26"},
    {"SELECT a FROM t GROUP BY a, b + 1", 10411,
     "Field name expected, but expression 'b...' found at line 1, column 29"},
    {"SELECT a FROM t GROUP BY =", 10412,
     "Field name expected, but expression '=...' found at line 1, column 26"},
    {"SELECT a INTO 1 FROM t", 30165,
     "Table name expected, but '1' found at line 1, column 15"},
    {"SELECT a INTO db.+ FROM t", 30166,
     "Table name expected, but '+' found at line 1, column 18"},
    {"SELECT * FROM a JOIN 1", 30176,
     "Table name expected, but '1' found at line 1, column 22"},
    {"SELECT * FROM 1", 30180,
     "Table name expected, but '1' found at line 1, column 15"},
    {"SELECT * FROM db.+", 30181,
     "Table name expected, but '+' found at line 1, column 18"},
    {"SELECT * FROM a, 1", 30182,
     "Table name expected, but '1' found at line 1, column 18"},
    {"SELECT * FROM (1)", 30183,
     "Table name expected, but '1' found at line 1, column 16"},
    {"INSERT INTO 1 VALUES (1)", 30207,
     "Table name expected, but '1' found at line 1, column 13"},
    {"INSERT INTO db.+ VALUES (1)", 30208,
     "Table name expected, but '+' found at line 1, column 16"},
    {"INSERT INTO MEMORY 1 VALUES (1)", 30209,
     "Table name expected, but '1' found at line 1, column 20"},
    {"INSERT INTO \"\" VALUES (1)", 30493,
     "Table name expected, but '' found at line 1, column 13"},
    {"UPDATE 1 SET a = 1", 30217,
     "Table name expected, but '1' found at line 1, column 8"},
    {"DROP TABLE 1", 30230,
     "Table name expected, but '1' found at line 1, column 12"},
    {"DROP TABLE db.+", 30231,
     "Table name expected, but '+' found at line 1, column 15"},
    {"DROP INDEX i", 30498,
     "Table name expected, but 'i' found at line 1, column 12"},
    {"SELECT * FROM t PASSWORD x", 30178,
     "Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 26"},
    {"INSERT INTO t PASSWORD x VALUES (1)", 30210,
     "Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 24"},
    {"DROP TABLE t PASSWORD x", 30238,
     "Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 23"},
    {"CREATE INDEX i ON t (a, PASSWORD x)", 30275,
     "Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 34"},
    {"DROP INDEX t.i PASSWORD x", 30282,
     "Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 25"},
    {"SELECT a FROM t ORDER BY =", 30190,
     "Sort specification expected, but '=' found at line 1, column 26"},
    {"SELECT a FROM t ORDER BY a, =", 30191,
     "Sort specification expected, but '=' found at line 1, column 29"},
    {"INSERT INTO t VALUES 1", 30214,
     "'(' symbol expected, but '1' found at line 1, column 22"},
    {"CREATE TABLE t (a VARCHAR)", 30233,
     "'(' symbol expected, but ')' found at line 1, column 26"},
    {"CREATE INDEX i ON t a", 30273,
     "'(' symbol expected, but 'a' found at line 1, column 21"},
    {"INSERT INTO t (a b) VALUES (1)", 30212,
     "')' or ',' symbol expected, but 'b' found at line 1, column 18"},
    {"CREATE TABLE t (a INTEGER 5)", 30229,
     "')' or ',' symbol expected, but '5' found at line 1, column 27"},
    {"CREATE TABLE t (a CHAR(5 6))", 30236,
     "')' or ',' symbol expected, but '6' found at line 1, column 26"},
    {"CREATE INDEX i ON t (a b)", 30276,
     "')' or ',' symbol expected, but 'b' found at line 1, column 24"},
    {"CREATE TABLE t (a CHAR(x))", 30235,
     "Decimal constant expected, but 'x' found at line 1, column 24"},
    {"CREATE TABLE t (a 5)", 30228,
     "Field type expected, but '5' found at line 1, column 19"},
    {"CREATE TABLE t (a NUMBER)", 30232,
     "Unknown field type 'NUMBER' at line 1, column 19"},
    {"CREATE TABLE t (a AUTOINC(FLOAT))", 30295,
     "Unsupported Autoinc DataType (FLOAT) found at line 1, column 27"},
    {"CREATE TABLE t (a INTEGER NOT 5)", 2011,
     "'NULL' expected (for NOT NULL), but '5' found at line 1, column 31"},
    {"CREATE TABLE t (a INTEGER, UNIQUE KEY (a))", 30267,
     "'INDEX' keyword expected, but 'KEY' found at line 1, column 35"},
    {"CREATE UNIQUE i ON t (a)", 30268,
     "'INDEX' keyword expected, but 'i' found at line 1, column 15"},
    {"CREATE INDEX 1 ON t (a)", 30269,
     "index name expected, but '1' found at line 1, column 14"},
    {"CREATE INDEX i FROM t (a)", 30270,
     "'ON' keyword expected, but 'FROM' found at line 1, column 16"},
    {"CREATE INDEX i t (a)", 30271,
     "'ON' keyword expected, but 't' found at line 1, column 16"},
    {"INSERT INTO t (SELECT a FROM u x y)", 20256,
     "Missing symbol ')' at line 1, column 15"},
    {"INSERT INTO t (a, b, c) VALUES (1, 2)", 20259,
     "Number of field names does not equal the number of field values: 3 <> 2. Found at line 1, column 32"},
    {"CREATE TABLE t (a INTEGER DEFAULT b)", 30297,
     "Error parsing parameter 'b' at line 1, column 35"},
    {"INSERT INTO t VALUES (1, =)", 30357,
     "Error parsing parameter '=' at line 1, column 26"},
    {"CREATE TABLE t (a INTEGER DEFAULT 1 DEFAULT 2)", 30299,
     "default value for column 'a' declared twice"},
    {"ALTER TABLE t SELECT", 30252,
     "ADD, DROP or MODIFY keyword expected, but 'SELECT' found at line 1, column 15"},
    {"ALTER TABLE t foo", 30253,
     "ADD, DROP or MODIFY keyword expected, but 'foo' found at line 1, column 15"},
};

// An empty fixture: each kCases row reaches the test through GetParam.
class StatementError : public ::testing::TestWithParam<ErrorCase> {};

// The error may come from BeginScript or from any ParseNextStatement, so the whole script runs
// inside one try.
TEST_P(StatementError, ParsingRaisesTheNumberedMessage) {
  const ErrorCase& c = GetParam();
  TORQSQLProcessor processor;
  processor.SetSQL(c.sql);
  try {
    processor.BeginScript();
    while (processor.ParseNextStatement()) {
    }
    // A script that parses to the end without an exception has not raised its row's error, so that
    // is a failure.
    ADD_FAILURE() << "no error for " << c.sql;
  } catch (const EORQException& e) {
    // Number and message are both checked, so a row with the right text but another number still
    // fails.
    EXPECT_EQ(e.NativeError(), c.number) << c.sql;
    // Every table message has arguments, hence the right-aligned suffix. For 2011 the expected end
    // is "Native error:  2011" with two spaces, and a column that drifts by one also fails this
    // comparison.
    EXPECT_EQ(e.Message(), WithNumber(c.text, c.number, true)) << c.sql;
  }
}

// ValuesIn makes one test instance per kCases row, named by its index under the FailureTable
// prefix.
INSTANTIATE_TEST_SUITE_P(FailureTable, StatementError, ::testing::ValuesIn(kCases));

// A script of comments only holds no statement.
TEST(StatementError, CommentsOnlyIsABlankCommand) {
  // Comments and empty statements leave nothing to parse, so BeginScript itself raises 30145. That
  // message has no arguments and therefore uses the zero-padded form.
  TORQSQLProcessor processor;
  processor.SetSQL("-- nothing here\r\n/* nor here */ ;; \r\n");
  try {
    processor.BeginScript();
    FAIL() << "no error";
  } catch (const EORQException& e) {
    EXPECT_EQ(e.NativeError(), 30145);
    EXPECT_EQ(e.Message(), WithNumber("Blank SQL command", 30145, false));
  }
}

// Commands built on a statement that has no token, or on a statement that is
// not theirs, as a caller other than the dispatch could build them.
struct DirectCase {
  // An empty text means a lexer holding one statement with no tokens; otherwise the lexer holds
  // the first statement of the text.
  const char* sql;  // "" for a statement without tokens
  int number;
  const char* text;
  // Chooses the suffix format for WithNumber: false for the Blank SQL command rows, true for those
  // naming a found token.
  bool hasArguments;
  // Builds the command on the prepared lexer. Building is what reads the statement, so the error
  // is raised from inside this call.
  std::function<void(TORQLexer&)> build;
};

// A builder that constructs Command on the lexer and drops it at once. Only the construction
// matters, because that is where the statement is read and refused.
template <typename Command>
std::function<void(TORQLexer&)> Build() {
  return [](TORQLexer& lexer) { Command command(lexer); };
}

TEST(StatementError, CommandsRefuseAnEmptyOrForeignStatement) {
  // ParseSQLCommand and each command class raise their own number on a blank statement, so one
  // message appears under eleven numbers. The transaction commands refuse each other's keyword and
  // name the token they expected, and a SELECT command refuses a statement starting with FROM.
  const DirectCase cases[] = {
      {"", 30155, "Blank SQL command", false, [](TORQLexer& l) { ParseSQLCommand(l); }},
      {"", 30204, "Blank SQL command", false, Build<TORQSQLInsert>()},
      {"", 30216, "Blank SQL command", false, Build<TORQSQLUpdate>()},
      {"", 30249, "Blank SQL command", false, Build<TORQDDLCreateTable>()},
      {"", 30251, "Blank SQL command", false, Build<TORQDDLDropTable>()},
      {"", 30266, "Blank SQL command", false, Build<TORQDDLAlterTable>()},
      {"", 30354, "Blank SQL command", false, Build<TORQDDLRenameTable>()},
      {"", 30490, "Blank SQL command", false, Build<TORQDDLTruncateTable>()},
      {"", 30457, "Blank SQL command", false, Build<TORQSQLStartTransaction>()},
      {"", 30461, "Blank SQL command", false, Build<TORQSQLCommit>()},
      {"", 30463, "Blank SQL command", false, Build<TORQSQLRollback>()},
      {"COMMIT", 30458, "Token 'START' expected, but 'COMMIT' found at line 1, column 1", true,
       Build<TORQSQLStartTransaction>()},
      {"ROLLBACK", 30462, "Token 'COMMIT' expected, but 'ROLLBACK' found at line 1, column 1", true,
       Build<TORQSQLCommit>()},
      {"COMMIT", 30464, "Token 'ROLLBACK' expected, but 'COMMIT' found at line 1, column 1", true,
       Build<TORQSQLRollback>()},
      {"FROM t", 30156, "SQL token expected, but 'FROM' found at line 1, column 1", true, Build<TORQSQLSelect>()},
  };
  for (const DirectCase& c : cases) {
    // For a text, GetNextCommand takes its first statement; for the empty text, AddCommand appends
    // a statement without tokens, which is what the blank rows need.
    TORQLexer lexer(c.sql);
    if (*c.sql)
      lexer.GetNextCommand();
    else
      lexer.AddCommand();
    // Sets reading at the first token, where each command expects its own keyword. This is why
    // COMMIT or ROLLBACK is blamed at column 1.
    lexer.SetCurrentTokenNo(0);
    try {
      // Only EORQException is caught. A command that builds without error falls through to
      // ADD_FAILURE, reported with the number it should have raised.
      c.build(lexer);
      ADD_FAILURE() << "no error: " << c.number;
    } catch (const EORQException& e) {
      EXPECT_EQ(e.NativeError(), c.number);
      // Blank rows have no arguments, but their five-digit numbers read the same in either format.
      EXPECT_EQ(e.Message(), WithNumber(c.text, c.number, c.hasArguments));
    }
  }
}

}  // namespace
}  // namespace duz
