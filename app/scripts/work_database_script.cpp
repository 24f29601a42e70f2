// Migration of a work database (each year database and the shared one) to
// database version 3.8: seven tables rebuilt empty, document parameters
// seeded, totals columns added, version and payment-mode texts updated.
#include "app/scripts/script_text.h"
#include "app/scripts/scripts.h"

namespace duz::app::scripts {
namespace {

constexpr std::string_view kWorkDatabaseScript = R"sql(-- Tables Creation
-- -------------------

DROP TABLE Avoirs_A;
CREATE TABLE Avoirs_A (
  ID_Avoir AUTOINC,
  Date_ DATE,
  ID_Fournis INTEGER,
  ID_Reglement INTEGER,
  ID_Achat INTEGER,
  Montant_HT FLOAT,
  Montant_TVA FLOAT,
  Timbre FLOAT,
  Remise FLOAT DEFAULT 0,
  Libelle VARCHAR(30),
  ExoTVA LOGICAL,
  Exo_Libelle VARCHAR(20),
  IS_Canceled LOGICAL DEFAULT False,
  ID_Delivered LOGICAL DEFAULT False,
  IS_Declared LOGICAL DEFAULT False,
  User_C INTEGER,
  User_M INTEGER,
  Date_C DATE,
  Heure_C TIME,
  Date_M DATE,
  Heure_M TIME,
  PRIMARY KEY Idx_ID (ID_Avoir),
  INDEX Idx_Fournis (ID_Fournis)
);

DROP TABLE Avoirs_V;
CREATE TABLE Avoirs_V (
  ID_Avoir AUTOINC,
  Date_ DATE,
  ID_Client INTEGER,
  ID_Reglement INTEGER,
  ID_Vente INTEGER,
  Montant_HT FLOAT,
  Montant_TVA FLOAT,
  Timbre FLOAT,
  Remise FLOAT DEFAULT 0,
  Libelle VARCHAR(30),
  ExoTVA LOGICAL,
  Exo_Libelle VARCHAR(20),
  IS_Canceled LOGICAL DEFAULT False,
  ID_Delivered LOGICAL DEFAULT False,
  IS_Declared LOGICAL DEFAULT False,
  User_C INTEGER,
  User_M INTEGER,
  Date_C DATE,
  Heure_C TIME,
  Date_M DATE,
  Heure_M TIME,
  PRIMARY KEY Idx_ID (ID_Avoir),
  INDEX Idx_Client (ID_Client)
);

DROP TABLE Avoirs_AP;
CREATE TABLE Avoirs_AP (
  ID_Ligne_Avoir AUTOINC,
  ID_Avoir INTEGER,
  ID_Produit INTEGER,
  Quantite_A FLOAT,
  Quantite_R FLOAT,
  Prix_A FLOAT,
  Taux_Remise FLOAT,
  Remise FLOAT DEFAULT 0,
  ID_Ligne_Achat INTEGER,
  ID_Achat INTEGER,
  PRIMARY KEY Idx_ID (ID_Ligne_Avoir),
  INDEX Idx_Avoir (ID_Avoir)
);

DROP TABLE Avoirs_VP;
CREATE TABLE Avoirs_VP (
  ID_Ligne_Avoir AUTOINC,
  ID_Avoir INTEGER,
  ID_Produit INTEGER,
  Quantite_V FLOAT,
  Quantite_R FLOAT,
  Prix_V FLOAT,
  Taux_Remise FLOAT,
  Remise FLOAT DEFAULT 0,
  ID_Ligne_Vente INTEGER,
  ID_Vente INTEGER,
  PRIMARY KEY Idx_ID (ID_Ligne_Avoir),
  INDEX Idx_Avoir (ID_Avoir)
);

DROP TABLE Commandes;
CREATE TABLE Commandes (
  ID_Cmd AUTOINC,
  Date_ DATE,
  Heure TIME,
  ID_Fournis INTEGER,
  Libelle MEMO,
  Status LOGICAL,
  User_C INTEGER,
  User_M INTEGER,
  Date_C DATE,
  Heure_C TIME,
  Date_M DATE,
  Heure_M TIME,
  PRIMARY KEY Idx_ID (ID_Cmd),
  INDEX ID_Fournis (ID_Fournis)
);

DROP TABLE Commandes_Produit;
CREATE TABLE Commandes_Produit (
  ID_Ligne_Cmd AUTOINC,
  ID_Cmd INTEGER,
  ID_Produit INTEGER,
  Quantite FLOAT,
  PRIMARY KEY Idx_ID (ID_Ligne_Cmd),
  INDEX Idx_Cmd (ID_Cmd)
);

DROP TABLE Params;
CREATE TABLE Params (
  ID_Prm INTEGER,
  Param VARCHAR(40),
  Value1 VARCHAR(100),
  Value2 FLOAT,
  Value3 LOGICAL
);
INSERT INTO Params values (1, 'Seuil Espece Facture', NULL, 100000, True);
INSERT INTO Params values (2, 'Taux de Timbre', NULL, 1, True);
INSERT INTO Params values (3, 'Valeur Timbre Forfaitaire', NULL, 2500, True);

-- Tables Modifications
-- Add Fields to Table [Produits]
ALTER TABLE Produit ADD (SU Float);
ALTER TABLE Ventes ADD (Timbre Currency);
ALTER TABLE Ventes ADD (HT Currency);
ALTER TABLE Ventes ADD (TVA Currency);
ALTER TABLE Ventes ADD (Service Currency);
ALTER TABLE Achats ADD (Timbre Currency);
ALTER TABLE Achats ADD (HT Currency);
ALTER TABLE Achats ADD (TVA Currency);
ALTER TABLE Achats ADD (Service Currency);
ALTER TABLE Achats_Produit ADD (Prix_A_TVA Currency);
ALTER TABLE Achats_Produit ADD (Prix_A_TTC Currency);

-- Data UpDating
UPDATE Config SET DB_Ver = 3.8, App_Ver = 5.7, App_Build = 1 ;
UPDATE Modes_Pay SET Libelle = "A Terme" WHERE ID = 0 ;
UPDATE Modes_Pay SET Libelle = "Espèce" WHERE ID = 1 ;
UPDATE Produit SET SU = 1 ;
UPDATE Achats_Produit SET Prix_A_TVA = 0 ;
UPDATE Achats_Produit SET Prix_A_TTC = 0 ;

-- Table [Ventes] Recalcule Fields : Timbre - HT - TVA - Service
-- Table [Achats] Recalcule Fields : Timbre - HT - TVA - Service
-- INDEX
-- No Thing
)sql";

}  // namespace

// Builds the script text once, on the first call, by passing the raw SQL through StoredScriptText;
// the function-local static is initialised a single time even with concurrent first callers, so
// the returned reference stays valid for the rest of the program. The script's order matters: each
// DROP comes before its CREATE, so Avoirs_A, Avoirs_V, Avoirs_AP, Avoirs_VP, Commandes,
// Commandes_Produit and Params come back with these columns and no rows. The three Params rows
// (IDs 1 to 3, Value1 NULL, Value3 True) are inserted only after Params is recreated.
const std::string& WorkDatabaseScript() {
  // The ALTER TABLE statements run before the UPDATE statements that fill SU, Prix_A_TVA and
  // Prix_A_TTC; moving an UPDATE above its ALTER would reference a column that does not exist yet.
  // Params has no key, so running the three INSERTs again without the preceding DROP would
  // duplicate them.
  static const std::string text = StoredScriptText(kWorkDatabaseScript);
  return text;
}

}  // namespace duz::app::scripts
