// SELECT ... INTO: the query's rows written into a new table of the query's
// database or of the MEMORY database, read back and compared with SQLite.
#include "query_fixture.h"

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

}  // namespace
}  // namespace duz
