/*
 * Generates one side's documents for a year, sales or purchases, as four row sets: documents,
 * product lines, services and payments. MakeDocuments picks the side's table names and number
 * format and hands them to a SideWriter, which writes document ids 1 to count in order. Each
 * document first writes its lines and services, and their total then sets its payment amount.
 * Every choice comes from the one DemoRandom passed in, so the order of draws fixes the output for
 * a given seed. Line, service and payment ids count from 1 within one side.
 */
#include "demo_documents.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace duz::demo {
namespace {

struct SideNames {
  const char* Documents;
  const char* Lines;
  const char* Services;
  const char* Payments;
  const char* Invoice;  // "VF" / "AF"
  const char* Plain;    // "VV" / "AA": without invoice
  const char* Other;    // a delivery note, which no totals branch takes
  const char* NumberFormat;
};

const SideNames kSales = {"Ventes", "Ventes_Produit", "Ventes_Service", "Reglement_Clients",
                          "VF",     "VV",             "BL",             "FV%d/%05d"};
const SideNames kPurchases = {"Achats", "Achats_Produit", "Achats_Service", "Reglement_Fournis",
                              "AF",     "AA",             "BR",             "FA%d/%05d"};

struct Mode {
  int Id;
  const char* Text;  // as typed on the payment, nullptr when left empty
  double Share;
};

// Only the exact "Espèce" gets the stamp duty; the other cash spellings
// are what years of typing leave in a payments table.
const std::vector<Mode> kModes = {
    {1, "Espèce", 0.35},  {1, "Espece", 0.03},   {1, "Espèces", 0.03},  {1, "ESPÈCE", 0.02},
    {1, "espèce", 0.02},  {1, "Espèce ", 0.02},  {1, "Espéce", 0.02},   {1, "ESPECE", 0.01},
    {2, "Chèque", 0.20},  {3, "Virement", 0.13}, {4, "Traite", 0.05},   {0, "A terme", 0.08},
    {5, nullptr, 0.02}};

const std::vector<std::string> kServices = {"Transport", "Installation", "Main d'oeuvre", "Emballage", "Livraison"};
const std::vector<std::string> kNotes = {"", "", "", "Livraison sur chantier", "Paiement à 30 jours",
                                         "Commande téléphonique", "Client de passage"};

// Walks the cumulative shares: u = 0.40 passes "Espèce" (0.35) leaving 0.05, passes "Espece"
// (0.03) leaving 0.02, and stops at "Espèces" (0.03). The shares add up to 0.98, so any u from
// 0.98 upward returns the first mode.
const Mode& PickMode(DemoRandom& random) {
  double u = random.Unit();
  for (const Mode& m : kModes) {
    if (u < m.Share) return m;
    u -= m.Share;
  }
  return kModes.front();
}

// Quarters of units stay exact in binary floating point.
double Quantity(DemoRandom& random) {
  // 70 % of quantities are whole units from 1 to 20, and the rest are 1 to 40 quarters, that is
  // 0.25 to 10.
  return random.Chance(0.7) ? random.Int(1, 20) : random.Int(1, 40) * 0.25;
}

class SideWriter {
 public:
  SideWriter(const SideNames& n, DocumentSide side, int year, const ReferenceData& ref, DemoRandom& random)
      : n_(n), side_(side), year_(year), ref_(ref), random_(random) {}

  std::vector<TableRows> Write(int count) {
    for (int id = 1; id <= count; ++id) Document(id);
    return {docs_, lines_, services_, payments_};
  }

 private:
  void Document(int id) {
    const double u = random_.Unit();
    // 60 % invoices, 38 % plain documents and 2 % of the other type. The type is compared by
    // pointer, which works because it is always one of these three names.
    const char* type = u < 0.60 ? n_.Invoice : u < 0.98 ? n_.Plain : n_.Other;
    Variant exempt = Variant(random_.Chance(0.10));
    if (type == n_.Invoice && random_.Chance(0.02)) exempt = Variant::Null();  // never set on an old record
    const int parties = side_ == DocumentSide::Sales ? ref_.Customers : ref_.Suppliers;
    // Half a percent of documents name a party 1000 beyond the last party id.
    const int party = random_.Chance(0.005) ? parties + 1000 : random_.Int(1, parties);  // deleted party
    const int month = random_.Int(1, 12), day = random_.Int(1, 28), hour = random_.Int(8, 18), minute = random_.Int(0, 59);

    // Separate statements make Lines draw its random numbers before Services; in a single sum the
    // order of the two calls would be unspecified.
    double amount = Lines(id);
    amount += Services(id);
    const double discount = random_.Chance(0.2) ? random_.Money(100, 5000) : 0;

    // Unpaid documents name no payment at all.
    int payment = 0;
    if (!random_.Chance(0.03)) {
      // Payment ids follow the row count, so they stay consecutive from 1 while unpaid documents
      // keep payment 0.
      payment = static_cast<int>(payments_.Rows.size()) + 1;
      const Mode& mode = PickMode(random_);
      // The payment covers the total less the discount, rounded to cents: 1234.567 − 100 gives
      // 1134.57. Only cheques (mode 2) get a CH reference.
      payments_.Rows.push_back({Variant(payment), Variant(party), Day(year_, month, day), Variant(mode.Id),
                                mode.Text ? Text(mode.Text) : Variant::Null(),
                                Variant(std::round((amount - discount) * 100) / 100),
                                mode.Id == 2 ? Text("CH" + std::to_string(random_.Int(100000, 999999))) : Variant::Null()});
    }
    char number[32];
    // For id 7 this gives the side's prefix, the year, a slash and 00007.
    std::snprintf(number, sizeof number, n_.NumberFormat, year_, id);
    docs_.Rows.push_back({Variant(id), Text(number), Day(year_, month, day), Clock(hour, minute), Text(type),
                          Variant(party), Variant(payment), exempt, Variant(discount), Text(random_.Pick(kNotes)),
                          Variant(random_.Int(1, 3)), Day(year_, month, day), Clock(hour, minute)});
  }

  // The document's lines; their amount including tax.
  double Lines(int doc) {
    // 2 % of documents get no lines; the others get 1 to 6.
    const int count = random_.Chance(0.02) ? 0 : random_.Int(1, 6);
    double amount = 0;
    for (int i = 0; i < count; ++i) {
      const int products = static_cast<int>(ref_.Products.size());
      const bool deleted = random_.Chance(0.03);
      // A product is drawn even for a deleted line, so the sequence of draws stays the same. Its
      // price and rate still count in the amount, while the row names an id above every product
      // id.
      const Product& p = ref_.Products[static_cast<size_t>(random_.Int(0, products - 1))];
      const int productId = deleted ? products + random_.Int(1, 500) : p.Id;
      const double q = Quantity(random_);
      const double price = side_ == DocumentSide::Sales ? p.SellPrice : p.BuyPrice;
      const double other = side_ == DocumentSide::Sales ? p.BuyPrice : p.SellPrice;
      // Amount including tax: 2 units at 100 with a 19 % rate add 238. Products of a deleted rate
      // carry 0 %.
      amount += q * price * (1 + p.RatePercent / 100);
      const int lineId = static_cast<int>(lines_.Rows.size()) + 1;
      lines_.Rows.push_back({Variant(lineId), Variant(doc), Variant(productId), Variant(q), Variant(price), Variant(other),
                             Variant(random_.Chance(0.1) ? 5.0 : 0.0)});
    }
    return amount;
  }

  // Services without a cost (null or zero) count for nothing.
  double Services(int doc) {
    const double u = random_.Unit();
    // 72 % of documents have no service, 20 % have one, and 8 % have two or three.
    const int count = u < 0.72 ? 0 : u < 0.92 ? 1 : random_.Int(2, 3);
    double amount = 0;
    for (int i = 0; i < count; ++i) {
      const double v = random_.Unit();
      // Costs are null 15 % of the time and zero another 15 %; the rest lie between 500 and 20000.
      Variant cost = v < 0.15 ? Variant::Null() : v < 0.30 ? Variant(0.0) : Variant(random_.Money(500, 20000));
      if (!cost.IsNull()) amount += cost.AsFloat();
      const int serviceId = static_cast<int>(services_.Rows.size()) + 1;
      services_.Rows.push_back({Variant(serviceId), Variant(doc), Text(random_.Pick(kServices)), cost});
    }
    return amount;
  }

  const SideNames& n_;
  DocumentSide side_;
  int year_;
  const ReferenceData& ref_;
  DemoRandom& random_;
  // These are initialised after n_, which is declared first, so its table names are already set.
  TableRows docs_{n_.Documents, {}}, lines_{n_.Lines, {}}, services_{n_.Services, {}}, payments_{n_.Payments, {}};
};

}  // namespace

std::vector<TableRows> MakeDocuments(DocumentSide side, int year, int count, const ReferenceData& reference,
                                     DemoRandom& random) {
  return SideWriter(side == DocumentSide::Sales ? kSales : kPurchases, side, year, reference, random).Write(count);
}

}  // namespace duz::demo
