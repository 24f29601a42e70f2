// The totals loop over sales and purchases against table and query doubles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/update/totals_recompute.h"
#include "install_fixture.h"

namespace duz::test {
namespace {

using ::testing::ElementsAre;

// Each case is recNo, count and the expected percentage 100*recNo/count rounded half to even. 1 of
// 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38, and 3 of 200 is 1.5 and gives 2. A zero
// count gives 0 instead of dividing.
TEST(CircularPosition, RoundsHalfToEven) {
  struct Case {
    int recNo, count, expected;
  } cases[] = {{1, 3, 33}, {2, 3, 67}, {3, 3, 100}, {1, 8, 12}, {3, 8, 38}, {5, 8, 62}, {7, 8, 88},
               {1, 2, 50}, {1, 200, 0}, {3, 200, 2}, {0, 0, 0}, {1, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(app::CircularPosition(c.recNo, c.count), c.expected) << c.recNo << "/" << c.count;
}

// HT starts null so the test can see it replaced; Vente_Type is a column the recompute must leave
// as it is.
Record Sale(int64_t id) { return {{"ID_Vente", id}, {"HT", FieldValue::Null()}, {"Vente_Type", std::string("VF")}}; }
Record Purchase(int64_t id) { return {{"ID_Achat", id}, {"HT", FieldValue::Null()}}; }

// Totals derived from the document number so every copy can be checked.
Record TotalsFor(const std::map<std::string, FieldValue>& params, const char* key) {
  auto it = params.find(key);
  // A record without the key yields an empty result, which the recompute writes as nulls.
  if (it == params.end()) return {};
  int64_t id = it->second.AsInt64();
  if (id == 99) return {};  // no row survives the joins
  return {{key, id},
          {"HT", 100.0 * id},
          {"TVA", 19.0 * id},
          {"Timbre", 1.19 * id},
          {"Montant_S", FieldValue::CurrencyScaled(70000 * id)},
          {"TTC", 0.0}};
}

// The factory is declared first because members initialize in declaration order: the components
// and both table references are taken from it, and the references stay valid only while it lives.
struct TotalsFixture {
  FakeEngineFactory factory;
  app::MainComponents c{factory};
  RecordingView view;
  FakeTable& ventes = *factory.tables["Table_Ventes"];
  FakeTable& achats = *factory.tables["Table_Achats"];
  TotalsFixture() {
    // Each document's query answers with totals computed from the key parameter it received, so a
    // wrong or missing key shows up as wrong values.
    factory.queries["Query_Calc_38V"]->results = [](const auto& p) { return TotalsFor(p, "ID_Vente"); };
    factory.queries["Query_Calc_38A"]->results = [](const auto& p) { return TotalsFor(p, "ID_Achat"); };
  }
};

TEST(RecomputeTotals, CopiesTheQueryTotalsIntoEveryDocument) {
  TotalsFixture f;
  f.ventes.rows = {Sale(1), Sale(2), Sale(3)};
  // Purchase 99 gets an empty query result, so its totals must become nulls while the document is
  // still posted.
  f.achats.rows = {Purchase(4), Purchase(99)};
  app::RecomputeTotals(f.view, f.c);

  for (int64_t i = 0; i < 3; ++i) {
    const Record& r = f.ventes.rows[i];
    EXPECT_EQ(r.at("HT").AsFloat(), 100.0 * (i + 1));
    EXPECT_EQ(r.at("TVA").AsFloat(), 19.0 * (i + 1));
    EXPECT_EQ(r.at("Timbre").AsFloat(), 1.19 * (i + 1));
    // The query's Montant_S column lands in the table's Service column.
    EXPECT_TRUE(r.at("Service") == FieldValue::CurrencyScaled(70000 * (i + 1)));  // copied with its kind
    EXPECT_EQ(r.at("Vente_Type").AsString(), "VF");  // other columns untouched
  }
  EXPECT_EQ(f.achats.rows[0].at("HT").AsFloat(), 400.0);
  // An empty query result writes nulls.
  for (const char* col : {"HT", "TVA", "Timbre", "Service"})
    EXPECT_TRUE(f.achats.rows[1].at(col).IsNull()) << col;
  // Every document is posted once, including the one whose query returned nothing.
  EXPECT_EQ(f.ventes.posts, 3);
  EXPECT_EQ(f.achats.posts, 2);

  EXPECT_THAT(f.view.colors, ElementsAre(0x008000u, 0xFF0000u));
  EXPECT_THAT(f.view.circle, ElementsAre(67, 100, 100, 0, 100, 100));
  // One message pump per document: 3 sales plus 2 purchases.
  EXPECT_EQ(f.view.processMessages, 5);
}

TEST(RecomputeTotals, RunsOneQueryPerDocumentWithItsKey) {
  TotalsFixture f;
  f.ventes.rows = {Sale(5)};
  f.achats.rows = {};
  f.ventes.Open();  // an open table is refreshed, not reopened
  // Clearing the log after the Open leaves only the calls the recompute makes.
  f.factory.log.calls.clear();
  app::RecomputeTotals(f.view, f.c);
  // For each document the query is closed, given its key and reopened before the fields are set. A
  // scaled currency of 70000*5 is logged as 35, and the query's TTC is never written. The empty
  // purchase table gets an Edit with no Post.
  EXPECT_THAT(f.factory.log.calls,
              ElementsAre("Table_Ventes.Refresh", "Table_Achats.Open", "Table_Params.Open", "Table_Ventes.First",
                          "Table_Ventes.Edit", "Query_Calc_38V.Close", "Query_Calc_38V.Param ID_Vente=Int64 5",
                          "Query_Calc_38V.Open", "Table_Ventes.Set HT=Double 500", "Table_Ventes.Set TVA=Double 95",
                          "Table_Ventes.Set Timbre=Double 5.95", "Table_Ventes.Set Service=Currency 35", "Table_Ventes.Post",
                          "Table_Ventes.Next", "Table_Achats.First", "Table_Achats.Edit"));
}

// The insertion started on an empty table is never posted: no blank
// document appears.
TEST(RecomputeTotals, EmptyTablesGetNoRecordAndLeaveTheCircleAtZero) {
  TotalsFixture f;
  app::RecomputeTotals(f.view, f.c);
  EXPECT_TRUE(f.ventes.rows.empty());
  EXPECT_TRUE(f.achats.rows.empty());
  EXPECT_EQ(f.ventes.posts + f.achats.posts, 0);
  // Without documents the circle receives a single 0 and no message pump runs.
  EXPECT_THAT(f.view.circle, ElementsAre(0));
  EXPECT_EQ(f.view.processMessages, 0);
}

}  // namespace
}  // namespace duz::test
