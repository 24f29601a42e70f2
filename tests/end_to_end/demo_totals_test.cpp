// The totals the update stores on every sale and purchase of both year
// databases, compared with totals SQLite computes from the same rows (dumped
// by orqtool after the update).
//
// The rules of the engine's dialect that the computation relies on, which
// SQLite shares once each column has the engine's type:
// - arithmetic with a null operand gives null; SUM skips nulls and is null
//   when every value is;
// - a comparison of a column with a text constant orders null below every
//   text: a null payment mode is not "Espèce" but is "<> Espèce", so such an
//   invoice takes the branch without stamp duty (SQLite: IS NULL OR <>);
// - any other comparison with a null side is false: an invoice whose
//   exemption flag is null passes no branch and gets no totals, a null
//   service cost is not "<> 0";
// - a division of two integers is an integer division truncating toward
//   zero: with "TF" an integer column every rate below 100 gives a tax
//   factor of 0, with "TF" a float column the division is real;
// - texts compare byte for byte: only "Espèce" exactly is cash;
// - the joins multiply rows: a document's lines are counted once per service
//   row and its services once per line; a line whose product or whose
//   product's rate is gone, a document whose party or payment is gone, drop
//   out of the inner joins.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "demo_install.h"
#include "sqlite_rows.h"

namespace duz::test {
namespace {

struct Side {
  const char* Documents;
  const char* Key;
  const char* Type;
  const char* Lines;
  const char* Price;
  const char* Party;
  const char* PartyKey;
  const char* Payments;
  const char* Services;
  const char* Invoice;
  const char* Plain;
};

const Side kSales = {"Ventes", "ID_Vente", "Vente_Type", "Ventes_Produit", "Prix_V", "Clients", "ID_Client",
                     "Reglement_Clients", "Ventes_Service", "VF", "VV"};
const Side kPurchases = {"Achats", "ID_Achat", "Achat_Type", "Achats_Produit", "Prix_A", "Fournisseurs", "ID_Fournis",
                         "Reglement_Fournis", "Achats_Service", "AF", "AA"};

std::string Replace(std::string text, const Side& s) {
  const std::pair<const char*, const char*> names[] = {
      {"@DOC@", s.Documents},   {"@KEY@", s.Key},           {"@TYPE@", s.Type},         {"@LINES@", s.Lines},
      {"@PRICE@", s.Price},     {"@PARTY@", s.Party},       {"@PKEY@", s.PartyKey},     {"@PAY@", s.Payments},
      {"@SERV@", s.Services},   {"@INVOICE@", s.Invoice},   {"@PLAIN@", s.Plain}};
  for (const auto& [from, to] : names)
    for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, std::string(from).size(), to);
  return text;
}

// One row per document that keeps at least one joined row and falls in a
// branch: key, HT, TVA, Timbre, Service.
constexpr const char* kExpectedTotals = R"sql(
WITH joined AS (
  SELECT d."@KEY@" AS id, d."@TYPE@" AS type, d."Exo_TVA" AS exempt, r."Mode" AS mode,
         l."Quantite" * l."@PRICE@" AS amount, t."TF" / 100 AS rate, s."Cout" AS cost
  FROM "@DOC@" d
  JOIN "@LINES@" l ON l."@KEY@" = d."@KEY@"
  JOIN "Produit" p ON p."ID_Produit" = l."ID_Produit"
  JOIN "Taux_Fisc" t ON t."ID_TF" = p."ID_TF"
  JOIN "@PARTY@" c ON c."@PKEY@" = d."@PKEY@"
  JOIN "@PAY@" r ON r."ID_Reglement" = d."ID_Reglement"
  LEFT JOIN "@SERV@" s ON s."@KEY@" = d."@KEY@"),
branched AS (
  SELECT *, CASE WHEN type = '@INVOICE@' AND exempt = 0 AND mode = 'Espèce' THEN 1
                 WHEN type = '@INVOICE@' AND exempt = 0 AND (mode IS NULL OR mode <> 'Espèce') THEN 2
                 WHEN (type = '@INVOICE@' AND exempt = 1) OR type = '@PLAIN@' THEN 3 END AS branch
  FROM joined)
SELECT id,
       SUM(amount),
       CASE MIN(branch) WHEN 3 THEN 0 ELSE SUM(amount * rate) END,
       CASE MIN(branch) WHEN 1 THEN SUM(amount * (1 + rate) * 0.01) ELSE 0 END,
       SUM(CASE WHEN cost <> 0 THEN cost ELSE 0 END)
FROM branched WHERE branch IS NOT NULL GROUP BY id
)sql";

bool Near(double got, double want) { return std::fabs(got - want) <= 0.00005 + 1e-9 * std::fabs(want); }

// How often the data exercise each awkward case; every count must be > 0.
const std::pair<const char*, const char*> kCases[] = {
    {"documents without lines",
     R"(SELECT COUNT(*) FROM "@DOC@" d WHERE NOT EXISTS (SELECT 1 FROM "@LINES@" l WHERE l."@KEY@" = d."@KEY@"))"},
    {"exempt invoices", R"(SELECT COUNT(*) FROM "@DOC@" WHERE "@TYPE@" = '@INVOICE@' AND "Exo_TVA" = 1)"},
    {"invoices with no exemption flag", R"(SELECT COUNT(*) FROM "@DOC@" WHERE "Exo_TVA" IS NULL)"},
    {"documents without invoice", R"(SELECT COUNT(*) FROM "@DOC@" WHERE "@TYPE@" = '@PLAIN@')"},
    {"documents of another type", R"(SELECT COUNT(*) FROM "@DOC@" WHERE "@TYPE@" NOT IN ('@INVOICE@', '@PLAIN@'))"},
    {"cash written exactly", R"(SELECT COUNT(*) FROM "@PAY@" WHERE "Mode" = 'Espèce')"},
    {"cash written otherwise",
     R"(SELECT COUNT(*) FROM "@PAY@" WHERE "Mode" <> 'Espèce' AND lower(replace(replace("Mode", 'è', 'e'), 'È', 'e')) LIKE '%esp%')"},
    {"payments without mode", R"(SELECT COUNT(*) FROM "@PAY@" WHERE "Mode" IS NULL)"},
    {"documents without payment",
     R"(SELECT COUNT(*) FROM "@DOC@" d WHERE NOT EXISTS (SELECT 1 FROM "@PAY@" r WHERE r."ID_Reglement" = d."ID_Reglement"))"},
    {"services without cost", R"(SELECT COUNT(*) FROM "@SERV@" WHERE "Cout" IS NULL OR "Cout" = 0)"},
    {"documents with several services",
     R"(SELECT COUNT(*) FROM (SELECT "@KEY@" FROM "@SERV@" GROUP BY "@KEY@" HAVING COUNT(*) > 1))"},
    {"lines of missing products",
     R"(SELECT COUNT(*) FROM "@LINES@" l WHERE NOT EXISTS (SELECT 1 FROM "Produit" p WHERE p."ID_Produit" = l."ID_Produit"))"},
    {"products of missing rates",
     R"(SELECT COUNT(*) FROM "Produit" p WHERE NOT EXISTS (SELECT 1 FROM "Taux_Fisc" t WHERE t."ID_TF" = p."ID_TF"))"},
};

class DemoTotals : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo_ = new DemoInstall(150, 2);
    const ToolResult run = demo_->Batch();
    ASSERT_EQ(run.exit, 0) << run.out << run.err;
  }
  static void TearDownTestSuite() {
    delete demo_;
    demo_ = nullptr;
  }

  // Every document of one side of one year database.
  void Compare(const std::string& database, const char* tfType) {
    ASSERT_NE(demo_, nullptr);
    SqliteRows sqlite;
    for (const char* t : {"Produit", "Taux_Fisc", "Clients", "Fournisseurs", "Reglement_Clients", "Reglement_Fournis",
                          "Ventes", "Ventes_Produit", "Ventes_Service", "Achats", "Achats_Produit", "Achats_Service"}) {
      const Json table = demo_->Table(database, kWorkPassword, t);
      if (std::string(t) == "Taux_Fisc") {
        EXPECT_EQ(Member(Member(table, "fields").items[2], "type").text, tfType);
      }
      sqlite.Load(table);
    }
    for (const Side* side : {&kSales, &kPurchases}) {
      SCOPED_TRACE(side->Documents);
      for (const auto& [name, sql] : kCases) EXPECT_GT(sqlite.Number(Replace(sql, *side)), 0) << name;

      std::map<std::string, std::vector<std::string>> expected;
      for (auto& row : sqlite.Query(Replace(kExpectedTotals, *side))) expected[row[0]] = row;
      const auto stored = sqlite.Query(Replace(R"(SELECT "@KEY@", "HT", "TVA", "Timbre", "Service" FROM "@DOC@")", *side));
      size_t withTotals = 0, withStamp = 0;
      for (const auto& row : stored) {
        SCOPED_TRACE(std::string(side->Key) + " " + row[0]);
        const auto e = expected.find(row[0]);
        if (e == expected.end()) {
          for (int c = 1; c <= 4; ++c) EXPECT_EQ(row[c], "NULL") << c;
          continue;
        }
        ++withTotals;
        for (int c = 1; c <= 4; ++c) {
          ASSERT_NE(row[c], "NULL") << c;
          EXPECT_PRED2(Near, std::stod(row[c]), std::stod(e->second[c])) << c;
        }
        if (std::stod(row[3]) != 0) ++withStamp;
      }
      // Most documents get totals, some stamp duty, and some none at all.
      EXPECT_GT(withTotals, stored.size() / 2);
      EXPECT_LT(withTotals, stored.size());
      EXPECT_GT(withStamp, 0u);
    }
  }

  static DemoInstall* demo_;
};

DemoInstall* DemoTotals::demo_ = nullptr;

TEST_F(DemoTotals, YearWithAnIntegerTaxRateColumn) { Compare("Ex_Data/DBEX_2019.FDB", "INTEGER"); }

TEST_F(DemoTotals, YearWithAFloatTaxRateColumn) { Compare("Ex_Data/DBEX_2020.FDB", "FLOAT"); }

}  // namespace
}  // namespace duz::test
