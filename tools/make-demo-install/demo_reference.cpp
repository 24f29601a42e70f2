/*
 * Generates a year's reference tables for the demo database and returns them in this order:
 * configuration, tax rates, products, payment modes, customers, suppliers, old parameters and old
 * credit notes. MakeReferenceData scales the counts with the number of documents. It also keeps
 * what the document generator needs: the customer and supplier counts and each product's id, tax
 * percent and prices. TaxRates fills the rate list that Products draws from, so it has to run
 * first. The random tables are drawn in a fixed order, so the same seed gives the same rows.
 */
#include "demo_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace duz::demo {
namespace {

struct Rate {
  int Id;
  const char* Label;
  double Percent;
  double Weight;  // share of the products
};

// Whole-number rates in both column types; the fractional one only exists
// where the column can hold it.
const std::vector<Rate> kIntegerRates = {
    {1, "Exonéré", 0, 0.06}, {2, "TVA 7 %", 7, 0.05}, {3, "TVA 9 %", 9, 0.20},
    {4, "TVA 17 %", 17, 0.10}, {5, "TVA 19 %", 19, 0.55}};
const Rate kFractionalRate = {6, "TVA 17,5 %", 17.5, 0.05};
// Products whose rate was deleted: the totals lose their lines.
constexpr int kMissingRateId = 99;
constexpr double kMissingRateShare = 0.04;

const std::vector<std::string> kGoods = {"Ciment CPJ",   "Rond à béton", "Peinture acrylique", "Carrelage grès",
                                         "Plâtre",       "Brique creuse", "Tube PVC",          "Câble électrique",
                                         "Disjoncteur",  "Robinet laiton", "Parpaing",         "Vernis bois"};
const std::vector<std::string> kGrades = {"25 kg", "50 kg", "blanc", "gris", "Ø 12", "Ø 16", "2,5 mm²", "1/2\"",
                                          "20 L",  "60x60", "type A", "premier choix"};
const std::vector<std::string> kUnits = {"U", "Kg", "M", "L", "Sac", "M²"};
const std::vector<std::string> kForms = {"SARL", "EURL", "Ets", "SPA", "SNC"};
const std::vector<std::string> kNames = {"El Bahia", "Djurdjura", "Tassili", "Numidia", "Hoggar",  "Medjerda",
                                         "Atlas",    "Sahel",     "Titteri", "Ouarsenis", "Chélif", "Béni Hamed"};
const std::vector<std::string> kTowns = {"Alger", "Oran", "Constantine", "Blida", "Sétif", "Tizi Ouzou", "Béjaïa",
                                         "Annaba"};

// Formats one int into at most 31 characters; "P%05d" with 42 gives P00042.
std::string Numbered(const char* format, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, n);
  return buf;
}

// Also hands back the rate list through rates. A float column adds the 17.5 % rate and takes its
// 0.05 weight from the 19 % rate, so the weights still total 0.96 beside the 0.04 share of missing
// rates.
TableRows TaxRates(TaxRateColumn tf, std::vector<Rate>& rates) {
  rates = kIntegerRates;
  if (tf == TaxRateColumn::Float) {
    rates.push_back(kFractionalRate);
    rates[4].Weight -= kFractionalRate.Weight;
  }
  TableRows t{"Taux_Fisc", {}};
  for (const Rate& r : rates) {
    // An integer column gets the percent truncated to int32; only whole-number rates reach it.
    Variant percent = tf == TaxRateColumn::Integer ? Variant(static_cast<int32_t>(r.Percent)) : Variant(r.Percent);
    t.Rows.push_back({Variant(r.Id), Text(r.Label), percent});
  }
  return t;
}

TableRows Products(const std::vector<Rate>& rates, int count, DemoRandom& random, std::vector<Product>& out) {
  TableRows t{"Produit", {}};
  for (int id = 1; id <= count; ++id) {
    // The weights are walked like a cumulative table. For u = 0.30: it is above the 0.04 missing
    // share and leaves 0.26, passes the 0 % (0.06) and 7 % (0.05) rates down to 0.15, and stops at
    // 9 % (weight 0.20). Because rateId is set before the test, a u left over after all the
    // weights gets the last rate.
    int rateId = kMissingRateId;
    double percent = 0;
    double u = random.Unit();
    if (u >= kMissingRateShare) {
      u -= kMissingRateShare;
      for (const Rate& r : rates) {
        rateId = r.Id;
        percent = r.Percent;
        if (u < r.Weight) break;
        u -= r.Weight;
      }
    }
    const double buy = random.Money(40, 18000);
    // The selling price is the buying price marked up by 15 % to under 50 %, rounded to cents.
    const double sell = std::round(buy * (1.15 + random.Unit() * 0.35) * 100) / 100;
    // A product with the missing rate keeps percent 0 here, while its row names rate 99.
    out.push_back({id, percent, buy, sell});
    Variant mesure = random.Chance(0.15) ? Variant::Null() : Variant(random.Money(0.1, 50));
    t.Rows.push_back({Variant(id), Text(Numbered("P%05d", id)), Text(random.Pick(kGoods) + " " + random.Pick(kGrades)),
                      Variant(rateId), mesure, Text(random.Pick(kUnits)), Variant(buy), Variant(sell),
                      Variant(static_cast<double>(random.Int(0, 500))), Variant(static_cast<double>(random.Int(0, 20)))});
  }
  return t;
}

TableRows Parties(const char* table, const char* codeFormat, int count, DemoRandom& random) {
  TableRows t{table, {}};
  for (int id = 1; id <= count; ++id) {
    // Ending the name with the id keeps every party name distinct.
    const std::string name = random.Pick(kForms) + " " + random.Pick(kNames) + " " + Numbered("%d", id);
    const std::string town = random.Pick(kTowns);
    // Opening balances run from −50000 to 250000, so some of them are negative.
    t.Rows.push_back({Variant(id), Text(Numbered(codeFormat, id)), Text(name),
                      Text(Numbered("%d, rue des Frères Bouadou", random.Int(1, 120))), Text(town),
                      Text(Numbered("0%d", random.Int(21000000, 49999999))),
                      Text(Numbered("0009160%08d", random.Int(0, 99999999))), Variant(random.Money(-50000, 250000))});
  }
  return t;
}

// The 5.6 labels: "Espece" without its accent, which the migration corrects.
TableRows PaymentModes() {
  TableRows t{"Modes_Pay", {}};
  const char* labels[] = {"A terme", "Espece", "Chèque", "Virement", "Traite", "Carte bancaire"};
  // Ids 0 to 5 match the mode ids the payments use: 0 for "A terme" and 1 for cash.
  for (int id = 0; id < 6; ++id) t.Rows.push_back({Variant(id), Text(labels[id])});
  return t;
}

TableRows Config(int year) {
  return {"Config",
          {{Text("Pro"), Text("5.6"), Text("3"), Text("3.7"), Variant(year), Day(year, 1, 1), Day(year, 12, 31),
            Text("SARL Démo Négoce")}}};
}

TableRows OldParams() {
  return {"Params",
          {{Variant(1), Text("Seuil Espece Facture"), Text("100000")},
           {Variant(2), Text("Taux de Timbre"), Text("1")},
           {Variant(3), Text("Timbre Forfaitaire"), Text("2500")},
           {Variant(4), Text("Impression Directe"), Text("False")}}};
}

TableRows OldCreditNotes(const char* table, int year, int count, int parties, DemoRandom& random) {
  TableRows t{table, {}};
  for (int id = 1; id <= count; ++id)
    t.Rows.push_back({Variant(id), Day(year, random.Int(1, 12), random.Int(1, 28)), Variant(random.Int(1, parties)),
                      Variant(random.Int(1, 50)), Variant(random.Money(500, 40000)), Text("Retour marchandise")});
  return t;
}

}  // namespace

ReferenceData MakeReferenceData(int year, TaxRateColumn tf, int documents, DemoRandom& random) {
  ReferenceData d;
  // With 300 documents this gives 20 customers, 10 suppliers, 60 products and 3 credit notes per
  // side; with 4000 documents, 200, 100, 400 and 40.
  d.Customers = std::max(20, documents / 20);
  d.Suppliers = std::max(10, documents / 40);
  std::vector<Rate> rates;
  d.Tables.push_back(Config(year));
  d.Tables.push_back(TaxRates(tf, rates));
  d.Tables.push_back(Products(rates, std::max(60, documents / 10), random, d.Products));
  d.Tables.push_back(PaymentModes());
  d.Tables.push_back(Parties("Clients", "C%04d", d.Customers, random));
  d.Tables.push_back(Parties("Fournisseurs", "F%04d", d.Suppliers, random));
  d.Tables.push_back(OldParams());
  const int notes = std::max(3, documents / 100);
  // Avoirs_V draws its parties among the customers, and Avoirs_A among the suppliers.
  d.Tables.push_back(OldCreditNotes("Avoirs_V", year, notes, d.Customers, random));
  d.Tables.push_back(OldCreditNotes("Avoirs_A", year, notes, d.Suppliers, random));
  return d;
}

}  // namespace duz::demo
