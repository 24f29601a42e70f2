// The two totals queries: for one sale (purchase), three SELECT branches
// joined by UNION — cash invoice with stamp duty, other invoice, exempt
// invoice or document without invoice — each giving HT, TVA, TTC, Timbre,
// Montant_P, Montant_S, Montant_Opr, Remise, Montant and Mesure.
#include "app/scripts/script_text.h"
#include "app/scripts/scripts.h"

namespace duz::app::scripts {
namespace {

// The three branches' WHERE clauses exclude one another for any Ventes row. Branch 1 needs a
// non-exempt VF invoice whose Mode is 'Espèce', branch 2 the same with another Mode, and branch 3
// an exempt VF or a VV document. A VF row with a null Mode or Exo_TVA fits no branch and gives an
// empty result. Example for branch 1: one line of Quantite 2 and Prix_V 100, where TF / 100
// evaluates to 0.19, gives HT 200, TVA 38, TTC 238, Timbre 2.38 and Montant_P 240.38. Remise and
// Montant come through unaggregated, which is why they appear in GROUP BY.
constexpr std::string_view kSalesTotals = R"sql(-- (1) Vente => Facture => TVA => Timbre 
SELECT V1."ID_Vente",
  SUM(V2."Quantite" * V2."Prix_V") AS "HT",
  SUM(V2."Quantite" * V2."Prix_V" * (T5."TF" / 100)) AS "TVA",
  SUM(V2."Quantite" * V2."Prix_V" * (1+(T5."TF" / 100))) AS "TTC",
  SUM(V2."Quantite" * V2."Prix_V" * (1+(T5."TF" / 100)) * 0.01) AS "Timbre",
  SUM(V2."Quantite" * V2."Prix_V" * (1+(T5."TF" / 100)) * (1+0.01)) AS "Montant_P",
  SUM(CASE WHEN V3."Cout" <> 0 THEN COUT ELSE 0.00 END) AS "Montant_S",
  SUM(CASE WHEN V3."Cout" <> 0 THEN V2."Quantite" * V2."Prix_V" * (1+(T5."TF" / 100)) * (1+(0.01)) + V3."Cout" ELSE V2."Quantite" * V2."Prix_V" * (1+(T5."TF" / 100)) * (1+(0.01)) END) AS "Montant_Opr",
  V1."Remise" AS "Remise",
  R7."Montant" AS "Montant",
  SUM(P4."Mesure" * V2."Quantite") AS "Mesure"
FROM "Ventes" V1
  LEFT JOIN "Ventes_Produit" V2 ON V1."ID_Vente" = V2."ID_Vente"
  INNER JOIN "Produit" P4 ON V2."ID_Produit" = P4."ID_Produit"
  INNER JOIN "Taux_Fisc" T5 ON P4."ID_TF" = T5."ID_TF"
  INNER JOIN "Clients" C6 ON V1."ID_Client" = C6."ID_Client"
  INNER JOIN "Reglement_Clients" R7 ON V1."ID_Reglement" = R7."ID_Reglement"
  LEFT JOIN "Ventes_Service" V3 ON V1."ID_Vente" = V3."ID_Vente"
WHERE V1."ID_Vente" = :ID_Vente AND V1."Vente_Type" = "VF" AND V1."Exo_TVA" = False AND R7."Mode" = "Espèce"
GROUP BY V1."ID_Vente", V1."Remise", R7."Montant"
UNION
-- (2) Vente => Facture => TVA => No Timbre
SELECT V1."ID_Vente",
  SUM(V2."Quantite" * V2."Prix_V") AS "HT",
  SUM(V2."Quantite" * V2."Prix_V" * (T5."TF" / 100)) AS "TVA",
  SUM(V2."Quantite" * V2."Prix_V" * (1+(T5."TF" / 100))) AS "TTC",
  0 AS "Timbre",
  SUM(V2."Quantite" * V2."Prix_V" * (1+(T5."TF" / 100))) AS "Montant_P",
  SUM(CASE WHEN V3."Cout" <> 0 THEN COUT ELSE 0.00 END) AS "Montant_S",
  SUM(CASE WHEN V3."Cout" <> 0 THEN V2."Quantite" * V2."Prix_V" * (1+(T5."TF" / 100)) + V3."Cout" ELSE V2."Quantite" * V2."Prix_V" * (1+(T5."TF" / 100)) END) AS "Montant_Opr",
  V1."Remise" AS "Remise",
  R7."Montant" AS "Montant",
  SUM(P4."Mesure" * V2."Quantite") AS "Mesure"
FROM "Ventes" V1
  LEFT JOIN "Ventes_Produit" V2 ON V1."ID_Vente" = V2."ID_Vente"
  INNER JOIN "Produit" P4 ON V2."ID_Produit" = P4."ID_Produit"
  INNER JOIN "Taux_Fisc" T5 ON P4."ID_TF" = T5."ID_TF"
  INNER JOIN "Clients" C6 ON V1."ID_Client" = C6."ID_Client"
  INNER JOIN "Reglement_Clients" R7 ON V1."ID_Reglement" = R7."ID_Reglement"
  LEFT JOIN "Ventes_Service" V3 ON V1."ID_Vente" = V3."ID_Vente"
WHERE V1."ID_Vente" = :ID_Vente AND V1."Vente_Type" = "VF" AND V1."Exo_TVA" = False AND R7."Mode" <> "Espèce"
GROUP BY V1."ID_Vente", V1."Remise", R7."Montant"
UNION
-- (3) Vente => No Facture / Facture Exo
SELECT V1."ID_Vente",
  SUM(V2."Quantite" * V2."Prix_V") AS "HT",
  0 AS "TVA",
  SUM(V2."Quantite" * V2."Prix_V") AS "TTC",
  0 AS "Timbre",
  SUM(V2."Quantite" * V2."Prix_V") AS "Montant_P",
  SUM(CASE WHEN V3."Cout" <> 0 THEN COUT ELSE 0.00 END) AS "Montant_S",
  SUM(CASE WHEN V3."Cout" <> 0 THEN V2."Quantite" * V2."Prix_V" + V3."Cout" ELSE V2."Quantite" * V2."Prix_V" END) AS "Montant_Opr",
  V1."Remise" AS "Remise",
  R7."Montant" AS "Montant",
  SUM(P4."Mesure" * V2."Quantite") AS "Mesure"
FROM "Ventes" V1
  LEFT JOIN "Ventes_Produit" V2 ON V1."ID_Vente" = V2."ID_Vente"
  INNER JOIN "Produit" P4 ON V2."ID_Produit" = P4."ID_Produit"
  INNER JOIN "Taux_Fisc" T5 ON P4."ID_TF" = T5."ID_TF"
  INNER JOIN "Clients" C6 ON V1."ID_Client" = C6."ID_Client"
  INNER JOIN "Reglement_Clients" R7 ON V1."ID_Reglement" = R7."ID_Reglement"
  LEFT JOIN "Ventes_Service" V3 ON V1."ID_Vente" = V3."ID_Vente"
WHERE V1."ID_Vente" = :ID_Vente AND ((V1."Vente_Type" = "VF" AND V1."Exo_TVA" = True) OR V1."Vente_Type" = "VV")
GROUP BY V1."ID_Vente", V1."Remise", R7."Montant"
)sql";

// Mirrors the sales query over Achats, Achats_Produit, Fournisseurs, Reglement_Fournis and
// Achats_Service, with Prix_A and :ID_Achat; branch 3 takes AA documents where sales take VV. The
// INNER JOIN on Produit follows the LEFT JOIN on Achats_Produit, so a purchase with no product
// lines has a null ID_Produit, matches no Produit row and yields no result row. When no service
// row matches, V3.Cout is null, Cout <> 0 is not true, and the CASE takes its ELSE: Montant_S adds
// 0.00 and Montant_Opr is the product amount alone.
constexpr std::string_view kPurchasesTotals = R"sql(-- (1) Achat => Facture => TVA => Timbre 
SELECT A1."ID_Achat",
  SUM(A2."Quantite" * A2."Prix_A") AS "HT",
  SUM(A2."Quantite" * A2."Prix_A" * (T5."TF" / 100)) AS "TVA",
  SUM(A2."Quantite" * A2."Prix_A" * (1+(T5."TF" / 100))) AS "TTC",
  SUM(A2."Quantite" * A2."Prix_A" * (1+(T5."TF" / 100)) * 0.01) AS "Timbre",
  SUM(A2."Quantite" * A2."Prix_A" * (1+(T5."TF" / 100)) * (1+0.01)) AS "Montant_P",
  SUM(CASE WHEN V3."Cout" <> 0 THEN COUT ELSE 0.00 END) AS "Montant_S",
  SUM(CASE WHEN V3."Cout" <> 0 THEN A2."Quantite" * A2."Prix_A" * (1+(T5."TF" / 100)) * (1+(0.01)) + V3."Cout" ELSE A2."Quantite" * A2."Prix_A" * (1+(T5."TF" / 100)) * (1+(0.01)) END) AS "Montant_Opr",
  A1."Remise" AS "Remise",
  R7."Montant" AS "Montant",
  SUM(P4."Mesure" * A2."Quantite") AS "Mesure"
FROM "Achats" A1
  LEFT JOIN "Achats_Produit" A2 ON A1."ID_Achat" = A2."ID_Achat"
  INNER JOIN "Produit" P4 ON A2."ID_Produit" = P4."ID_Produit"
  INNER JOIN "Taux_Fisc" T5 ON P4."ID_TF" = T5."ID_TF"
  INNER JOIN "Fournisseurs" F6 ON A1."ID_Fournis" = F6."ID_Fournis"
  INNER JOIN "Reglement_Fournis" R7 ON A1."ID_Reglement" = R7."ID_Reglement"
  LEFT JOIN "Achats_Service" V3 ON A1."ID_Achat" = V3."ID_Achat"
WHERE A1."ID_Achat" = :ID_Achat AND A1."Achat_Type" = "AF" AND A1."Exo_TVA" = False AND R7."Mode" = "Espèce"
GROUP BY A1."ID_Achat", A1."Remise", R7."Montant"
UNION
-- (2) Achat => Facture => TVA => No Timbre
SELECT A1."ID_Achat",
  SUM(A2."Quantite" * A2."Prix_A") AS "HT",
  SUM(A2."Quantite" * A2."Prix_A" * (T5."TF" / 100)) AS "TVA",
  SUM(A2."Quantite" * A2."Prix_A" * (1+(T5."TF" / 100))) AS "TTC",
  0 AS "Timbre",
  SUM(A2."Quantite" * A2."Prix_A" * (1+(T5."TF" / 100))) AS "Montant_P",
  SUM(CASE WHEN V3."Cout" <> 0 THEN COUT ELSE 0.00 END) AS "Montant_S",
  SUM(CASE WHEN V3."Cout" <> 0 THEN A2."Quantite" * A2."Prix_A" * (1+(T5."TF" / 100)) + V3."Cout" ELSE A2."Quantite" * A2."Prix_A" * (1+(T5."TF" / 100)) END) AS "Montant_Opr",
  A1."Remise" AS "Remise",
  R7."Montant" AS "Montant",
  SUM(P4."Mesure" * A2."Quantite") AS "Mesure"
FROM "Achats" A1
  LEFT JOIN "Achats_Produit" A2 ON A1."ID_Achat" = A2."ID_Achat"
  INNER JOIN "Produit" P4 ON A2."ID_Produit" = P4."ID_Produit"
  INNER JOIN "Taux_Fisc" T5 ON P4."ID_TF" = T5."ID_TF"
  INNER JOIN "Fournisseurs" F6 ON A1."ID_Fournis" = F6."ID_Fournis"
  INNER JOIN "Reglement_Fournis" R7 ON A1."ID_Reglement" = R7."ID_Reglement"
  LEFT JOIN "Achats_Service" V3 ON A1."ID_Achat" = V3."ID_Achat"
WHERE A1."ID_Achat" = :ID_Achat AND A1."Achat_Type" = "AF" AND A1."Exo_TVA" = False AND R7."Mode" <> "Espèce"
GROUP BY A1."ID_Achat", A1."Remise", R7."Montant"
UNION
-- (3) Achat => No Facture / Facture Exo
SELECT A1."ID_Achat",
  SUM(A2."Quantite" * A2."Prix_A") AS "HT",
  0 AS "TVA",
  SUM(A2."Quantite" * A2."Prix_A") AS "TTC",
  0 AS "Timbre",
  SUM(A2."Quantite" * A2."Prix_A") AS "Montant_P",
  SUM(CASE WHEN V3."Cout" <> 0 THEN COUT ELSE 0.00 END) AS "Montant_S",
  SUM(CASE WHEN V3."Cout" <> 0 THEN A2."Quantite" * A2."Prix_A" + V3."Cout" ELSE A2."Quantite" * A2."Prix_A" END) AS "Montant_Opr",
  A1."Remise" AS "Remise",
  R7."Montant" AS "Montant",
  SUM(P4."Mesure" * A2."Quantite") AS "Mesure"
FROM "Achats" A1
  LEFT JOIN "Achats_Produit" A2 ON A1."ID_Achat" = A2."ID_Achat"
  INNER JOIN "Produit" P4 ON A2."ID_Produit" = P4."ID_Produit"
  INNER JOIN "Taux_Fisc" T5 ON P4."ID_TF" = T5."ID_TF"
  INNER JOIN "Fournisseurs" F6 ON A1."ID_Fournis" = F6."ID_Fournis"
  INNER JOIN "Reglement_Fournis" R7 ON A1."ID_Reglement" = R7."ID_Reglement"
  LEFT JOIN "Achats_Service" V3 ON A1."ID_Achat" = V3."ID_Achat"
WHERE A1."ID_Achat" = :ID_Achat AND ((A1."Achat_Type" = "AF" AND A1."Exo_TVA" = True) OR A1."Achat_Type" = "AA")
GROUP BY A1."ID_Achat", A1."Remise", R7."Montant"
)sql";

}  // namespace

// Built once, on first call, from the UTF-8 source into CR LF lines and Windows-1252, so the
// 'Espèce' literal reaches the engine in the same encoding as the stored texts. The reference
// stays valid for the life of the program, and MainComponents copies it into the Query_Calc_38V
// settings.
const std::string& SalesTotalsQuery() {
  static const std::string text = StoredScriptText(kSalesTotals);
  return text;
}

// Same conversion for the purchases text. Its only parameter, :ID_Achat, appears once in each
// branch, and SetParamValue gives every occurrence the same value, so all three branches look at
// the same purchase.
const std::string& PurchasesTotalsQuery() {
  static const std::string text = StoredScriptText(kPurchasesTotals);
  return text;
}

}  // namespace duz::app::scripts
