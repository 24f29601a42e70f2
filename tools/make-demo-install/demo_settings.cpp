/*
 * Builds the settings database's rows as TableRows whose values follow kSettingsTables column by
 * column. The result holds one Region row, a list of grids, the Params entries, the version
 * record, the udmaj connection row, three users and one Exercices row per given year.
 * MakeSettingsRows is the entry point; Grids and Params are local helpers, and every text goes
 * through Text, so it is stored in Windows-1252. The caller loads the tables in the order they are
 * returned.
 */
#include "demo_settings.h"

#include <string>

namespace duz::demo {
namespace {

// Seventeen form and grid pairs, numbered in array order.
TableRows Grids() {
  const char* grids[][2] = {{"Ventes", "Liste_Ventes"},         {"Ventes", "Lignes_Vente"},
                            {"Achats", "Liste_Achats"},         {"Achats", "Lignes_Achat"},
                            {"Clients", "Liste_Clients"},       {"Fournisseurs", "Liste_Fournisseurs"},
                            {"Reglements", "Reglements_Clients"}, {"Reglements", "Reglements_Fournis"},
                            {"Stock", "Mouvements"},            {"Stock", "Inventaire"},
                            {"Caisse", "Journal_Caisse"},       {"Proformas", "Liste_Proformas"},
                            {"Offres", "Liste_Offres"},         {"Bons", "Bons_Livraison"},
                            {"Bons", "Bons_Reception"},         {"Statistiques", "Ventes_Mois"},
                            {"Utilisateurs", "Liste_Utilisateurs"}};
  TableRows t{"Grids", {}};
  int id = 0;
  // The pre-increment makes the first ID_Grid 1, so ids run 1 to 17. Visible is always true, and
  // Auto_Size is false only for every third id (3, 6, 9, 12, 15), which gives 5 false and 12 true.
  for (const auto& g : grids) t.Rows.push_back({Variant(++id), Text(g[0]), Text(g[1]), Variant(true), Variant(id % 3 != 0)});
  return t;
}

// Numbers 1 to 21 and 49, 50: the 3.7 migration adds 22 to 48, 51 and 52.
TableRows Params() {
  // One Params row. Flag goes into the LOGICAL column Value2 and Value goes into Value1.
  struct P {
    int Id;
    const char* Name;
    const char* Value;
    bool Flag;
  };
  const P params[] = {{1, "Societe_Nom", "SARL Démo Négoce", true},   {2, "Societe_Adresse", "12, rue Didouche Mourad, Alger", true},
                      {3, "Societe_Tel", "021 63 45 78", true},       {4, "Societe_NIF", "000916012345678", true},
                      {5, "Societe_RC", "16/00-1234567 B 19", true},  {6, "Devise", "DA", true},
                      {7, "Decimales", "2", true},                    {8, "Impression_Logo", "True", true},
                      {9, "Imprimante_Tickets", "", false},           {10, "Sauvegarde_Auto", "True", true},
                      {11, "Sauvegarde_Dossier", "C:\\Quorvel\\Sauvegardes", true}, {12, "Stock_Negatif", "False", false},
                      {13, "Alerte_Stock_Min", "True", true},         {14, "Ventes_Numerotation", "Annuelle", true},
                      {15, "Achats_Numerotation", "Annuelle", true},  {16, "Clients_Credit_Max", "500000", true},
                      {17, "Skin", "Blue", true},                     {18, "Langue_Rapports", "Fr", true},
                      {19, "Timbre_Actif", "True", true},             {20, "TVA_Par_Defaut", "19", true},
                      {21, "Mise_A_Jour_Auto", "False", false},       {49, "Ecran_Accueil", "Tableau de bord", true},
                      {50, "Dernier_Exercice", "2020", true}};
  TableRows t{"Params", {}};
  // Ids are written out rather than counted because the set has a gap. They must stay distinct,
  // since ID_Prm is this table's primary key.
  for (const P& p : params) t.Rows.push_back({Variant(p.Id), Text(p.Name), Text(p.Value), Variant(p.Flag)});
  return t;
}

}  // namespace

// The last element of years is the active year. With {2019, 2020}, 2019 gets Actif false and 2020
// gets true; an empty vector gives an empty Exercices table without ever calling back().
std::vector<TableRows> MakeSettingsRows(const std::vector<int>& years) {
  std::vector<TableRows> tables;
  // The AUTOINC ID is given explicitly as 1, and the GRAPHIC Flag column is left null.
  tables.push_back({"Region", {{Variant(1), Text("Algérie"), Text("DA"), Text("DZD"), Variant::Null()}}});
  tables.push_back(Grids());
  tables.push_back(Params());
  // The version record states 3.6, the settings database version that the schema's 3.7 migration
  // starts from.
  tables.push_back({"ssn_properties", {{Text("3.6"), Day(2019, 3, 12), Text("Quorvel Pro 5.6")}}});
  // The application keeps these connection values scrambled.
  tables.push_back({"udmaj", {{Text("Hs4kT8mQ2wXr7N"), Text("3050"), Text("pL5vB9cR1nZ6yK3dW0f"), Text("qT7hM2xJ8sV4gA1eU5"),
                               Text("Rn6Lw3Pz9")}}});
  // User ids 1 to 3 are given explicitly, and only the first user has Admin set.
  tables.push_back({"Users",
                    {{Variant(1), Text("admin"), Text("Administrateur"), Variant(true)},
                     {Variant(2), Text("caisse"), Text("Caissière"), Variant(false)},
                     {Variant(3), Text("compta"), Text("Comptable"), Variant(false)}}});
  TableRows exercices{"Exercices", {}};
  // Each Fichier is a relative path with a backslash, such as Ex_Data\DBEX_2020.FDB, naming the
  // year files that main writes under Ex_Data.
  for (int year : years)
    exercices.Rows.push_back({Variant(year), Text("Ex_Data\\DBEX_" + std::to_string(year) + ".FDB"),
                              Variant(year == years.back())});
  tables.push_back(exercices);
  return tables;
}

}  // namespace duz::demo
