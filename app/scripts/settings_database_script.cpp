// Migration of the settings database ssn.prm from 3.6 to 3.7: the Region
// table rebuilt with its six countries and their flags, a grid and the new
// parameters seeded, the version and the udmaj connection values updated.
#include <array>

#include "app/scripts/region_rows.h"
#include "app/scripts/script_text.h"
#include "app/scripts/scripts.h"
#include "platform/text.h"

namespace duz::app::scripts {
namespace {

// The DROP discards every existing Region row. RegionInserts then refills the table with the six
// RegionRows, whose values follow this column order: ID, Country, Money, Symbol, Decimal,
// Separator, Thousend, Group, Flag.
constexpr std::string_view kHead = R"sql(-- Quorvel Plus 5.7 build 1 :
-- ---------------------------------------------
-- SSN.PRM : [ Ver 3.6 -> Ver 3.7 ]
-- Tables Changes :
-- ---------------------------------------------

DROP TABLE Region;
CREATE TABLE Region (
  ID AUTOINC,
  Country VARCHAR(25),
  Money VARCHAR(5),
  Symbol VARCHAR(10),
  'Decimal' CHAR(1),
  Separator CHAR(1),
  Thousend CHAR(1),
  'Group' CHAR(1),
  Flag GRAPHIC
);
)sql";

// Ends the script with new Grids and Params rows under fixed ids, then the version and udmaj
// values. These UPDATE statements have no WHERE clause, so each one sets its column in every row
// of its table.
constexpr std::string_view kTail = R"sql(
-- Data Changes :
-- ---------------------------------------------
INSERT INTO Grids values (18, 'Produits', 'Liste_Produits', True, True);

INSERT INTO Params values (22, 'Clients_Historique', 'False', False);
INSERT INTO Params values (23, 'Fournisseurs_Historique', 'False', False);
INSERT INTO Params values (24, 'Produits_Auto_Refresh', 'True', True);
INSERT INTO Params values (25, 'Achats_Details', 'False', False);
INSERT INTO Params values (26, 'Achats_Avoirs_Details', 'False', False);
INSERT INTO Params values (27, 'Achats_Commandes_Details', 'False', False);
INSERT INTO Params values (28, 'Ventes_Details', 'False', False);
INSERT INTO Params values (29, 'Ventes_Avoirs_Details', 'False', False);
INSERT INTO Params values (30, 'Ventes_Proformas_Details', 'False', False);
INSERT INTO Params values (31, 'Ventes_Offres_Details', 'False', False);
INSERT INTO Params values (32, 'Ventes_Direct_Print', 'False', False);
INSERT INTO Params values (33, 'Reglements_Direct_Print', 'False', False);
INSERT INTO Params values (34, 'Params_Language', 'Fr', True);
INSERT INTO Params values (35, 'Params_Region', 'DZ', True);
INSERT INTO Params values (36, 'FTP_Server_URL', NULL, True);
INSERT INTO Params values (37, 'FTP_Server_UN', NULL, True);
INSERT INTO Params values (38, 'FTP_Server_PW', NULL, True);
INSERT INTO Params values (39, 'FTP_Server_Port', '21', True);
INSERT INTO Params values (40, 'Web_DB_Server', NULL, False);
INSERT INTO Params values (41, 'Web_DB_DB', NULL, False);
INSERT INTO Params values (42, 'Web_DB_UN', NULL, False);
INSERT INTO Params values (43, 'Web_DB_PW', NULL, False);
INSERT INTO Params values (44, 'Web_DB_Port', NULL, False);
INSERT INTO Params values (45, 'Exit_Auto_Save', 'True', True);
INSERT INTO Params values (46, 'Application_Notifier', 'False', False);
INSERT INTO Params values (47, 'Exercice_Change_Accueil', 'False', False);
INSERT INTO Params values (48, 'Start_Statistics', 'False', False);
INSERT INTO Params values (51, 'FTP_IS_Root', 'True', True);
INSERT INTO Params values (52, 'FTP_Path', NULL, True);

-- UpDate ssn_properties
UPDATE ssn_properties SET ssn_ver = '3.7';

-- UpDate udmaj :
-- ---------------------------------------------
UpDate udmaj SET pm1sv = 'Zq7vR2kXw9Lp4T';
UpDate udmaj SET pm2pt = '3306';
UpDate udmaj SET pm3d = 'hB6nQ1sW8eY3cJ5mK0u';
UpDate udmaj SET pm4u = 'tG4xP9aL2vN7dF1rS6';
UpDate udmaj SET pm5p = 'Wm3Ky8Bq5';
)sql";

// The first line of each Region INSERT holds exactly 1024 characters; the
// rest of the Base64 literal goes on the next line (MimeToBin skips the
// line break).
constexpr size_t kLineLength = 1024;

// Each statement is split after its 1024th character into two CR LF lines. Take Algeria's row with
// a 1006-byte flag as 1344 Base64 characters and no line breaks: the statement has 1433
// characters, the first line ends at flag character 939, and the second line holds 409.
// substr(kLineLength) needs a statement of at least 1024 characters.
std::string RegionInserts() {
  std::string out;
  for (const RegionRow& r : RegionRows()) {
    // The conversion happens before the split, so the 1024 counts Windows-1252 bytes, where é and
    // € take one byte each.
    std::string statement = Utf8ToCp1252(std::string("INSERT INTO Region values (") + std::to_string(r.Id) + ", '" +
                                         r.Country + "', '" + r.Money + "', '" + r.Symbol + "', '" + r.Decimal +
                                         "', '" + r.Separator + "', '" + r.Thousend + "', '" + r.Group +
                                         "', MimeToBin('" + r.FlagBase64 + "'));");
    out += statement.substr(0, kLineLength);
    out += "\r\n";
    out += statement.substr(kLineLength);
    out += "\r\n";
  }
  return out;
}

}  // namespace

const std::string& SettingsDatabaseScript() {
  // Head, inserts, tail, built once on first call. RegionInserts already yields CR LF and
  // Windows-1252, so it is appended as is rather than passed through StoredScriptText a second
  // time.
  static const std::string text = StoredScriptText(kHead) + RegionInserts() + StoredScriptText(kTail);
  return text;
}

}  // namespace duz::app::scripts
