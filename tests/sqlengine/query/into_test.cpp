// SELECT ... INTO: the query's rows written into a new table of the query's
// database, of the MEMORY database or of another database file, read back
// and compared with SQLite; tables of another file read in a query; nothing
// temporary left behind by a query that fails.
#include <gmock/gmock.h>

#include <filesystem>

#include "query_fixture.h"
#include "sqlengine/session/database_data_list.h"

namespace duz {
namespace {

class IntoQuery : public test::QueryFileTest {
 protected:
  // Every row of a table as text, in stored order.
  test::TextRows TableRows(const TORQSessionSettings& settings, const std::string& table,
                           std::vector<std::string>* names = nullptr) {
    TORQLocalSession s(settings);
    s.Connect();
    TORQCursorSettings cs;
    cs.TableName = table;
    cs.InMemory = s.IsMemory();
    test::TextRows rows;
    {
      TORQLocalCursor c(s, cs);
      c.OpenTable();
      if (names)
        for (int i = 0; i < c.FieldCount(); ++i) names->push_back(c.Column(i).Name);
      rows = test::CursorRows(c);
      c.CloseTable();
      if (cs.InMemory) c.DeleteTable();
    }
    s.Disconnect();
    return rows;
  }
  // A second database file, "other.fdb", next to the query's.
  std::string MakeOther() {
    const std::string other = dir / "other.fdb";
    TORQDiskDatabaseData().CreateDatabase(other, {});
    return other;
  }
  std::vector<std::string> TempTables() {
    TORQSessionSettings s;
    s.DatabaseName = "TEMP";
    TORQLocalSession temp(s);
    temp.Connect();
    std::vector<std::string> names = temp.TableNames();
    temp.Disconnect();
    return names;
  }
  TORQSessionSettings Memory() {
    TORQSessionSettings s;
    s.DatabaseName = "MEMORY";
    return s;
  }
};

TEST_F(IntoQuery, WritesTheRowsIntoANewTable) {
  {
    test::EngineQuery q(*session, "SELECT A, COUNT(*) AS N, SUM(V) AS S INTO MEMORY Totals FROM T GROUP BY A");
    EXPECT_EQ(q.Rows().size(), 5u);  // the query still shows its result
  }
  std::vector<std::string> names;
  EXPECT_EQ(test::Sorted(TableRows(Memory(), "Totals", &names)),
            test::Sorted(sqlite.Query("SELECT A, COUNT(*), SUM(V) FROM T GROUP BY A")));
  EXPECT_EQ(names, (std::vector<std::string>{"A", "N", "S"}));

  { test::EngineQuery q(*session, "SELECT Id, Name INTO Copy FROM T WHERE V > 2 ORDER BY Name DESC, Id"); }
  EXPECT_EQ(TableRows(test::FileSettings(path), "Copy"),
            sqlite.Query("SELECT Id, Name FROM T WHERE V > 2 ORDER BY Name DESC, Id"));
}

TEST_F(IntoQuery, AnExistingTableIsAnImportError) {
  ExpectErrors({
      {"SELECT Id INTO T FROM T", 10403, "Error importing table. Cannot copy data due to error: "},
      {"SELECT Id FROM T UNION SELECT Id INTO X FROM T", 20272, "UNION subselect cannot contain INTO caluse."},
  });
}

TEST_F(IntoQuery, AnotherDatabaseFileIsWrittenAndReadThroughASessionOfItsOwn) {
  const std::string other = MakeOther();
  { test::EngineQuery q(*session, "SELECT Id, Name, V INTO '" + other + "'.Copy FROM T WHERE V > 2"); }
  EXPECT_EQ(test::Sorted(TableRows(test::FileSettings(other), "Copy")),
            test::Sorted(sqlite.Query("SELECT Id, Name, V FROM T WHERE V > 2")));
  test::EngineQuery joined(*session, "SELECT T.Id, c.V FROM T JOIN '" + other + "'.Copy c ON c.Id = T.Id WHERE T.A = 3");
  EXPECT_EQ(test::Sorted(joined.Rows()), test::Sorted(sqlite.Query("SELECT Id, V FROM T WHERE V > 2 AND A = 3")));
  // The file's session went with the statement.
  EXPECT_FALSE(TORQDatabaseDataList::Instance().IsFileOpen(other));
}

TEST_F(IntoQuery, AFailingQueryLeavesNoTemporaryTableOrDatabaseBehind) {
  const std::string other = MakeOther();
  { test::EngineQuery q(*session, "SELECT Id INTO '" + other + "'.Copy FROM T"); }
  const std::string copy = "'" + other + "'.Copy";
  ExpectErrors({
      {"SELECT Id INTO T FROM T", 10403, "Error importing table. Cannot copy data due to error: "},
      {"SELECT Id INTO " + copy + " FROM T", 10403, "Error importing table. Cannot copy data due to error: "},
      {"SELECT Id INTO '" + (dir / "missing.fdb") + "'.X FROM T", 10403,
       "Error importing table. Cannot copy data due to error: "},
      {"SELECT Id FROM T WHERE V = (SELECT V FROM T)", 30208, "Subquery must have only one row"},
      {"SELECT c.Id FROM " + copy + " c ORDER BY Nope", 30195, "Column 'Nope' from ORDER BY clause not found"},
      {"SELECT T.Id FROM T JOIN " + copy + " c ON c.Id = T.Id GROUP BY c.Id", 10316,
       "Field is not included in GROUP BY list."},
      {"SELECT * FROM T JOIN (SELECT Id FROM T ORDER BY Nope) d ON T.Id = d.Id", 30195,
       "Column 'Nope' from ORDER BY clause not found"},
  });
  EXPECT_THAT(TempTables(), ::testing::IsEmpty());
  EXPECT_FALSE(TORQDatabaseDataList::Instance().IsFileOpen(other));
  std::vector<std::string> files;
  // Beside the files, the journal of the open query database only.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("query.fdb-journal-", 0) != 0) files.push_back(e.path().filename().string());
  EXPECT_THAT(files, ::testing::UnorderedElementsAre("query.fdb", "other.fdb"));
  // The failed copies created no table: only the first one is there.
  TORQLocalSession s(test::FileSettings(other));
  s.Connect();
  EXPECT_THAT(s.TableNames(), ::testing::ElementsAre("Copy"));
  s.Disconnect();
}

}  // namespace
}  // namespace duz
