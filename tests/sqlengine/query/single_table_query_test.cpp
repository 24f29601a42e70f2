// One SELECT block over one table: WHERE, computed columns, DISTINCT, ORDER
// BY and TOP windows checked against SQLite on the same rows; result column
// naming; the errors of column and sort-key resolution.
#include "query_fixture.h"
#include "sqlengine/exec/query/result_column_names.h"

namespace duz {
namespace {

class SingleTableQuery : public test::QueryFileTest {};

TEST_F(SingleTableQuery, ResultsMatchSQLite) {
  ExpectMatchesSQLite({
      {"SELECT * FROM T", "", false},
      {"SELECT Id, Name FROM T WHERE A > 1", "", false},
      {"SELECT Id FROM T WHERE A IS NULL OR V > 2.6", "", false},
      // A NULL column compared with a string constant orders below every
      // value (so NULL <> 'alpha' holds); compared with a number the
      // comparison is false (so NOT (NULL = 3) holds). SQLite is told so.
      {"SELECT Id FROM T WHERE NOT (A = 3) AND Name <> 'alpha'",
       "SELECT Id FROM T WHERE (A IS NULL OR NOT (A = 3)) AND (Name IS NULL OR Name <> 'alpha')", false},
      {"SELECT Id FROM T WHERE Name < 'beta'", "SELECT Id FROM T WHERE Name IS NULL OR Name < 'beta'", false},
      {"SELECT Id, A * 2 + Id AS D, V - 0.5 FROM T WHERE Name = 'beta'", "", false},
      {"SELECT x.Id, x.A FROM T x WHERE x.V = 2.5", "SELECT x.Id, x.A FROM T x WHERE x.V = 2.5", false},
      {"SELECT DISTINCT A FROM T", "", false},
      {"SELECT DISTINCT Name, A FROM T", "", false},
      {"SELECT DISTINCT A, Name FROM T ORDER BY 1 DESC, 2", "", true},  // NULL rows are equal for DISTINCT
      {"SELECT Id, Name FROM T ORDER BY Name, Id", "", true},           // NULL first ascending in both
      {"SELECT Id, V FROM T ORDER BY 2 DESC, Id DESC", "", true},       // and last descending
      {"SELECT Id AS Num, A FROM T ORDER BY A, Num DESC", "", true},
      {"SELECT Id, A FROM T x ORDER BY x.A DESC, x.Id", "", true},
      // TOP n, m is the window of n rows from row m: LIMIT n OFFSET m-1.
      {"SELECT TOP 5 Id FROM T ORDER BY Id", "SELECT Id FROM T ORDER BY Id LIMIT 5", true},
      {"SELECT TOP 5, 3 Id FROM T ORDER BY Id", "SELECT Id FROM T ORDER BY Id LIMIT 5 OFFSET 2", true},
      {"SELECT TOP 3, 9 Id FROM T ORDER BY Id DESC", "SELECT Id FROM T ORDER BY Id DESC LIMIT 3 OFFSET 8", true},
      {"SELECT DISTINCT TOP 2 A FROM T ORDER BY A DESC", "SELECT DISTINCT A FROM T ORDER BY A DESC LIMIT 2", true},
      {"SELECT TOP 0 Id FROM T", "SELECT Id FROM T LIMIT 0", true},
      {"SELECT Id FROM T WHERE Id > 100", "", true},
      {"SELECT A, COUNT(*), SUM(V), MIN(Name), MAX(V), COUNT(Name) FROM T GROUP BY A ORDER BY A", "", true},
      {"SELECT Name, COUNT(Id), SUM(A) FROM T WHERE Id <> 3 GROUP BY Name", "", false},
      {"SELECT COUNT(*), COUNT(A), SUM(A), AVG(V), MIN(A) FROM T", "", true},
      {"SELECT COUNT(*), SUM(A), MAX(V) FROM T WHERE Id > 100", "", true},  // one row over no input
      {"SELECT A, COUNT(*) FROM T WHERE Id > 100 GROUP BY A", "", true},    // no row with GROUP BY
      {"SELECT A, COUNT(*) AS N FROM T GROUP BY A ORDER BY N DESC, A", "", true},
      // A group column left out of the select list still orders the groups.
      {"SELECT COUNT(*), SUM(V) FROM T GROUP BY A ORDER BY A DESC", "", true},
      {"SELECT DISTINCT COUNT(*) FROM T GROUP BY A ORDER BY A", "", false},
      {"SELECT SUM(Id) FROM T x GROUP BY Name, A ORDER BY x.A, Name", "", true},
      {"SELECT COUNT(*) FROM T GROUP BY A ORDER BY A, 1", "", true},
  });
}

TEST_F(SingleTableQuery, ResultIsATemporaryTableFreedWithTheResult) {
  std::string name;
  {
    test::EngineQuery q(*session, "SELECT Id FROM T WHERE A = 3");
    name = q.result->TableName();
    EXPECT_TRUE(name.rfind("TEMPORARY_TABLE_{", 0) == 0) << name;
    EXPECT_TRUE(q.result->Cursor().IsTemporaryTable());
    EXPECT_EQ(q.result->Cursor().GetRecordCount(), 3);
  }
  // The table went with the result: opening it again fails.
  TORQSessionSettings s;
  s.DatabaseName = "TEMP";
  TORQLocalSession temp(s);
  temp.Connect();
  TORQCursorSettings cs;
  cs.TableName = name;
  TORQLocalCursor c(temp, cs);
  EXPECT_ANY_THROW(c.OpenTable());
  temp.Disconnect();
}

TEST_F(SingleTableQuery, ColumnNames) {
  // "Expr" and a GUID text: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper-case hex.
  auto isExprName = [](const std::string& n) {
    const std::string shape = "Expr{HHHHHHHH-HHHH-HHHH-HHHH-HHHHHHHHHHHH}";
    if (n.size() != shape.size()) return false;
    for (size_t i = 0; i < n.size(); ++i)
      if (shape[i] == 'H' ? !std::isxdigit(static_cast<unsigned char>(n[i])) || std::islower(static_cast<unsigned char>(n[i]))
                          : n[i] != shape[i])
        return false;
    return true;
  };
  test::EngineQuery q(*session, "SELECT Id, A + 1, Name AS id, V AS Id_1, V + 1 FROM T");
  const std::vector<std::string> names = q.ColumnNames();
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "Id");
  EXPECT_TRUE(isExprName(names[1])) << names[1];
  EXPECT_EQ(names[2], "id_1");    // repeats Id without case
  EXPECT_EQ(names[3], "Id_1_1");  // repeats the extended id_1
  EXPECT_TRUE(isExprName(names[4])) << names[4];
  EXPECT_NE(names[1], names[4]);

  struct Case {
    std::vector<std::string> In, Out;
  };
  const std::vector<Case> cases = {
      {{"N", "N", "N", "N"}, {"N", "N_1", "N_12", "N_123"}},
      {{"a", "A_1", "A"}, {"a", "A_1", "A_12"}},
      {{"x", "y"}, {"x", "y"}},
  };
  for (Case c : cases) {
    NameResultColumns(c.In);
    EXPECT_EQ(c.In, c.Out);
  }
}

TEST_F(SingleTableQuery, ResolutionErrors) {
  ExpectErrors({
      {"SELECT Id FROM T ORDER BY Nope", 30195, "Column 'Nope' from ORDER BY clause not found"},
      {"SELECT Id FROM T ORDER BY A", 30195, "Column 'A' from ORDER BY clause not found"},
      {"SELECT COUNT(*) FROM T GROUP BY A ORDER BY Name", 30195, "Column 'Name' from ORDER BY clause not found"},
      {"SELECT COUNT(*) FROM T GROUP BY A ORDER BY A, 2", 10314, "Invalid field number in ORDER BY clause: 2"},
      {"SELECT Id, A FROM T ORDER BY 3", 10314, "Invalid field number in ORDER BY clause: 3"},
      {"SELECT Id FROM T ORDER BY 0", 10314, "Invalid field number in ORDER BY clause: 0"},
      // Numbers beyond any integer type are out of range too, shown as written.
      {"SELECT Id FROM T ORDER BY 4294967297", 10314, "Invalid field number in ORDER BY clause: 4294967297"},
      {"SELECT Id FROM T ORDER BY 99999999999999999999", 10314,
       "Invalid field number in ORDER BY clause: 99999999999999999999"},
      {"SELECT Id FROM T x ORDER BY y.Id", 30195, "Column 'Id' from ORDER BY clause not found"},
      {"SELECT y.Id FROM T x", 10311, "Invalid table name in reference. Table name = T, table alias = x, tname = y"},
      {"SELECT Nope FROM T", 10313, "Cannot find field Nope in table T"},
      {"SELECT A, SUM(V) FROM T", 10316,
       "Field is not included in GROUP BY list. Table name = 'T', Field name = 'A', FieldNo = 0, Found field name = 'A'"},
      {"SELECT Name, COUNT(*) FROM T GROUP BY A", 10316, "Field is not included in GROUP BY list."},
      {"SELECT COUNT(*) FROM T GROUP BY Nope", 10315,
       "Invalid field for 'GROUP BY.' Table name = 'T', FieldName = 'Nope', i = 0, FieldExists = 0"},
  });
}

}  // namespace
}  // namespace duz
