/*
 * Supplies the creation settings of the main window's components and builds them all in the
 * MainComponents constructor, in header declaration order: the configuration-store table, the
 * archiver, the two connections, then the tables and queries that name a connection by its alias.
 */
#include "app/engine/main_components.h"

#include "app/scripts/scripts.h"

namespace duz::app {

// EXDB is the alias that OnExdb and the EXDB queries put in DatabaseName. Every other field keeps
// the struct defaults: session Default, shared, multi-user, 500 connections.
DatabaseSettings ExdbSettings() {
  DatabaseSettings s;
  s.Name = "EXDB";
  s.Password = "wexplorin";
  return s;
}

DatabaseSettings SsnSettings() {
  DatabaseSettings s;
  s.Name = "SSN";
  s.Password = "dunoq";
  return s;
}

ArchiverSettings ArchiverDefaults() { return ArchiverSettings{}; }

namespace {

TableSettings OnExdb(const char* table) {
  TableSettings s;
  s.DatabaseName = "EXDB";
  s.TableName = table;
  return s;
}

QuerySettings ScriptQuery(const char* database, const std::string& sql) {
  QuerySettings s;
  s.DatabaseName = database;
  s.SQL = sql;
  return s;
}

// The totals queries read one row per document: read-only, live result
// requested, case-insensitive filtering.
QuerySettings TotalsQuery(const std::string& sql) {
  QuerySettings s = ScriptQuery("EXDB", sql);
  s.ReadOnly = true;
  s.RequestLive = true;
  s.CaseInsensitiveFilter = true;
  return s;
}

}  // namespace

// Members are initialised in declaration order, not in the order written here. EXDB_Name and
// SSN_Name must stay declared before the datasets that dereference them; moving them below would
// dereference an empty pointer.
MainComponents::MainComponents(IEngineFactory& f)
    : DB(f.CreateCoveTable("DB")),
      Archiver(f.CreateArchiver("Archiver", ArchiverDefaults())),
      EXDB_Name(f.CreateDatabase("EXDB_Name", ExdbSettings())),
      SSN_Name(f.CreateDatabase("SSN_Name", SsnSettings())),
      DBCTable(f.CreateTable("DBCTable", *EXDB_Name, OnExdb("Config"))),
      Table_Ventes(f.CreateTable("Table_Ventes", *EXDB_Name, OnExdb("Ventes"))),
      Table_Achats(f.CreateTable("Table_Achats", *EXDB_Name, OnExdb("Achats"))),
      Table_Params(f.CreateTable("Table_Params", *EXDB_Name, OnExdb("Params"))),
      Query_Action_38(f.CreateQuery("Query_Action_38", *EXDB_Name, ScriptQuery("EXDB", scripts::WorkDatabaseScript()))),
      Query_SSN_37(f.CreateQuery("Query_SSN_37", *SSN_Name, ScriptQuery("SSN", scripts::SettingsDatabaseScript()))),
      Query_Calc_38V(f.CreateQuery("Query_Calc_38V", *EXDB_Name, TotalsQuery(scripts::SalesTotalsQuery()))),
      Query_Calc_38A(f.CreateQuery("Query_Calc_38A", *EXDB_Name, TotalsQuery(scripts::PurchasesTotalsQuery()))) {}

}  // namespace duz::app
