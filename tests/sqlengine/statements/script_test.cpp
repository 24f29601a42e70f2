// Scripts are parsed statement by statement: the program's two migration
// scripts, stored as Windows-1252 with CR LF, parse completely, and a bad
// statement stops the script where it stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scripts/scripts.h"
#include "sqlengine/exec/statements/ddl_table.h"
#include "sqlengine/exec/statements/sql_insert.h"
#include "sqlengine/exec/statements/sql_processor.h"
#include "sqlengine/exec/statements/sql_update.h"
#include "sqlengine/orq_exception.h"

namespace duz {
namespace {

// One letter per statement: D drop, C create, I insert, A alter, U update.
std::string Kinds(const std::string& script) {
  // Runs the text as a script: SetSQL, then BeginScript, then ParseNextStatement until it returns
  // false, classifying each CurrentCommand. Any other command kind shows as ?, so the expected
  // strings catch it.
  TORQSQLProcessor processor;
  processor.SetSQL(script);
  processor.BeginScript();
  std::string kinds;
  while (processor.ParseNextStatement()) {
    TORQSQLCommand* c = processor.CurrentCommand();
    if (dynamic_cast<TORQDDLDropTable*>(c))
      kinds += 'D';
    else if (dynamic_cast<TORQDDLCreateTable*>(c)) {
      kinds += 'C';
      // Each table description is complete enough to be created.
      EXPECT_NO_THROW(dynamic_cast<TORQDDLCreateTable*>(c)->TableMetadata());
    } else if (dynamic_cast<TORQSQLInsert*>(c))
      kinds += 'I';
    else if (dynamic_cast<TORQDDLAlterTable*>(c))
      kinds += 'A';
    else if (dynamic_cast<TORQSQLUpdate*>(c))
      kinds += 'U';
    else
      kinds += '?';
  }
  return kinds;
}

// Seven drop-and-create pairs, then 3 inserts, 11 alters and 6 updates, in that order: 34
// statements.
TEST(MigrationScriptParse, WorkDatabaseScript) {
  EXPECT_EQ(Kinds(app::scripts::WorkDatabaseScript()),
            "DCDCDCDCDCDCDC" + std::string(3, 'I') + std::string(11, 'A') + std::string(6, 'U'));
}

// One drop-and-create pair, then 36 inserts and 6 updates.
TEST(MigrationScriptParse, SettingsDatabaseScript) {
  EXPECT_EQ(Kinds(app::scripts::SettingsDatabaseScript()), "DC" + std::string(36, 'I') + std::string(6, 'U'));
}

// The second statement is the CREATE TABLE. IndexOf must find both its Decimal and Group columns,
// at an index of at least 0, and Decimal has size 1.
TEST(MigrationScriptParse, SettingsRegionTableHasItsQuotedColumns) {
  TORQSQLProcessor processor;
  processor.SetSQL(app::scripts::SettingsDatabaseScript());
  processor.BeginScript();
  processor.ParseNextStatement();
  processor.ParseNextStatement();
  auto* create = dynamic_cast<TORQDDLCreateTable*>(processor.CurrentCommand());
  ASSERT_NE(create, nullptr);
  TORQTableMetadata m = create->TableMetadata();
  EXPECT_GE(m.Fields.IndexOf("Decimal"), 0);
  EXPECT_GE(m.Fields.IndexOf("Group"), 0);
  EXPECT_EQ(m.Fields[m.Fields.IndexOf("Decimal")].Size, 1);
}

TEST(ScriptParse, StatementsAreParsedOneAfterTheOther) {
  TORQSQLProcessor processor;
  processor.SetSQL("DROP TABLE a;\r\nCREATE TABLE a (x INTEGER);\r\nCREATE TABLE b (x NUMBER);\r\nDROP TABLE c");
  processor.BeginScript();
  ASSERT_TRUE(processor.ParseNextStatement());
  EXPECT_NE(dynamic_cast<TORQDDLDropTable*>(processor.CurrentCommand()), nullptr);
  ASSERT_TRUE(processor.ParseNextStatement());
  EXPECT_NE(dynamic_cast<TORQDDLCreateTable*>(processor.CurrentCommand()), nullptr);
  try {
    processor.ParseNextStatement();
    FAIL() << "the third statement is wrong";
  } catch (const EORQException& e) {
    EXPECT_EQ(e.NativeError(), 30232);
    EXPECT_EQ(e.Message(), "Unknown field type 'NUMBER' at line 3, column 19 - Native error: 30232");
  }
}

// The lexical error comes from BeginScript, before even the valid DROP is parsed. Afterwards the
// processor yields no statement at all.
TEST(ScriptParse, ALexicalErrorStopsTheWholeScriptBeforeAnyStatement) {
  TORQSQLProcessor processor;
  processor.SetSQL("DROP TABLE a; CREATE TABLE b (x INTEGER");
  try {
    processor.BeginScript();
    FAIL();
  } catch (const EORQException& e) {
    EXPECT_EQ(e.NativeError(), 30059);
  }
  EXPECT_FALSE(processor.ParseNextStatement());
}

}  // namespace
}  // namespace duz
