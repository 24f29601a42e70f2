// The program's totals query, whole and member by member, run the way the
// update runs it (deactivate, set the document key, activate, read the result) through a
// query component on a database file, and by SQLite on the same rows.
//
// Where the two dialects differ the SQLite text is adjusted:
// - A NULL column compared with a text constant orders below every value
//   here, so NULL <> 'Espèce' holds; SQLite is told "Mode IS NULL OR ...".
// - Division: "TF / 100" divides integers as integers in both engines (a
//   rate below 100 in an INTEGER column gives 0) and as reals when TF is a
//   FLOAT column, so the same text is used.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/scripts/scripts.h"
#include "exec_fixture.h"
#include "sqlite_rows.h"
#include "platform/text.h"

namespace duz {
namespace {

// Sales of every kind: cash invoices (also "espèce", "Espèce " and a NULL
// mode, which are not cash), an exempt invoice, a sale without invoice, a
// sale with two lines and three services, one without lines, one whose
// client is missing, one of an unknown type and one whose line names a
// product without rate.
std::string SalesTables(const char* rateType) {
  return std::string("CREATE TABLE Taux_Fisc (ID_TF INTEGER, TF ") + rateType + ");" +
         "INSERT INTO Taux_Fisc VALUES (1, 19); INSERT INTO Taux_Fisc VALUES (2, 7); INSERT INTO Taux_Fisc VALUES (3, 0);"
         "CREATE TABLE Produit (ID_Produit INTEGER, ID_TF INTEGER, Mesure FLOAT);"
         "CREATE INDEX Idx_Produit ON Produit (ID_Produit);"
         "INSERT INTO Produit VALUES (1, 1, 2.5); INSERT INTO Produit VALUES (2, 2, 1);"
         "INSERT INTO Produit VALUES (3, 3, NULL); INSERT INTO Produit VALUES (4, 9, 1);"
         "CREATE TABLE Clients (ID_Client INTEGER, Nom VARCHAR(20));"
         "INSERT INTO Clients VALUES (1, 'un'); INSERT INTO Clients VALUES (2, 'deux');"
         "CREATE TABLE Reglement_Clients (ID_Reglement INTEGER, Mode VARCHAR(20), Montant FLOAT);"
         "INSERT INTO Reglement_Clients VALUES (1, 'Espèce', 100); INSERT INTO Reglement_Clients VALUES (2, 'Chèque', 50);"
         "INSERT INTO Reglement_Clients VALUES (3, 'espèce', 20); INSERT INTO Reglement_Clients VALUES (4, 'Espèce ', 10);"
         "INSERT INTO Reglement_Clients VALUES (5, NULL, 5);"
         "CREATE TABLE Ventes (ID_Vente INTEGER, Vente_Type VARCHAR(3), Exo_TVA BOOLEAN, ID_Client INTEGER, "
         "ID_Reglement INTEGER, Remise FLOAT);"
         "CREATE INDEX Idx_Vente ON Ventes (ID_Vente);"
         "INSERT INTO Ventes VALUES (1, 'VF', False, 1, 1, 0); INSERT INTO Ventes VALUES (2, 'VF', False, 1, 2, 5);"
         "INSERT INTO Ventes VALUES (3, 'VF', False, 2, 3, 0); INSERT INTO Ventes VALUES (4, 'VF', True, 1, 1, 0);"
         "INSERT INTO Ventes VALUES (5, 'VV', False, 2, 2, 1.5); INSERT INTO Ventes VALUES (6, 'VF', False, 1, 1, 0);"
         "INSERT INTO Ventes VALUES (7, 'VF', False, 3, 1, 0); INSERT INTO Ventes VALUES (8, 'XX', False, 1, 1, 0);"
         "INSERT INTO Ventes VALUES (9, 'VF', False, 1, 4, 0); INSERT INTO Ventes VALUES (10, 'VF', False, 1, 5, 0);"
         "INSERT INTO Ventes VALUES (11, 'VF', False, 1, 2, 0);"
         "CREATE TABLE Ventes_Produit (ID_Vente INTEGER, ID_Produit INTEGER, Quantite INTEGER, Prix_V FLOAT);"
         "CREATE INDEX Idx_VP ON Ventes_Produit (ID_Vente);"
         "INSERT INTO Ventes_Produit VALUES (1, 1, 2, 50); INSERT INTO Ventes_Produit VALUES (2, 1, 1, 10);"
         "INSERT INTO Ventes_Produit VALUES (2, 2, 3, 4.5); INSERT INTO Ventes_Produit VALUES (3, 1, 1, 100);"
         "INSERT INTO Ventes_Produit VALUES (4, 2, 2, 30); INSERT INTO Ventes_Produit VALUES (5, 3, 1, 15);"
         "INSERT INTO Ventes_Produit VALUES (7, 1, 1, 1); INSERT INTO Ventes_Produit VALUES (8, 1, 1, 1);"
         "INSERT INTO Ventes_Produit VALUES (9, 1, 1, 20); INSERT INTO Ventes_Produit VALUES (10, 2, 1, 40);"
         "INSERT INTO Ventes_Produit VALUES (11, 4, 1, 7); INSERT INTO Ventes_Produit VALUES (11, 1, 2, 3);"
         "CREATE TABLE Ventes_Service (ID_Vente INTEGER, Cout FLOAT);"
         "INSERT INTO Ventes_Service VALUES (2, 5); INSERT INTO Ventes_Service VALUES (2, 0);"
         "INSERT INTO Ventes_Service VALUES (2, 7.5); INSERT INTO Ventes_Service VALUES (5, 3);"
         "INSERT INTO Ventes_Service VALUES (9, 0);";
}

// The members of the query text, split at its UNION lines.
std::vector<std::string> Members(const std::string& text) {
  std::vector<std::string> members;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find("UNION\r\n", start);
    members.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return members;
    start = at + 7;
  }
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string ForSQLite(std::string member) {
  const std::string cash = Utf8ToCp1252("\"Espèce\"");
  const std::string quoted = Utf8ToCp1252("'Espèce'");
  member = Replaced(member, "R7.\"Mode\" <> " + cash, "(R7.\"Mode\" IS NULL OR R7.\"Mode\" <> " + quoted + ")");
  member = Replaced(member, cash, quoted);
  member = Replaced(member, "\"VF\"", "'VF'");
  return Replaced(member, "\"VV\"", "'VV'");
}

std::vector<std::string> SQLiteRows(sqlite3* db, const std::string& sql, int id) {
  return test::SQLiteRows(db, sql, [id](sqlite3_stmt* st) {
    sqlite3_bind_int(st, sqlite3_bind_parameter_index(st, ":ID_Vente"), id);
  });
}

class TotalsQuery : public ::testing::TestWithParam<const char*> {};

TEST_P(TotalsQuery, GivesSQLiteTotalsForEverySale) {
  const std::string script = Utf8ToCp1252(SalesTables(GetParam()));
  test::ScriptDb d(true);
  d.Exec(script);
  sqlite3* lite = nullptr;
  sqlite3_open(":memory:", &lite);
  ASSERT_EQ(sqlite3_exec(lite, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);

  // The whole query (three members joined by UNION), then each member alone.
  std::vector<std::string> texts = {app::scripts::SalesTotalsQuery()};
  for (const std::string& m : Members(texts[0])) texts.push_back(m);
  ASSERT_EQ(texts.size(), 4u);
  for (size_t m = 0; m < texts.size(); ++m) {
    TORQQuery& q = d.query;
    q.SetSQL(texts[m]);
    for (int id = 1; id <= 11; ++id) {
      SCOPED_TRACE("text " + std::to_string(m) + ", sale " + std::to_string(id));
      q.SetActive(false);
      q.ParamByName("ID_Vente").SetValue(Variant(static_cast<int64_t>(id)));
      q.SetActive(true);
      std::vector<std::string> rows = test::QueryRows(q);
      std::vector<std::string> expected = SQLiteRows(lite, ForSQLite(texts[m]), id);
      std::sort(rows.begin(), rows.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(rows, expected);
    }
    q.SetActive(false);
  }
  sqlite3_close(lite);
}

// Part of the expectations in words: sale 1 (2 x 50 at 19 %, cash) has HT
// 100 and, with a FLOAT rate, TVA 19 and Timbre 1.19; with an INTEGER rate
// TVA 0 and Timbre 1.
TEST_P(TotalsQuery, CashSaleOfTheWorkedExample) {
  test::ScriptDb d(true);
  d.Exec(Utf8ToCp1252(SalesTables(GetParam())));
  TORQQuery& q = d.query;
  q.SetSQL(app::scripts::SalesTotalsQuery());
  q.ParamByName("ID_Vente").SetValue(Variant(static_cast<int64_t>(1)));
  q.SetActive(true);
  ASSERT_FALSE(q.Eof());
  const bool real = std::string(GetParam()) == "FLOAT";
  EXPECT_DOUBLE_EQ(q.FieldByName("HT").AsFloat(), 100);
  EXPECT_DOUBLE_EQ(q.FieldByName("TVA").AsFloat(), real ? 19 : 0);
  EXPECT_DOUBLE_EQ(q.FieldByName("Timbre").AsFloat(), real ? 1.19 : 1);
  EXPECT_DOUBLE_EQ(q.FieldByName("Montant_S").AsFloat(), 0);
}

INSTANTIATE_TEST_SUITE_P(RateColumn, TotalsQuery, ::testing::Values("FLOAT", "INTEGER"));

}  // namespace
}  // namespace duz
