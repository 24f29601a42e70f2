/*
 * Checks what a finished update left in a demo installation by running the dump tools through
 * DemoInstall and comparing their JSON with fixed values. The helpers in the anonymous namespace
 * each check one thing: a table's layout against a TableLayout, the columns appended at a table's
 * end, one value in every row, the header info, or the Config stamp. The exported Expect functions
 * combine these helpers for each database, store and file set. RowCounts and the Snapshot passed
 * to ExpectPackageExtracted must be taken before the update, because the checks after it compare
 * against them.
 */
#include "update_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace duz::test {
namespace {

using ::testing::ElementsAreArray;

// One expected field of a dumped table, matched by position. Size is 0 for types without a length.
// A null Default means the dump must show JSON null there, not an empty string.
struct Column {
  const char* Name;
  const char* Type;  // the dump's name: the first name of the type's row (VARCHAR shows as STRING)
  int Size;
  const char* Default;  // nullptr: none
};

// An expected index over exactly one field; ExpectLayout asserts that each dumped index has a
// single field.
struct Index {
  const char* Name;
  const char* Field;
  bool Primary;
};

// Columns and Indexes are listed in the dump's order, because ExpectLayout compares them by
// position, not by name.
struct TableLayout {
  const char* Name;
  std::vector<Column> Columns;
  std::vector<Index> Indexes;
};

// Builds the column list shared by the two credit-note header tables. Only the third and fifth
// column names change, for example ID_Client and ID_Vente for Avoirs_V.
std::vector<Column> CreditNote(const char* party, const char* document) {
  return {{"ID_Avoir", "AUTOINC", 0, nullptr},      {"Date_", "DATE", 0, nullptr},
          {party, "INTEGER", 0, nullptr},           {"ID_Reglement", "INTEGER", 0, nullptr},
          {document, "INTEGER", 0, nullptr},        {"Montant_HT", "FLOAT", 0, nullptr},
          {"Montant_TVA", "FLOAT", 0, nullptr},     {"Timbre", "FLOAT", 0, nullptr},
          {"Remise", "FLOAT", 0, "0"},              {"Libelle", "STRING", 30, nullptr},
          {"ExoTVA", "LOGICAL", 0, nullptr},        {"Exo_Libelle", "STRING", 20, nullptr},
          {"IS_Canceled", "LOGICAL", 0, "False"},   {"ID_Delivered", "LOGICAL", 0, "False"},
          {"IS_Declared", "LOGICAL", 0, "False"},   {"User_C", "INTEGER", 0, nullptr},
          {"User_M", "INTEGER", 0, nullptr},        {"Date_C", "DATE", 0, nullptr},
          {"Heure_C", "TIME", 0, nullptr},          {"Date_M", "DATE", 0, nullptr},
          {"Heure_M", "TIME", 0, nullptr}};
}

// Builds the column list shared by the two credit-note line tables. The quantity, price, line and
// document names go in at positions 4, 6, 9 and 10; the other columns are fixed.
std::vector<Column> CreditNoteLine(const char* qty, const char* price, const char* line, const char* document) {
  return {{"ID_Ligne_Avoir", "AUTOINC", 0, nullptr}, {"ID_Avoir", "INTEGER", 0, nullptr},
          {"ID_Produit", "INTEGER", 0, nullptr},     {qty, "FLOAT", 0, nullptr},
          {"Quantite_R", "FLOAT", 0, nullptr},       {price, "FLOAT", 0, nullptr},
          {"Taux_Remise", "FLOAT", 0, nullptr},      {"Remise", "FLOAT", 0, "0"},
          {line, "INTEGER", 0, nullptr},             {document, "INTEGER", 0, nullptr}};
}

// The seven tables the work-database migration creates.
const std::vector<TableLayout>& CreatedTables() {
  // Built once, on the first call, and then reused by every migrated-database check. Each table is
  // fetched by name, so this order only sets the order of the checks. Params has no index, so its
  // index list is empty.
  static const std::vector<TableLayout> tables = {
      {"Avoirs_A", CreditNote("ID_Fournis", "ID_Achat"), {{"Idx_ID", "ID_Avoir", true}, {"Idx_Fournis", "ID_Fournis", false}}},
      {"Avoirs_V", CreditNote("ID_Client", "ID_Vente"), {{"Idx_ID", "ID_Avoir", true}, {"Idx_Client", "ID_Client", false}}},
      {"Avoirs_AP", CreditNoteLine("Quantite_A", "Prix_A", "ID_Ligne_Achat", "ID_Achat"),
       {{"Idx_ID", "ID_Ligne_Avoir", true}, {"Idx_Avoir", "ID_Avoir", false}}},
      {"Avoirs_VP", CreditNoteLine("Quantite_V", "Prix_V", "ID_Ligne_Vente", "ID_Vente"),
       {{"Idx_ID", "ID_Ligne_Avoir", true}, {"Idx_Avoir", "ID_Avoir", false}}},
      {"Commandes",
       {{"ID_Cmd", "AUTOINC", 0, nullptr}, {"Date_", "DATE", 0, nullptr}, {"Heure", "TIME", 0, nullptr},
        {"ID_Fournis", "INTEGER", 0, nullptr}, {"Libelle", "MEMO", 0, nullptr}, {"Status", "LOGICAL", 0, nullptr},
        {"User_C", "INTEGER", 0, nullptr}, {"User_M", "INTEGER", 0, nullptr}, {"Date_C", "DATE", 0, nullptr},
        {"Heure_C", "TIME", 0, nullptr}, {"Date_M", "DATE", 0, nullptr}, {"Heure_M", "TIME", 0, nullptr}},
       {{"Idx_ID", "ID_Cmd", true}, {"ID_Fournis", "ID_Fournis", false}}},
      {"Commandes_Produit",
       {{"ID_Ligne_Cmd", "AUTOINC", 0, nullptr}, {"ID_Cmd", "INTEGER", 0, nullptr},
        {"ID_Produit", "INTEGER", 0, nullptr}, {"Quantite", "FLOAT", 0, nullptr}},
       {{"Idx_ID", "ID_Ligne_Cmd", true}, {"Idx_Cmd", "ID_Cmd", false}}},
      {"Params",
       {{"ID_Prm", "INTEGER", 0, nullptr}, {"Param", "STRING", 40, nullptr}, {"Value1", "STRING", 100, nullptr},
        {"Value2", "FLOAT", 0, nullptr}, {"Value3", "LOGICAL", 0, nullptr}},
       {}},
  };
  return tables;
}

// Compares a dumped table with want field by field and then index by index. Both counts are
// asserted first, so the loops never index past either vector; a failed ASSERT_ ends only this
// helper. Each EXPECT streams the column name, so a failure names the field as well as the table
// from SCOPED_TRACE.
void ExpectLayout(const Json& table, const TableLayout& want) {
  SCOPED_TRACE(want.Name);
  const auto& fields = Member(table, "fields").items;
  ASSERT_EQ(fields.size(), want.Columns.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    const Column& c = want.Columns[i];
    EXPECT_EQ(Member(fields[i], "name").text, c.Name);
    EXPECT_EQ(Member(fields[i], "type").text, c.Type) << c.Name;
    EXPECT_EQ(Member(fields[i], "size").AsInt(), c.Size) << c.Name;
    const Json& def = Member(fields[i], "default");
    // With a Default, its text is compared (for example "False" for IS_Canceled or "0" for
    // Remise); without one, the dump must hold a null.
    if (c.Default)
      EXPECT_EQ(def.text, c.Default) << c.Name;
    else
      EXPECT_EQ(def.kind, Json::Null) << c.Name;
  }
  const auto& indexes = Member(table, "indexes").items;
  ASSERT_EQ(indexes.size(), want.Indexes.size());
  for (size_t i = 0; i < indexes.size(); ++i) {
    EXPECT_EQ(Member(indexes[i], "name").text, want.Indexes[i].Name);
    // Asserted before items[0] is read, so an index with no fields fails here instead of reading
    // out of range.
    ASSERT_EQ(Member(indexes[i], "fields").items.size(), 1u);
    EXPECT_EQ(Member(indexes[i], "fields").items[0].text, want.Indexes[i].Field);
    EXPECT_EQ(Member(indexes[i], "primary").boolean, want.Indexes[i].Primary);
  }
}

// The last columns of a table: the ones the migration added, in order.
void ExpectAddedColumns(const Json& table, const std::vector<std::pair<const char*, const char*>>& added) {
  const auto& fields = Member(table, "fields").items;
  // Keeps the subtraction below from going below zero when the table has fewer fields than were
  // added.
  ASSERT_GE(fields.size(), added.size());
  for (size_t i = 0; i < added.size(); ++i) {
    // Aligns the check to the end of the list. With 12 fields and 4 added, i = 0 reads field 8 and
    // i = 3 reads field 11.
    const Json& f = fields[fields.size() - added.size() + i];
    EXPECT_EQ(Member(f, "name").text, added[i].first);
    EXPECT_EQ(Member(f, "type").text, added[i].second);
  }
}

// Every row of the column holds value.
void ExpectColumnEverywhere(const Json& table, const std::string& column, double value) {
  // An empty table passes with no checks.
  for (const Json& row : Member(table, "rows").items) {
    const Json v = RowByName(table, row)[column];
    // The kind is checked first, so a null or text value fails as the wrong type instead of being
    // converted. The exact double comparison holds for the whole numbers checked here.
    ASSERT_EQ(v.kind, Json::Number) << column;
    EXPECT_EQ(v.AsDouble(), value) << column;
  }
}

// Runs the check command, which must not throw, then reads the info output. Page size, pages per
// extent and connection limit must match, and the database must be encrypted with cipher id 1.
// Both runs use the given password.
void ExpectInfo(const DemoInstall& d, const std::string& relative, const std::string& password, int pageSize,
                int pagesPerExtent, int connections) {
  SCOPED_TRACE(relative);
  EXPECT_NO_THROW(d.Tool("orqtool", {"check", d.In(relative), "--password", password}));
  const Json info = d.ToolJson("orqtool", {"info", d.In(relative), "--password", password});
  EXPECT_EQ(Member(info, "pageSize").AsInt(), pageSize);
  EXPECT_EQ(Member(info, "pagesPerExtent").AsInt(), pagesPerExtent);
  EXPECT_EQ(Member(info, "maxConnections").AsInt(), connections);
  EXPECT_TRUE(Member(info, "encrypted").boolean);
  EXPECT_EQ(Member(info, "cipherId").AsInt(), 1);
}

void ExpectConfigStamp(const DemoInstall& d, const std::string& relative) {
  // Both the migrated path and the stamp-only path must leave exactly this one Config row with the
  // same version texts.
  const Json config = d.Table(relative, kWorkPassword, "Config");
  ASSERT_EQ(Member(config, "rows").items.size(), 1u);
  auto row = RowByName(config, Member(config, "rows").items[0]);
  EXPECT_EQ(row["App_Type"].text, "Pro");
  EXPECT_EQ(row["App_Ver"].text, "5.7");
  EXPECT_EQ(row["App_Build"].text, "1");
  EXPECT_EQ(row["DB_Ver"].text, "3.8");
}

}  // namespace

// Loads each named table in full and keeps only its row count. A name listed twice is stored once.
// The result is taken before an update and passed on as documentRows.
std::map<std::string, size_t> RowCounts(const DemoInstall& d, const std::string& relative,
                                        const std::vector<std::string>& tables) {
  std::map<std::string, size_t> counts;
  for (const std::string& t : tables) counts[t] = Member(d.Table(relative, kWorkPassword, t), "rows").items.size();
  return counts;
}

void ExpectWorkDatabaseMigrated(const DemoInstall& d, const std::string& relative,
                                const std::map<std::string, size_t>& documentRows) {
  SCOPED_TRACE(relative);
  // A migrated and rebuilt database has 16224-byte pages, 64 pages per extent and 128 connections.
  // The stamp-only and settings checks expect 4096, 8 and 500 instead.
  ExpectInfo(d, relative, kWorkPassword, 16224, 64, 128);
  for (const TableLayout& t : CreatedTables()) ExpectLayout(d.Table(relative, kWorkPassword, t.Name), t);

  const Json params = d.Table(relative, kWorkPassword, "Params");
  const auto& rows = Member(params, "rows").items;
  // Rows are read by position as ID, Param, Value1, Value2, Value3. The three seed rows must have
  // ids 1 to 3 in order, a null Value1, the given number in Value2 and a true Value3.
  ASSERT_EQ(rows.size(), 3u);
  const char* names[] = {"Seuil Espece Facture", "Taux de Timbre", "Valeur Timbre Forfaitaire"};
  const double values[] = {100000, 1, 2500};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(rows[i].items.size(), 5u);
    EXPECT_EQ(rows[i].items[0].AsInt(), static_cast<int64_t>(i + 1));
    EXPECT_EQ(rows[i].items[1].text, names[i]);
    EXPECT_EQ(rows[i].items[2].kind, Json::Null);
    EXPECT_EQ(rows[i].items[3].AsDouble(), values[i]);
    EXPECT_TRUE(rows[i].items[4].boolean);
  }

  // Ventes and Achats both gain the same four currency columns at their end and must keep the row
  // count recorded before the update. documentRows.at throws std::out_of_range if a side is
  // missing from the map.
  for (const char* side : {"Ventes", "Achats"}) {
    const Json t = d.Table(relative, kWorkPassword, side);
    ExpectAddedColumns(t, {{"Timbre", "CURRENCY"}, {"HT", "CURRENCY"}, {"TVA", "CURRENCY"}, {"Service", "CURRENCY"}});
    EXPECT_EQ(Member(t, "rows").items.size(), documentRows.at(side)) << side;
  }
  const Json products = d.Table(relative, kWorkPassword, "Produit");
  ExpectAddedColumns(products, {{"SU", "FLOAT"}});
  // Existing product rows get 1 in the new SU column; the two new price columns of the purchase
  // lines start at 0.
  ExpectColumnEverywhere(products, "SU", 1);
  const Json lines = d.Table(relative, kWorkPassword, "Achats_Produit");
  ExpectAddedColumns(lines, {{"Prix_A_TVA", "CURRENCY"}, {"Prix_A_TTC", "CURRENCY"}});
  ExpectColumnEverywhere(lines, "Prix_A_TVA", 0);
  ExpectColumnEverywhere(lines, "Prix_A_TTC", 0);

  std::map<int64_t, std::string> modes;
  const Json modesTable = d.Table(relative, kWorkPassword, "Modes_Pay");
  // Rows are keyed by their first column. operator[] on an absent id inserts an empty string, so a
  // missing mode fails the comparison instead of throwing.
  for (const Json& row : Member(modesTable, "rows").items) modes[row.items[0].AsInt()] = row.items[1].text;
  EXPECT_EQ(modes[0], "A Terme");
  EXPECT_EQ(modes[1], "Espèce");
  ExpectConfigStamp(d, relative);
}

void ExpectWorkDatabaseStampedOnly(const DemoInstall& d, const std::string& relative) {
  SCOPED_TRACE(relative);
  // Stamping alone keeps the old page settings, adds no column to Ventes and creates no Commandes
  // table, yet still writes the version stamp. The table names come from the info output.
  ExpectInfo(d, relative, kWorkPassword, 4096, 8, 500);
  const Json ventes = d.Table(relative, kWorkPassword, "Ventes");
  EXPECT_THAT(FieldNames(ventes), ::testing::Not(::testing::Contains("HT")));
  const Json info = d.ToolJson("orqtool", {"info", d.In(relative), "--password", kWorkPassword});
  std::vector<std::string> tables;
  for (const Json& t : Member(info, "tables").items) tables.push_back(t.text);
  EXPECT_THAT(tables, ::testing::Not(::testing::Contains("Commandes")));
  ExpectConfigStamp(d, relative);
}

void ExpectSettingsDatabase(const DemoInstall& d, bool migrated) {
  ExpectInfo(d, "ssn.prm", kSettingsPassword, 4096, 8, 500);
  const Json props = d.Table("ssn.prm", kSettingsPassword, "ssn_properties");
  ASSERT_EQ(Member(props, "rows").items.size(), 1u);
  // The settings database's version text moves from 3.6 to 3.7 only when it is migrated.
  EXPECT_EQ(RowByName(props, Member(props, "rows").items[0])["ssn_ver"].text, migrated ? "3.7" : "3.6");

  const Json params = d.Table("ssn.prm", kSettingsPassword, "Params");
  std::map<int64_t, std::string> byNumber;
  for (const Json& row : Member(params, "rows").items) byNumber[row.items[0].AsInt()] = row.items[1].text;
  // Parameter 22 marks the migration: it exists only afterwards. For an unmigrated database
  // nothing more is checked.
  EXPECT_EQ(byNumber.count(22), migrated ? 1u : 0u);
  if (!migrated) return;
  // The numbers the migration adds: 22 to 48, 51 and 52, beside the old ones.
  for (int n = 22; n <= 52; ++n) EXPECT_EQ(byNumber.count(n), 1u) << n;
  EXPECT_EQ(byNumber[22], "Clients_Historique");
  EXPECT_EQ(byNumber[39], "FTP_Server_Port");
  EXPECT_EQ(byNumber[52], "FTP_Path");

  const Json region = d.Table("ssn.prm", kSettingsPassword, "Region");
  // Column order matters here, because the rows below are read by position.
  EXPECT_THAT(FieldNames(region), ElementsAreArray({"ID", "Country", "Money", "Symbol", "Decimal", "Separator",
                                                    "Thousend", "Group", "Flag"}));
  // Four texts for each of the six rows, in the order Country, Money, Symbol, Decimal; items[1] to
  // items[4] are compared with them.
  const char* countries[][4] = {{"Algérie", "DA", "DZD", "2"},   {"Tunisie", "DT", "TND", "3"},
                                {"Maroque", "DM", "MDH", "2"},   {"Libye", "DL", "LDN", "2"},
                                {"France", "€", "Euro", "3"},    {"Canada", "CAD", "$ Canadian", "3"}};
  const auto& rows = Member(region, "rows").items;
  ASSERT_EQ(rows.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(rows[i].items[0].AsInt(), static_cast<int64_t>(i + 1));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(rows[i].items[1 + c].text, countries[i][c]);
    // Separator, Thousend and Group must hold the same values in every row.
    EXPECT_EQ(rows[i].items[5].text, ".");
    EXPECT_EQ(rows[i].items[6].text, "3");
    EXPECT_EQ(rows[i].items[7].text, " ");
    // A 1006-byte Windows bitmap: "BM" and 1006 in its header, 4/3 of its size in Base64.
    const std::string flag = Member(rows[i].items[8], "base64").text;
    // 1006 bytes make 336 groups of three (the last one padded), and 336 × 4 = 1344 Base64
    // characters.
    EXPECT_EQ(flag.size(), 1344u);
    EXPECT_EQ(flag.substr(0, 8), "Qk3uAwAA");
  }

  const Json grids = d.Table("ssn.prm", kSettingsPassword, "Grids");
  // Only the last grid row is checked, for id 18 and its two names.
  const Json& last = Member(grids, "rows").items.back();
  EXPECT_EQ(last.items[0].AsInt(), 18);
  EXPECT_EQ(last.items[1].text, "Produits");
  EXPECT_EQ(last.items[2].text, "Liste_Produits");

  const Json udmaj = d.Table("ssn.prm", kSettingsPassword, "udmaj");
  ASSERT_EQ(Member(udmaj, "rows").items.size(), 1u);
  auto values = RowByName(udmaj, Member(udmaj, "rows").items[0]);
  // The port must be exactly "3306". The other four values are checked only for their lengths, not
  // their contents.
  EXPECT_EQ(values["pm2pt"].text, "3306");
  EXPECT_EQ(values["pm1sv"].text.size(), 14u);
  EXPECT_EQ(values["pm3d"].text.size(), 19u);
  EXPECT_EQ(values["pm4u"].text.size(), 18u);
  EXPECT_EQ(values["pm5p"].text.size(), 9u);
}

void ExpectStoreStamped(const DemoInstall& d) {
  // The configuration store is read with its own dump tool and password. It must hold one table
  // with one record.
  const Json store = d.ToolJson("covetool", {"dump", d.In("scg.fnc"), "--password", "qerix"});
  const auto& tables = Member(store, "tables").items;
  ASSERT_EQ(tables.size(), 1u);
  const auto& records = Member(tables[0], "records").items;
  ASSERT_EQ(records.size(), 1u);
  const Json& r = records[0];
  EXPECT_EQ(Member(r, "Product_Name").text, "Quorvel");
  EXPECT_EQ(Member(r, "Product_Type").text, "Pro");
  EXPECT_EQ(Member(r, "Version").text, "5.7");
  EXPECT_EQ(Member(r, "Build").text, "(Build 1)");
  EXPECT_EQ(Member(r, "Release").text, "2020-01-05");
  EXPECT_EQ(Member(r, "Copyright").text, "2010-2020");
}

void ExpectPackageExtracted(const DemoInstall& d, const std::map<std::string, std::string>& before) {
  // before and after map each installed file's relative path to its content. The old executable
  // must survive as the backup, byte for byte.
  const auto after = Snapshot(d.Install());
  ASSERT_TRUE(after.count("Quorvel.bak.EXE"));
  EXPECT_EQ(after.at("Quorvel.bak.EXE"), before.at("Quorvel.exe"));
  const std::string package = d.Package().string();
  int code = -1;
  // -Z1 lists one entry name per line. The package path is quoted in single quotes, so a path with
  // spaces reaches unzip as one argument.
  const std::string list = Shell("unzip -Z1 '" + package + "'", &code);
  ASSERT_EQ(code, 0);
  std::istringstream names(list);
  std::string name;
  int files = 0;
  while (std::getline(names, name)) {
    // Directory entries end in '/' and are skipped, as are empty lines; only files are counted.
    if (name.empty() || name.back() == '/') continue;
    ++files;
    ASSERT_TRUE(after.count(name)) << name;
    // -p writes the decrypted entry to stdout. That output must equal the installed file exactly.
    EXPECT_EQ(after.at(name), Shell("unzip -p -P tulvasp '" + package + "' '" + name + "'")) << name;
  }
  EXPECT_GE(files, 4);
  // No file with a .tmp extension may be left anywhere in the installation.
  for (const auto& entry : after) EXPECT_NE(fs::path(entry.first).extension(), ".tmp") << entry.first;
}

}  // namespace duz::test
