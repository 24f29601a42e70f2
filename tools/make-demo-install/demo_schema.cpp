/*
 * Holds the two schema scripts as raw string constants and returns them as std::string. The work
 * script gets Taux_Fisc.TF's type filled in from a TaxRateColumn; the settings script is returned
 * unchanged. Both are plain CREATE TABLE statements in the engine's dialect (AUTOINC, LOGICAL,
 * CURRENCY, GRAPHIC, named PRIMARY KEY and INDEX clauses), and the caller runs each one as a
 * single script before loading any rows. Rows are built elsewhere in the column order written
 * here, so adding, dropping or reordering a column means changing the matching row builder too.
 */
#include "demo_schema.h"

namespace duz::demo {
namespace {

// Everything the 3.8 migration alters, updates or joins, without the
// columns it adds; Params and the credit-note tables in their old form, which
// the migration replaces. Primary keys on the identifiers and indexes on the
// columns documents are looked up by.
constexpr const char* kWorkTables = R"sql(
CREATE TABLE Config (
  App_Type VARCHAR(10),
  App_Ver VARCHAR(10),
  App_Build VARCHAR(10),
  DB_Ver VARCHAR(10),
  Exercice INTEGER,
  Date_Debut DATE,
  Date_Fin DATE,
  Societe VARCHAR(60)
);
CREATE TABLE Taux_Fisc (
  ID_TF INTEGER,
  Libelle VARCHAR(30),
  TF @TF@,
  PRIMARY KEY Idx_ID (ID_TF)
);
CREATE TABLE Produit (
  ID_Produit AUTOINC,
  Reference VARCHAR(20),
  Designation VARCHAR(60),
  ID_TF INTEGER,
  Mesure FLOAT,
  Unite VARCHAR(10),
  Prix_A FLOAT,
  Prix_V FLOAT,
  Stock FLOAT,
  Stock_Min FLOAT,
  PRIMARY KEY Idx_ID (ID_Produit),
  INDEX Idx_TF (ID_TF)
);
CREATE TABLE Modes_Pay (
  ID INTEGER,
  Libelle VARCHAR(30),
  PRIMARY KEY Idx_ID (ID)
);
CREATE TABLE Clients (
  ID_Client AUTOINC,
  Code VARCHAR(10),
  Nom VARCHAR(60),
  Adresse VARCHAR(80),
  Ville VARCHAR(30),
  Tel VARCHAR(20),
  NIF VARCHAR(20),
  Solde CURRENCY,
  PRIMARY KEY Idx_ID (ID_Client)
);
CREATE TABLE Fournisseurs (
  ID_Fournis AUTOINC,
  Code VARCHAR(10),
  Nom VARCHAR(60),
  Adresse VARCHAR(80),
  Ville VARCHAR(30),
  Tel VARCHAR(20),
  NIF VARCHAR(20),
  Solde CURRENCY,
  PRIMARY KEY Idx_ID (ID_Fournis)
);
CREATE TABLE Reglement_Clients (
  ID_Reglement AUTOINC,
  ID_Client INTEGER,
  Date_ DATE,
  ID_Mode INTEGER,
  Mode VARCHAR(20),
  Montant CURRENCY,
  Num_Piece VARCHAR(20),
  PRIMARY KEY Idx_ID (ID_Reglement),
  INDEX Idx_Client (ID_Client)
);
CREATE TABLE Reglement_Fournis (
  ID_Reglement AUTOINC,
  ID_Fournis INTEGER,
  Date_ DATE,
  ID_Mode INTEGER,
  Mode VARCHAR(20),
  Montant CURRENCY,
  Num_Piece VARCHAR(20),
  PRIMARY KEY Idx_ID (ID_Reglement),
  INDEX Idx_Fournis (ID_Fournis)
);
CREATE TABLE Ventes (
  ID_Vente AUTOINC,
  Num_Vente VARCHAR(20),
  Date_ DATE,
  Heure TIME,
  Vente_Type CHAR(3),
  ID_Client INTEGER,
  ID_Reglement INTEGER,
  Exo_TVA LOGICAL,
  Remise CURRENCY,
  Observation VARCHAR(100),
  User_C INTEGER,
  Date_C DATE,
  Heure_C TIME,
  PRIMARY KEY Idx_ID (ID_Vente),
  INDEX Idx_Client (ID_Client)
);
CREATE TABLE Ventes_Produit (
  ID_Ligne_Vente AUTOINC,
  ID_Vente INTEGER,
  ID_Produit INTEGER,
  Quantite FLOAT,
  Prix_V FLOAT,
  Prix_A FLOAT,
  Taux_Remise FLOAT,
  PRIMARY KEY Idx_ID (ID_Ligne_Vente),
  INDEX Idx_Vente (ID_Vente)
);
CREATE TABLE Ventes_Service (
  ID_Service AUTOINC,
  ID_Vente INTEGER,
  Libelle VARCHAR(40),
  Cout FLOAT,
  PRIMARY KEY Idx_ID (ID_Service),
  INDEX Idx_Vente (ID_Vente)
);
CREATE TABLE Achats (
  ID_Achat AUTOINC,
  Num_Achat VARCHAR(20),
  Date_ DATE,
  Heure TIME,
  Achat_Type CHAR(3),
  ID_Fournis INTEGER,
  ID_Reglement INTEGER,
  Exo_TVA LOGICAL,
  Remise CURRENCY,
  Observation VARCHAR(100),
  User_C INTEGER,
  Date_C DATE,
  Heure_C TIME,
  PRIMARY KEY Idx_ID (ID_Achat),
  INDEX Idx_Fournis (ID_Fournis)
);
CREATE TABLE Achats_Produit (
  ID_Ligne_Achat AUTOINC,
  ID_Achat INTEGER,
  ID_Produit INTEGER,
  Quantite FLOAT,
  Prix_A FLOAT,
  Prix_V FLOAT,
  Taux_Remise FLOAT,
  PRIMARY KEY Idx_ID (ID_Ligne_Achat),
  INDEX Idx_Achat (ID_Achat)
);
CREATE TABLE Achats_Service (
  ID_Service AUTOINC,
  ID_Achat INTEGER,
  Libelle VARCHAR(40),
  Cout FLOAT,
  PRIMARY KEY Idx_ID (ID_Service),
  INDEX Idx_Achat (ID_Achat)
);
CREATE TABLE Params (
  ID_Prm INTEGER,
  Param VARCHAR(40),
  Valeur VARCHAR(100)
);
CREATE TABLE Avoirs_V (
  ID_Avoir AUTOINC,
  Date_ DATE,
  ID_Client INTEGER,
  ID_Vente INTEGER,
  Montant FLOAT,
  Libelle VARCHAR(30),
  PRIMARY KEY Idx_ID (ID_Avoir)
);
CREATE TABLE Avoirs_A (
  ID_Avoir AUTOINC,
  Date_ DATE,
  ID_Fournis INTEGER,
  ID_Achat INTEGER,
  Montant FLOAT,
  Libelle VARCHAR(30),
  PRIMARY KEY Idx_ID (ID_Avoir)
);
)sql";

// What the 3.7 migration of the settings database touches: the old Region
// table it replaces, the grids and parameters it extends, the version and the
// connection values it rewrites; beside them the users and the years.
constexpr const char* kSettingsTables = R"sql(
CREATE TABLE Region (
  ID AUTOINC,
  Country VARCHAR(25),
  Money VARCHAR(5),
  Symbol VARCHAR(10),
  Flag GRAPHIC
);
CREATE TABLE Grids (
  ID_Grid INTEGER,
  Form_Name VARCHAR(40),
  Grid_Name VARCHAR(40),
  Visible LOGICAL,
  Auto_Size LOGICAL,
  PRIMARY KEY Idx_ID (ID_Grid)
);
CREATE TABLE Params (
  ID_Prm INTEGER,
  Param VARCHAR(40),
  Value1 VARCHAR(100),
  Value2 LOGICAL,
  PRIMARY KEY Idx_ID (ID_Prm)
);
CREATE TABLE ssn_properties (
  ssn_ver VARCHAR(10),
  ssn_date DATE,
  ssn_app VARCHAR(30)
);
CREATE TABLE udmaj (
  pm1sv VARCHAR(30),
  pm2pt VARCHAR(10),
  pm3d VARCHAR(30),
  pm4u VARCHAR(30),
  pm5p VARCHAR(30)
);
CREATE TABLE Users (
  ID_User AUTOINC,
  Login VARCHAR(20),
  Nom VARCHAR(40),
  Admin LOGICAL,
  PRIMARY KEY Idx_ID (ID_User)
);
CREATE TABLE Exercices (
  Annee INTEGER,
  Fichier VARCHAR(60),
  Actif LOGICAL,
  PRIMARY KEY Idx_ID (Annee)
);
)sql";

}  // namespace

// Returns the script for one work database. TaxRateColumn::Integer gives TF the type INTEGER and
// any other value gives FLOAT: built with Integer, the 2019 database's Taux_Fisc reads "TF
// INTEGER", while the Float databases read "TF FLOAT".
std::string WorkDatabaseTables(TaxRateColumn tf) {
  // Works on a copy, so kWorkTables keeps its marker and every call starts again from the
  // unreplaced text.
  std::string sql = kWorkTables;
  const std::string marker = "@TF@";
  // Only the first "@TF@" is replaced, and the script holds exactly one, in Taux_Fisc. Without the
  // marker, find would return npos and replace would throw std::out_of_range.
  sql.replace(sql.find(marker), marker.size(), tf == TaxRateColumn::Integer ? "INTEGER" : "FLOAT");
  return sql;
}

// Has no placeholder and is returned as written; its Region, Grids, Params, ssn_properties, udmaj,
// Users and Exercices columns must stay in step with the rows MakeSettingsRows builds.
std::string SettingsDatabaseTables() { return kSettingsTables; }

}  // namespace duz::demo
