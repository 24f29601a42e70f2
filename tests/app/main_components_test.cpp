// The components the main window owns, with their settings and bindings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/engine/main_components.h"
#include "app/scripts/scripts.h"
#include "engine_doubles.h"

namespace duz::test {
namespace {

// The fake factory records every component's settings and binding in maps keyed by component name.
// The test reads them with at(), so a component that was never created fails with an exception
// instead of passing.
TEST(MainComponents, CreatesEveryComponentWithItsSettings) {
  FakeEngineFactory f;
  app::MainComponents c(f);
  EXPECT_NE(c.DB, nullptr);
  EXPECT_NE(c.Archiver, nullptr);

  const app::DatabaseSettings& exdb = f.databaseSettings.at("EXDB_Name");
  EXPECT_EQ(exdb.Name, "EXDB");
  EXPECT_EQ(exdb.SessionName, "Default");
  EXPECT_EQ(exdb.Password, "wexplorin");
  EXPECT_FALSE(exdb.Exclusive);
  EXPECT_TRUE(exdb.MultiUser);
  EXPECT_EQ(exdb.MaxConnections, 500);
  const app::DatabaseSettings& ssn = f.databaseSettings.at("SSN_Name");
  EXPECT_EQ(ssn.Name, "SSN");
  EXPECT_EQ(ssn.Password, "dunoq");
  EXPECT_EQ(ssn.MaxConnections, 500);

  // Each of the four tables maps to its table name in EXDB, is writable, and is bound to the
  // EXDB_Name component.
  std::map<std::string, std::string> tables{
      {"DBCTable", "Config"}, {"Table_Ventes", "Ventes"}, {"Table_Achats", "Achats"}, {"Table_Params", "Params"}};
  for (const auto& [component, table] : tables) {
    EXPECT_EQ(f.tableSettings.at(component).TableName, table);
    EXPECT_EQ(f.tableSettings.at(component).DatabaseName, "EXDB");
    EXPECT_FALSE(f.tableSettings.at(component).ReadOnly);
    EXPECT_EQ(f.boundTo.at(component), "EXDB_Name");
  }
  EXPECT_EQ(f.boundTo.at("Query_Action_38"), "EXDB_Name");
  EXPECT_EQ(f.boundTo.at("Query_SSN_37"), "SSN_Name");
  // The two script queries must carry exactly the texts that scripts_test checks, and the totals
  // queries the two totals texts.
  EXPECT_EQ(c.Query_Action_38->SQL(), app::scripts::WorkDatabaseScript());
  EXPECT_EQ(c.Query_SSN_37->SQL(), app::scripts::SettingsDatabaseScript());
  EXPECT_EQ(c.Query_Calc_38V->SQL(), app::scripts::SalesTotalsQuery());
  EXPECT_EQ(c.Query_Calc_38A->SQL(), app::scripts::PurchasesTotalsQuery());
  for (const char* q : {"Query_Calc_38V", "Query_Calc_38A"}) {
    EXPECT_TRUE(f.querySettings.at(q).ReadOnly);
    EXPECT_TRUE(f.querySettings.at(q).RequestLive);
    EXPECT_TRUE(f.querySettings.at(q).CaseInsensitiveFilter);
    EXPECT_EQ(f.boundTo.at(q), "EXDB_Name");
  }
  // Unlike the two totals queries, Query_Action_38 is expected to be writable.
  EXPECT_FALSE(f.querySettings.at("Query_Action_38").ReadOnly);
}

}  // namespace
}  // namespace duz::test
