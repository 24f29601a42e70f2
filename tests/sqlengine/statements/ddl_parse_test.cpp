// Schema statements: CREATE TABLE into the engine's table description, and
// the forms of DROP, TRUNCATE, ALTER, RENAME and the index statements.
#include <gtest/gtest.h>

#include "parse_helper.h"
#include "sqlengine/exec/statements/ddl_index.h"
#include "sqlengine/exec/statements/ddl_table.h"
#include "sqlengine/orq_exception.h"

namespace duz::test {
namespace {

// Parses a single statement, reads it as a CREATE TABLE and returns the table description that
// statement builds.
TORQTableMetadata Create(const std::string& sql) {
  ParsedStatement p = ParseStatement(sql);
  return p.As<TORQDDLCreateTable>().TableMetadata();
}

// Every type word of the engine's type table, with its declared type id and
// whether it takes a size.
TEST(CreateTableParse, EveryColumnTypeWord) {
  // advanced is the DeclaredType id the word must produce; synonyms share one id, so FLOAT and
  // DOUBLE both expect 21 while SINGLE expects 20. sized marks words written with "(12)", whose
  // Size must then be 12 rather than 0.
  struct Word {
    const char* word;
    int advanced;
    bool sized;
  };
  const Word words[] = {
      {"CHAR", 1, true},         {"FIXEDCHAR", 1, true},      {"STRING", 2, true},       {"VARCHAR", 2, true},
      {"VARCHAR2", 2, true},     {"WIDECHAR", 3, true},       {"FIXEDWIDECHAR", 3, true}, {"WIDESTRING", 4, true},
      {"WIDEVARCHAR", 4, true},  {"SMALLINT", 6, false},      {"SIGNEDINT16", 6, false}, {"SHORTINT", 5, false},
      {"SIGNEDINT8", 5, false},  {"INTEGER", 7, false},       {"SIGNEDINT32", 7, false}, {"LARGEINT", 8, false},
      {"INT64", 8, false},       {"SIGNEDINT64", 8, false},   {"WORD", 10, false},       {"UNSIGNEDINT16", 10, false},
      {"BYTE", 9, false},        {"UNSIGNEDINT8", 9, false},  {"CARDINAL", 11, false},   {"UNSIGNEDINT32", 11, false},
      {"AUTOINC", 12, false},    {"AUTOINCSHORTINT", 13, false}, {"AUTOINCSMALLINT", 14, false},
      {"AUTOINCINTEGER", 15, false}, {"AUTOINCLARGEINT", 16, false}, {"AUTOINCBYTE", 17, false},
      {"AUTOINCWORD", 18, false}, {"AUTOINCCARDINAL", 19, false}, {"FLOAT", 21, false}, {"SINGLE", 20, false},
      {"DOUBLE", 21, false},     {"EXTENDED", 22, false},     {"LOGICAL", 23, false},    {"BOOLEAN", 23, false},
      {"BOOL", 23, false},       {"BIT", 23, false},          {"CURRENCY", 24, false},   {"MONEY", 24, false},
      {"DATE", 25, false},       {"TIME", 26, false},         {"DATETIME", 27, false},   {"TIMESTAMP", 28, false},
      {"BYTES", 29, true},       {"VARBYTES", 30, true},      {"BLOB", 31, false},       {"GRAPHIC", 32, false},
      {"MEMO", 33, false},       {"CLOB", 33, false},        {"FORMATTEDMEMO", 34, false}, {"WIDEMEMO", 35, false},
      {"WIDECLOB", 35, false},   {"GUID", 36, false},
  };
  for (const Word& w : words) {
    const std::string type = std::string(w.word) + (w.sized ? "(12)" : "");
    // Each word is tried both bare and in brackets, so quoting a type word in brackets must not
    // change the type it names.
    for (const std::string& spelled : {type, std::string("[") + w.word + "]" + (w.sized ? "(12)" : "")}) {
      TORQTableMetadata m = Create("CREATE TABLE t (c " + spelled + ")");
      ASSERT_EQ(m.Fields.Count(), 1) << spelled;
      EXPECT_EQ(m.Fields[0].DeclaredType, w.advanced) << spelled;
      EXPECT_EQ(m.Fields[0].Size, w.sized ? 12 : 0) << spelled;
    }
  }
}

TEST(CreateTableParse, QuotedColumnNameAndSizes) {
  // From the settings migration: a column named by a quoted word.
  TORQTableMetadata m = Create("CREATE TABLE Region (ID AUTOINC, 'Decimal' CHAR(1), 'Group' CHAR(1), Nom VARCHAR(50))");
  ASSERT_EQ(m.Fields.Count(), 4);
  EXPECT_EQ(m.Fields[1].Name, "Decimal");
  EXPECT_EQ(m.Fields[1].DeclaredType, aftChar);
  EXPECT_EQ(m.Fields[1].Size, 1);
  EXPECT_EQ(m.Fields[2].Name, "Group");
  EXPECT_EQ(m.Fields[3].Size, 50);
}

// A counter type inside plain AUTOINC chooses the declared type: SMALLINT gives aftAutoIncSmallint
// with 16-bit storage, and AUTOINCBYTE gives aftAutoIncByte. INTEGER, or no argument at all,
// leaves aftAutoInc.
TEST(CreateTableParse, AutoIncCounterTypesAndOptions) {
  TORQTableMetadata m = Create(
      "CREATE TABLE t (a AUTOINC(SMALLINT, INCREMENT 2), b AUTOINC(LARGEINT, INITIALVALUE 10, MINVALUE -5, "
      "MAXVALUE 100, CYCLED), c AUTOINCWORD(STARTVALUE 3, NOMINVALUE, NOMAXVALUE, NOCYCLED), d AUTOINC(INTEGER), "
      "e AUTOINC(AUTOINCBYTE), f AUTOINC)");
  const TORQFieldDefs& f = m.Fields;
  EXPECT_EQ(f[0].DeclaredType, aftAutoIncSmallint);
  EXPECT_EQ(f[0].StorageType, bftSignedInt16);
  EXPECT_EQ(f[0].AutoInc.Increment, 2);
  EXPECT_EQ(f[1].DeclaredType, aftAutoIncLargeint);
  EXPECT_EQ(f[1].AutoInc.InitialValue, 10);
  EXPECT_EQ(f[1].AutoInc.MinValue, -5);
  EXPECT_EQ(f[1].AutoInc.MaxValue, 100);
  EXPECT_TRUE(f[1].AutoInc.Cycled);
  EXPECT_EQ(f[2].DeclaredType, aftAutoIncWord);
  EXPECT_EQ(f[2].AutoInc.InitialValue, 3);
  // NOMINVALUE and NOMAXVALUE leave the widest bounds: 0 and INT64_MAX. The bare AUTOINC in f
  // keeps an increment of 1.
  EXPECT_EQ(f[2].AutoInc.MinValue, 0);
  EXPECT_EQ(f[2].AutoInc.MaxValue, INT64_MAX);
  EXPECT_FALSE(f[2].AutoInc.Cycled);
  EXPECT_EQ(f[3].DeclaredType, aftAutoInc);
  EXPECT_EQ(f[4].DeclaredType, aftAutoIncByte);
  EXPECT_EQ(f[5].DeclaredType, aftAutoInc);
  EXPECT_EQ(f[5].AutoInc.Increment, 1);
  // A counter type word belongs to plain AUTOINC only.
  EXPECT_THROW(Create("CREATE TABLE t (a AUTOINCWORD(SMALLINT))"), EORQException);
}

// Indexes from column attributes are named "C_PK$" or "C_Unique$" plus the column. Unnamed
// table-level indexes join their columns with '$' after "C_PK", "C_Unique" or "i". Explicitly
// named indexes keep their names.
TEST(CreateTableParse, IndexesAreNamedAfterKindAndColumns) {
  TORQTableMetadata m = Create(
      "CREATE TABLE t (a INTEGER, b VARCHAR(10), c INTEGER PRIMARY KEY, d INTEGER UNIQUE, "
      "PRIMARY KEY (a, b), UNIQUE (b), INDEX (a DESC, b NOCASE), UNIQUE INDEX Idx_U (d), INDEX Idx_A (a))");
  const TORQIndexDefs& ix = m.Indexes;
  // Column attributes are declared while their column is read, before the elements.
  const char* names[] = {"C_PK$c", "C_Unique$d", "C_PK$a$b", "C_Unique$b", "i$a$b", "Idx_U", "Idx_A"};
  ASSERT_EQ(ix.Count(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ix[i].Name, names[i]);
  EXPECT_TRUE(ix[0].Primary);
  EXPECT_TRUE(ix[1].Unique);
  EXPECT_TRUE(ix[2].Primary);
  ASSERT_EQ(ix[2].Columns.size(), 2u);
  EXPECT_EQ(ix[2].Columns[1].FieldName, "b");
  EXPECT_FALSE(ix[4].Unique);
  // DESC and NOCASE apply to the single column they follow, so a and b in INDEX (a DESC, b NOCASE)
  // each carry only their own flag.
  EXPECT_TRUE(ix[4].Columns[0].Descending);
  EXPECT_FALSE(ix[4].Columns[0].CaseInsensitive);
  EXPECT_FALSE(ix[4].Columns[1].Descending);
  EXPECT_TRUE(ix[4].Columns[1].CaseInsensitive);
  EXPECT_TRUE(ix[5].Unique);

  TORQTableMetadata one = Create("CREATE TABLE t (a INTEGER, PRIMARY KEY (a))");
  EXPECT_EQ(one.Indexes[0].Name, "C_PK$a");
}

TEST(CreateTableParse, IndexOnAMissingColumnIsADefinitionError) {
  // An index on an undeclared column fails. So do a and A, showing that column names clash
  // ignoring letter case.
  EXPECT_THROW(Create("CREATE TABLE t (a INTEGER, INDEX (b))"), EORQException);
  EXPECT_THROW(Create("CREATE TABLE t (a INTEGER, A INTEGER)"), EORQException);
}

// NOT NULL adds a not-null constraint, and a MINVALUE or MAXVALUE bound adds a range check. Plain
// NULL and NOMAXVALUE add nothing, so three constraints come out: a's not-null, then a's check,
// then c's check.
TEST(CreateTableParse, NullabilityAndRanges) {
  TORQTableMetadata m = Create(
      "CREATE TABLE t (a INTEGER NOT NULL MINVALUE 1 MAXVALUE 9, b INTEGER NULL, c INTEGER MAXVALUE -3 NOMINVALUE, "
      "d INTEGER NOMAXVALUE)");
  // A not-null constraint per required column, a range check per column with a bound.
  ASSERT_EQ(m.Constraints.Count(), 3);
  EXPECT_EQ(m.Constraints[0].Type, ctNotNull);
  EXPECT_EQ(m.Constraints[0].Names[2], "a");
  const auto& check = dynamic_cast<const TORQConstraintDefCheck&>(m.Constraints[1]);
  EXPECT_EQ(check.Names[2], "a");
  EXPECT_EQ(check.MinValue.AsInt64(), 1);
  EXPECT_EQ(check.MaxValue.AsInt64(), 9);
  const auto& cc = dynamic_cast<const TORQConstraintDefCheck&>(m.Constraints[2]);
  EXPECT_EQ(cc.Names[2], "c");
  // NOMINVALUE leaves the check's lower bound null, not a number.
  EXPECT_TRUE(cc.MinValue.IsNull());
  EXPECT_EQ(cc.MaxValue.AsInt64(), -3);
}

// Date and time keywords are stored as upper-case text, even when written in lower case or quoted.
// String defaults are wrapped in double quotes, with inner double quotes doubled. Numeric
// expressions are evaluated, so 1 + 2 * 3 gives "7". Booleans become "True" or "False", and
// DEFAULT NULL leaves no value. A following NOT NULL does not become part of the default.
TEST(CreateTableParse, DefaultForms) {
  struct Case {
    const char* column;
    const char* stored;  // the default's text; nullptr: no value
  };
  const Case cases[] = {
      {"d DATE DEFAULT NOW", "NOW"},
      {"d DATE DEFAULT current_date", "CURRENT_DATE"},
      {"d TIME DEFAULT 'CURRENT_TIME'", "CURRENT_TIME"},
      {"d DATETIME DEFAULT SYSDATE", "SYSDATE"},
      {"d DATETIME DEFAULT CURRENT_TIMESTAMP", "CURRENT_TIMESTAMP"},
      {"s VARCHAR(9) DEFAULT 'abc'", "\"abc\""},
      {"s VARCHAR(9) DEFAULT 'say \"hi\"'", "\"say \"\"hi\"\"\""},
      {"n FLOAT DEFAULT 0", "0"},
      {"n INTEGER DEFAULT 1 + 2 * 3", "7"},
      {"n FLOAT DEFAULT -1.5", "-1.5"},
      {"b LOGICAL DEFAULT False", "False"},
      {"b LOGICAL DEFAULT TRUE NOT NULL", "True"},
      {"n INTEGER DEFAULT NULL", nullptr},
  };
  for (const Case& c : cases) {
    TORQTableMetadata m = Create(std::string("CREATE TABLE t (") + c.column + ")");
    const TORQVariant& d = m.Fields[0].Default;
    if (!c.stored) {
      EXPECT_TRUE(d.IsNull()) << c.column;
    } else {
      ASSERT_FALSE(d.IsNull()) << c.column;
      EXPECT_EQ(d.AsString(), c.stored) << c.column;
    }
  }
}

// The target may carry IF NOT EXISTS, MEMORY, a quoted database name before a dot, and PASSWORD.
// Blob settings apply per column: ZLIB is expected to give compression 1 and bzip, in any case, 2.
// A column without BLOBBLOCKSIZE gets kDefaultBlobBlockSize.
TEST(CreateTableParse, BlobSettingsAndTarget) {
  ParsedStatement p = ParseStatement(
      "CREATE TABLE IF NOT EXISTS MEMORY \"C:\\x.fdb\".Docs PASSWORD 'k' (b BLOB BLOBBLOCKSIZE 4096 "
      "BLOBCOMPRESSIONMODE 5 BLOBCOMPRESSIONALGORITHM ZLIB, g GRAPHIC BLOBCOMPRESSIONALGORITHM bzip)");
  TORQDDLCreateTable& c = p.As<TORQDDLCreateTable>();
  EXPECT_TRUE(c.IfNotExists);
  EXPECT_TRUE(c.Table.InMemory);
  EXPECT_EQ(c.Table.DatabaseName, "C:\\x.fdb");
  EXPECT_EQ(c.Table.TableName, "Docs");
  EXPECT_EQ(c.Table.Password, "k");
  TORQTableMetadata m = c.TableMetadata();
  EXPECT_EQ(m.Fields[0].BlobBlockSize, 4096);
  EXPECT_EQ(m.Fields[0].BlobCompressionMode, 5);
  EXPECT_EQ(m.Fields[0].BlobCompression, 1);
  EXPECT_EQ(m.Fields[1].BlobCompression, 2);
  EXPECT_EQ(m.Fields[1].BlobBlockSize, kDefaultBlobBlockSize);
}

// DROP may carry IF EXISTS, a database name and a password. TRUNCATE accepts MEMORY in place of
// TABLE, and RENAME accepts the target with or without TABLE.
TEST(TableStatementParse, DropTruncateRename) {
  ParsedStatement drop = ParseStatement("DROP TABLE IF EXISTS \"db.fdb\".t PASSWORD 'x'");
  EXPECT_TRUE(drop.As<TORQDDLDropTable>().IfExists);
  EXPECT_EQ(drop.As<TORQDDLDropTable>().Table.DatabaseName, "db.fdb");
  EXPECT_EQ(drop.As<TORQDDLDropTable>().Table.Password, "x");
  EXPECT_FALSE(ParseStatement("drop table t").As<TORQDDLDropTable>().IfExists);
  EXPECT_EQ(ParseStatement("TRUNCATE TABLE t").As<TORQDDLTruncateTable>().Table.TableName, "t");
  EXPECT_EQ(ParseStatement("TRUNCATE MEMORY t").As<TORQDDLTruncateTable>().Table.InMemory, true);
  for (const char* sql : {"RENAME TABLE a TO b", "RENAME a TO b"}) {
    ParsedStatement r = ParseStatement(sql);
    EXPECT_EQ(r.As<TORQDDLRenameTable>().Table.TableName, "a") << sql;
    EXPECT_EQ(r.As<TORQDDLRenameTable>().NewTableName, "b") << sql;
  }
}

// An ADD list mixes new columns and INDEX elements, and IF NOT EXISTS applies per column. The
// unnamed index is named "i$Timbre" by EffectiveName.
TEST(TableStatementParse, AlterTableForms) {
  ParsedStatement add = ParseStatement(
      "ALTER TABLE Ventes ADD (Timbre Currency, IF NOT EXISTS HT CURRENCY DEFAULT 0, INDEX (Timbre))");
  TORQDDLAlterTable& a = add.As<TORQDDLAlterTable>();
  EXPECT_EQ(a.Action, aaAdd);
  ASSERT_EQ(a.Fields.size(), 2u);
  EXPECT_EQ(a.Fields[0].Type, std::optional<uint8_t>(aftCurrency));
  EXPECT_FALSE(a.Fields[0].IfNotExists);
  EXPECT_TRUE(a.Fields[1].IfNotExists);
  ASSERT_EQ(a.Indexes.size(), 1u);
  EXPECT_EQ(a.Indexes[0].EffectiveName(), "i$Timbre");

  // DROP takes its column list with or without parentheses, and quoted or bracketed names are
  // stored bare.
  for (const char* sql : {"ALTER TABLE t DROP (a, \"b\", [c])", "ALTER TABLE t DROP a, \"b\", [c]"}) {
    ParsedStatement d = ParseStatement(sql);
    EXPECT_EQ(d.As<TORQDDLAlterTable>().Action, aaDrop) << sql;
    EXPECT_EQ(d.As<TORQDDLAlterTable>().DropColumns, (std::vector<std::string>{"a", "b", "c"})) << sql;
  }

  // MODIFY fields hold optionals, so anything not written in the statement stays empty and is not
  // changed.
  ParsedStatement modify = ParseStatement("ALTER TABLE t MODIFY (a NOT NULL, b VARCHAR(40) DEFAULT 'x')");
  TORQDDLAlterTable& m = modify.As<TORQDDLAlterTable>();
  EXPECT_EQ(m.Action, aaModify);
  ASSERT_EQ(m.Fields.size(), 2u);
  EXPECT_FALSE(m.Fields[0].Type.has_value()) << "only what MODIFY names changes";
  EXPECT_EQ(m.Fields[0].Required, std::optional<bool>(true));
  EXPECT_EQ(m.Fields[1].Size, std::optional<int32_t>(40));
  EXPECT_FALSE(m.Fields[1].Required.has_value());

  // RENAME followed by a column name renames that column with or without the COLUMN word. RENAME
  // TO renames the table instead.
  for (const char* sql : {"ALTER TABLE t RENAME COLUMN a TO b", "ALTER TABLE t RENAME a TO b"}) {
    ParsedStatement r = ParseStatement(sql);
    EXPECT_EQ(r.As<TORQDDLAlterTable>().Action, aaRenameColumn) << sql;
    EXPECT_EQ(r.As<TORQDDLAlterTable>().OldColumnName, "a") << sql;
    EXPECT_EQ(r.As<TORQDDLAlterTable>().NewColumnName, "b") << sql;
  }
  ParsedStatement rt = ParseStatement("ALTER TABLE t RENAME TO t2");
  EXPECT_EQ(rt.As<TORQDDLAlterTable>().Action, aaRenameTable);
  EXPECT_EQ(rt.As<TORQDDLAlterTable>().NewTableName, "t2");
}

TEST(IndexStatementParse, CreateAndDrop) {
  // In the column list, PASSWORD sets the table's password instead of adding a column, and ASC or
  // CASE clear the flags. The field, descending and case-insensitive lists are joined with ';'.
  ParsedStatement c = ParseStatement("CREATE UNIQUE INDEX ix ON base.t (a DESC, b NOCASE, PASSWORD 'pw', c ASC CASE)");
  TORQDDLCreateIndex& ci = c.As<TORQDDLCreateIndex>();
  EXPECT_EQ(ci.Index.Name, "ix");
  EXPECT_TRUE(ci.Index.Unique);
  EXPECT_EQ(ci.Table.DatabaseName, "base");
  EXPECT_EQ(ci.Table.Password, "pw");
  EXPECT_EQ(ci.Index.FieldList(), "a;b;c");
  EXPECT_EQ(ci.Index.DescendingList(), "a");
  EXPECT_EQ(ci.Index.CaseInsensitiveList(), "b");
  EXPECT_FALSE(ParseStatement("create index ix on t (a)").As<TORQDDLCreateIndex>().Index.Unique);

  // A three-part name reads as database, table and index. A two-part name leaves the database name
  // empty.
  ParsedStatement d3 = ParseStatement("DROP INDEX base.t.ix PASSWORD 'pw'");
  EXPECT_EQ(d3.As<TORQDDLDropIndex>().Table.DatabaseName, "base");
  EXPECT_EQ(d3.As<TORQDDLDropIndex>().Table.TableName, "t");
  EXPECT_EQ(d3.As<TORQDDLDropIndex>().IndexName, "ix");
  EXPECT_EQ(d3.As<TORQDDLDropIndex>().Table.Password, "pw");
  ParsedStatement d2 = ParseStatement("DROP INDEX t.ix");
  EXPECT_EQ(d2.As<TORQDDLDropIndex>().Table.TableName, "t");
  EXPECT_TRUE(d2.As<TORQDDLDropIndex>().Table.DatabaseName.empty());
}

}  // namespace
}  // namespace duz::test
