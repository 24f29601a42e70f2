// Every select-list expression and WHERE condition of the three branches of
// both totals queries parses, binds to rows shaped like the joined tables and
// gives the totals worked out by hand for one document.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/scripts/scripts.h"
#include "sqlengine/sql/expr/expression.h"
#include "sqlengine/sql/lexer/lexer.h"
#include "sqlengine/sql/lexer/sql_params.h"
#include "tests/sqlengine/sql/memory_rows.h"
#include "tests/sqlscripts/token_walk.h"

namespace duz::test {
namespace {

// The names that differ between the sales and the purchases query.
struct QueryKind {
  const char* label;
  const std::string& (*text)();
  const char* doc;       // Ventes / Achats
  const char* docAlias;  // V1 / A1
  const char* key;       // ID_Vente / ID_Achat, also the parameter
  const char* typeColumn;
  const char* invoice;    // VF / AF
  const char* noInvoice;  // VV / AA
  const char* lines;      // Ventes_Produit / Achats_Produit
  const char* linesAlias;
  const char* price;
  const char* party;  // Clients / Fournisseurs
  const char* partyAlias;
  const char* partyKey;
  const char* payments;
  const char* services;
};

const QueryKind kSales{"sales", &app::scripts::SalesTotalsQuery, "Ventes", "V1", "ID_Vente", "Vente_Type",
                       "VF", "VV", "Ventes_Produit", "V2", "Prix_V", "Clients", "C6", "ID_Client",
                       "Reglement_Clients", "Ventes_Service"};
const QueryKind kPurchases{"purchases", &app::scripts::PurchasesTotalsQuery, "Achats", "A1", "ID_Achat",
                           "Achat_Type", "AF", "AA", "Achats_Produit", "A2", "Prix_A", "Fournisseurs", "F6",
                           "ID_Fournis", "Reglement_Fournis", "Achats_Service"};

const char kCash[] = "Esp\xE8" "ce";  // Windows-1252, as in the stored query text

TORQVariant Bool(bool v) {
  TORQVariant x(bftBoolean);
  x.SetAsBoolean(v);
  return x;
}

struct Document {
  std::string type;
  bool exempt = false;
  std::string mode = kCash;
  TAdvancedFieldType tfType = aftDouble;  // the installed application's choice
  bool withService = false;               // one service row of cost 5, else none
};

// The joined rows of document 7: two lines (2 x 10.5, measure 1.5; 1 x 4,
// measure 2) of products taxed 19 %, paid 100, discount 3.5.
MemoryRows JoinedRows(const QueryKind& k, const Document& d) {
  MemoryRows rows;
  rows.Column(k.doc, k.docAlias, k.key, aftInteger)
      .Column(k.doc, k.docAlias, k.typeColumn, aftString, 3)
      .Column(k.doc, k.docAlias, "Exo_TVA", aftBoolean)
      .Column(k.doc, k.docAlias, k.partyKey, aftInteger)
      .Column(k.doc, k.docAlias, "ID_Reglement", aftInteger)
      .Column(k.doc, k.docAlias, "Remise", aftCurrency)
      .Column(k.lines, k.linesAlias, k.key, aftInteger)
      .Column(k.lines, k.linesAlias, "ID_Produit", aftInteger)
      .Column(k.lines, k.linesAlias, "Quantite", aftDouble)
      .Column(k.lines, k.linesAlias, k.price, aftDouble)
      .Column("Produit", "P4", "ID_Produit", aftInteger)
      .Column("Produit", "P4", "ID_TF", aftInteger)
      .Column("Produit", "P4", "Mesure", aftDouble)
      .Column("Taux_Fisc", "T5", "ID_TF", aftInteger)
      .Column("Taux_Fisc", "T5", "TF", d.tfType)
      .Column(k.party, k.partyAlias, k.partyKey, aftInteger)
      .Column(k.payments, "R7", "ID_Reglement", aftInteger)
      .Column(k.payments, "R7", "Mode", aftString, 20)
      .Column(k.payments, "R7", "Montant", aftCurrency)
      .Column(k.services, "V3", k.key, aftInteger)
      .Column(k.services, "V3", "Cout", aftDouble);
  TORQVariant tf = d.tfType == aftInteger ? Int(19) : d.tfType == aftCurrency ? Cur(19) : Dbl(19.0);
  TORQVariant serviceKey = d.withService ? Int(7) : Null(bftSignedInt32);
  TORQVariant cost = d.withService ? Dbl(5) : Null(bftDouble);
  struct Line {
    int product;
    double q, p, measure;
  };
  for (Line l : {Line{11, 2, 10.5, 1.5}, Line{12, 1, 4, 2}}) {
    rows.Row({Int(7), Str(d.type), Bool(d.exempt), Int(3), Int(9), Cur(3.5), Int(7), Int(l.product), Dbl(l.q),
              Dbl(l.p), Int(l.product), Int(1), Dbl(l.measure), Int(1), tf, Int(3), Int(9), Str(d.mode),
              Cur(100), serviceKey, cost});
  }
  return rows;
}

// One branch of a lexed query: where its select items and WHERE begin.
struct Branch {
  std::vector<int> items;
  int where = -1;
};

std::vector<Branch> Branches(const TSQLCommand& cmd) {
  std::vector<Branch> out;
  for (int select : TopLevelWords(cmd, rwSELECT)) {
    auto from = TopLevelWords(cmd, rwFROM, select);
    auto where = TopLevelWords(cmd, rwWHERE, select);
    if (from.empty() || where.empty()) break;
    out.push_back({ItemStarts(cmd, select + 1, from[0]), where[0]});
  }
  return out;
}

std::unique_ptr<TORQLexer> LexQuery(const QueryKind& k, TORQSQLParams& params, int32_t id) {
  TORQSQLParam& p = params.AddParam();
  p.Name = k.key;
  p.SetAsInt32(id);
  auto lexer = std::make_unique<TORQLexer>(k.text(), false, &params);
  EXPECT_TRUE(lexer->GetNextCommand());
  return lexer;
}

// Parses, binds and evaluates every select item of every branch over all
// rows (aggregates accumulate them, the others read the first row).
// The result type of each item goes to `types` (per branch) when given.
using TypeMap = std::map<std::string, TAdvancedFieldType>;
std::vector<std::map<std::string, TORQVariant>> EvaluateSelectLists(const QueryKind& k, MemoryRows& rows,
                                                                    std::vector<TypeMap>* branchTypes = nullptr) {
  TORQSQLParams params;
  auto lexer = LexQuery(k, params, 7);
  const TSQLCommand& cmd = lexer->Command(0);
  std::vector<std::map<std::string, TORQVariant>> out;
  for (const Branch& b : Branches(cmd)) {
    std::map<std::string, TORQVariant> values;
    TypeMap* types = nullptr;
    if (branchTypes) types = &branchTypes->emplace_back();
    for (size_t i = 0; i < b.items.size(); ++i) {
      lexer->SetCurrentTokenNo(b.items[i]);
      TORQExpression e;
      EXPECT_TRUE(e.ParseValue(*lexer));
      TToken next;
      lexer->GetCurrentToken(next);
      std::string name;
      if (i == 0) {
        EXPECT_EQ(next.TokenType, tktComma);
        EXPECT_TRUE(e.IsField());
        name = e.FieldName();
      } else {
        EXPECT_TRUE(IsReservedWord(next, rwAS)) << "item " << i << " stopped at " << next.Text;
        lexer->GetNextToken(next);
        name = next.Text;
      }
      e.Bind(rows);
      if (e.IsAggregate()) {
        e.ResetAggregates();
        for (size_t r = 0; r < rows.RowCount(); ++r) {
          rows.Select(r);
          e.Accumulate();
        }
      } else {
        rows.Select(0);
      }
      values[name] = e.Evaluate();
      if (types) (*types)[name] = e.ResultType();
    }
    out.push_back(std::move(values));
  }
  return out;
}

// Per branch: HT, TVA, TTC, Timbre, Montant_P, Montant_Opr without services.
struct Totals {
  double ht, tva, ttc, timbre, montantP, montantOpr;
};

TEST(TotalsQueries, SelectListsGiveTheHandComputedTotals) {
  struct Case {
    TAdvancedFieldType tfType;
    Totals branch[3];
  };
  // A float or currency rate divides to 0.19; an integer rate divides as
  // integers to 0.
  const Case cases[] = {
      {aftDouble,
       {{25, 4.75, 29.75, 0.2975, 30.0475, 30.0475},
        {25, 4.75, 29.75, 0, 29.75, 29.75},
        {25, 0, 25, 0, 25, 25}}},
      {aftCurrency,
       {{25, 4.75, 29.75, 0.2975, 30.0475, 30.0475},
        {25, 4.75, 29.75, 0, 29.75, 29.75},
        {25, 0, 25, 0, 25, 25}}},
      {aftInteger, {{25, 0, 25, 0.25, 25.25, 25.25}, {25, 0, 25, 0, 25, 25}, {25, 0, 25, 0, 25, 25}}},
  };
  for (const QueryKind* k : {&kSales, &kPurchases}) {
    for (const Case& c : cases) {
      for (bool service : {false, true}) {
        SCOPED_TRACE(std::string(k->label) + " TF type " + std::to_string(c.tfType) +
                     (service ? " with service" : " without service"));
        Document d{k->invoice, false, kCash, c.tfType, service};
        MemoryRows rows = JoinedRows(*k, d);
        auto branches = EvaluateSelectLists(*k, rows);
        ASSERT_EQ(branches.size(), 3u);
        // Cost 5 on each of the two joined rows; no service row gives NULL
        // costs, which the CASE turns into 0.
        const double services = service ? 10 : 0;
        for (int b = 0; b < 3; ++b) {
          SCOPED_TRACE("branch " + std::to_string(b + 1));
          auto& v = branches[static_cast<size_t>(b)];
          const Totals& t = c.branch[b];
          ASSERT_EQ(v.size(), 11u);
          EXPECT_EQ(v[k->key].AsInt64(), 7);
          const std::pair<const char*, double> expected[] = {
              {"HT", t.ht},           {"TVA", t.tva},
              {"TTC", t.ttc},         {"Timbre", t.timbre},
              {"Montant_P", t.montantP}, {"Montant_S", services},
              {"Montant_Opr", t.montantOpr + services}, {"Remise", 3.5},
              {"Montant", 100},       {"Mesure", 5}};
          for (const auto& [name, value] : expected) {
            ASSERT_EQ(v.count(name), 1u) << name;
            ASSERT_FALSE(v[name].IsNull()) << name;
            EXPECT_NEAR(v[name].AsDouble(), value, 1e-9) << name;
          }
        }
      }
    }
  }
}

// The types that will type the result columns: sums of float columns are
// float, the constant 0 of the branches without tax or stamp is an integer,
// copied columns keep their type.
TEST(TotalsQueries, SelectItemsHaveTheirResultTypes) {
  for (const QueryKind* k : {&kSales, &kPurchases}) {
    SCOPED_TRACE(k->label);
    MemoryRows rows = JoinedRows(*k, Document{k->invoice});
    std::vector<TypeMap> types;
    EvaluateSelectLists(*k, rows, &types);
    ASSERT_EQ(types.size(), 3u);
    for (size_t b = 0; b < 3; ++b) {
      SCOPED_TRACE("branch " + std::to_string(b + 1));
      TypeMap expected{{k->key, aftInteger},      {"HT", aftDouble},        {"TVA", aftDouble},
                       {"TTC", aftDouble},        {"Timbre", aftDouble},    {"Montant_P", aftDouble},
                       {"Montant_S", aftDouble},  {"Montant_Opr", aftDouble}, {"Remise", aftCurrency},
                       {"Montant", aftCurrency},  {"Mesure", aftDouble}};
      if (b >= 1) expected["Timbre"] = aftInteger;
      if (b == 2) expected["TVA"] = aftInteger;
      EXPECT_EQ(types[b], expected);
    }
  }
}

TEST(TotalsQueries, WhereConditionsSelectExactlyTheMatchingBranch) {
  struct Case {
    const char* what;
    bool invoice;
    bool exempt;
    std::string mode;
    int32_t parameter;
    bool expected[3];
  };
  const Case cases[] = {
      {"cash invoice", true, false, kCash, 7, {true, false, false}},
      {"cheque invoice", true, false, "Ch\xE8que", 7, {false, true, false}},
      {"exempt invoice", true, true, kCash, 7, {false, false, true}},
      {"no invoice", false, false, kCash, 7, {false, false, true}},
      {"other document", true, false, kCash, 8, {false, false, false}},
  };
  for (const QueryKind* k : {&kSales, &kPurchases}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(k->label) + " " + c.what);
      Document d{c.invoice ? k->invoice : k->noInvoice, c.exempt, c.mode};
      MemoryRows rows = JoinedRows(*k, d);
      TORQSQLParams params;
      auto lexer = LexQuery(*k, params, c.parameter);
      auto branches = Branches(lexer->Command(0));
      ASSERT_EQ(branches.size(), 3u);
      for (size_t b = 0; b < 3; ++b) {
        lexer->SetCurrentTokenNo(branches[b].where + 1);
        TORQExpression condition;
        condition.ParseSearchCondition(*lexer);
        TToken next;
        lexer->GetCurrentToken(next);
        EXPECT_TRUE(IsReservedWord(next, rwGROUP)) << "stopped at " << next.Text;
        condition.Bind(rows);
        rows.Select(0);
        EXPECT_EQ(condition.EvaluateBoolean(), c.expected[b]) << "branch " << b + 1;
      }
    }
  }
}

}  // namespace
}  // namespace duz::test
