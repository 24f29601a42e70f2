// The program's two migration scripts run through ExecSQL on databases as
// the versions before them left them (the tables the scripts alter and
// update exist with rows), checked table by table; running a script a second
// time stops at its first ALTER TABLE, as the column is already there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/scripts/scripts.h"
#include "exec_fixture.h"

namespace duz {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::MessageOf;
using test::ScriptDb;

// Seeds an empty file with the tables a version 5.6 work database has, runs the work-database
// script on it, checks each table the script alters or adds, then runs the script again.
TEST(MigrationScriptRuns, WorkDatabaseOfVersion56) {
  // Passing true deletes the file and creates an empty database, so the Params rows read below can
  // only come from the script.
  ScriptDb d(true);
  d.Exec(
      "CREATE TABLE Config (DB_Ver FLOAT, App_Ver FLOAT, App_Build INTEGER);"
      "INSERT INTO Config VALUES (3.6, 5.6, 12);"
      "CREATE TABLE Modes_Pay (ID INTEGER, Libelle VARCHAR(30));"
      "INSERT INTO Modes_Pay VALUES (0, 'Terme'), (1, 'Cash'), (2, 'Cheque');"
      "CREATE TABLE Produit (ID_Produit INTEGER, Nom VARCHAR(40), Photo GRAPHIC, PRIMARY KEY (ID_Produit));"
      "INSERT INTO Produit VALUES (1, 'Vis', 'png-bytes'), (2, 'Clou', NULL);"
      "CREATE TABLE Ventes (ID_Vente INTEGER, Client VARCHAR(40), Notes MEMO);"
      "INSERT INTO Ventes VALUES (10, 'Amine', 'livree'), (11, 'Sara', NULL);"
      "CREATE TABLE Achats (ID_Achat INTEGER, Fournisseur VARCHAR(40));"
      "INSERT INTO Achats VALUES (20, 'Sonelgaz');"
      "CREATE TABLE Achats_Produit (ID_Achat INTEGER, ID_Produit INTEGER, Prix_A CURRENCY);"
      "INSERT INTO Achats_Produit VALUES (20, 1, 12.5), (20, 2, 3)");
  // The whole script goes through a single ExecSQL call.
  d.Exec(app::scripts::WorkDatabaseScript());

  // The script rewrites all three Config values that were seeded as 3.6, 5.6 and 12.
  EXPECT_THAT(d.Rows("SELECT * FROM Config"), ElementsAre("3.8|5.7|1"));
  EXPECT_THAT(d.Rows("SELECT * FROM Modes_Pay"), ElementsAre("0|A Terme", "1|Esp\xE8" "ce", "2|Cheque"));
  // SU is added by the script and reads 1 on both old rows, while the stored photo and the NULL
  // photo are kept as they were.
  EXPECT_THAT(d.Rows("SELECT ID_Produit, Nom, Photo, SU FROM Produit"), ElementsAre("1|Vis|png-bytes|1", "2|Clou|NULL|1"));
  // The four added Ventes columns read NULL on the old rows. Achats below gets four more NULL
  // columns, and Achats_Produit gets two columns that read 0.
  EXPECT_THAT(d.Rows("SELECT * FROM Ventes"), ElementsAre("10|Amine|livree|NULL|NULL|NULL|NULL", "11|Sara|NULL|NULL|NULL|NULL|NULL"));
  EXPECT_THAT(d.Rows("SELECT * FROM Achats"), ElementsAre("20|Sonelgaz|NULL|NULL|NULL|NULL"));
  EXPECT_THAT(d.Rows("SELECT * FROM Achats_Produit"), ElementsAre("20|1|12.5|0|0", "20|2|3|0|0"));
  EXPECT_THAT(d.Rows("SELECT ID_Prm FROM Params ORDER BY ID_Prm"), ElementsAre("1", "2", "3"));
  // The tables the script creates start without rows.
  for (const char* table : {"Avoirs_A", "Avoirs_V", "Avoirs_AP", "Avoirs_VP", "Commandes", "Commandes_Produit"})
    EXPECT_TRUE(d.Rows(std::string("SELECT * FROM ") + table).empty()) << table;
  // ExpectClean disconnects, runs the table checker on the file and reconnects, so the second run
  // sees the same data.
  d.ExpectClean();

  // The second run stops at its first ALTER TABLE because SU already exists.
  EXPECT_THAT(MessageOf([&] { d.Exec(app::scripts::WorkDatabaseScript()); }),
              HasSubstr("Field by name 'SU' already exists"));
}

// Same check for a settings database as version 3.6 left it.
TEST(MigrationScriptRuns, SettingsDatabaseOfVersion36) {
  ScriptDb d(true);
  d.Exec(
      "CREATE TABLE Grids (ID INTEGER, Caption VARCHAR(40), GridName VARCHAR(40), Visible BOOLEAN, Sizable BOOLEAN);"
      "INSERT INTO Grids VALUES (1, 'Clients', 'Liste_Clients', True, False);"
      "CREATE TABLE Params (ID INTEGER, Name VARCHAR(40), Value VARCHAR(40), Active BOOLEAN);"
      "INSERT INTO Params VALUES (1, 'Langue', 'Fr', True);"
      "CREATE TABLE ssn_properties (ssn_ver VARCHAR(10));"
      "INSERT INTO ssn_properties VALUES ('3.6');"
      "CREATE TABLE udmaj (pm1sv VARCHAR(40), pm2pt VARCHAR(10), pm3d VARCHAR(40), pm4u VARCHAR(40), pm5p VARCHAR(40));"
      "INSERT INTO udmaj VALUES ('old', '21', 'old', 'old', 'old')");
  d.Exec(app::scripts::SettingsDatabaseScript());

  // Region does not exist before the script, so all six of its rows are written by it.
  EXPECT_EQ(d.Rows("SELECT * FROM Region").size(), 6u);
  // The seeded Grids row stays first and the script appends row 18.
  EXPECT_THAT(d.Rows("SELECT * FROM Grids"), ElementsAre("1|Clients|Liste_Clients|True|False",
                                                         "18|Produits|Liste_Produits|True|True"));
  const std::vector<std::string> params = d.Rows("SELECT * FROM Params");
  // Params grows from its one seeded row to 30. ASSERT stops the test here so that params[15] is
  // never indexed on a shorter result.
  ASSERT_EQ(params.size(), 30u);
  EXPECT_EQ(params[1], "22|Clients_Historique|False|False");
  EXPECT_EQ(params[15], "36|FTP_Server_URL|NULL|True");
  EXPECT_THAT(d.Rows("SELECT * FROM ssn_properties"), ElementsAre("3.7"));
  // The script overwrites every udmaj column, so none of the seeded values remain.
  EXPECT_THAT(d.Rows("SELECT * FROM udmaj"),
              ElementsAre("Zq7vR2kXw9Lp4T|3306|hB6nQ1sW8eY3cJ5mK0u|tG4xP9aL2vN7dF1rS6|Wm3Ky8Bq5"));
  d.ExpectClean();
}

}  // namespace
}  // namespace duz
