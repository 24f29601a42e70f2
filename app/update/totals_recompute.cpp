#include "app/update/totals_recompute.h"

#include <cmath>

namespace duz::app {

int CircularPosition(int recNo, int recordCount) {
  // A count that dropped to zero under the loop must not divide by zero.
  if (recordCount <= 0) return 0;
  double q = static_cast<double>(static_cast<int64_t>(recNo) * 100) / recordCount;
  double f = std::floor(q);
  double frac = q - f;
  if (frac > 0.5 || (frac == 0.5 && std::fmod(f, 2.0) != 0.0)) f += 1.0;
  return static_cast<int>(f);
}

namespace {

void OpenOrRefresh(IORQTable& t) {
  if (t.Active())
    t.Refresh();
  else
    t.Open();
}

// One table's loop: each document gets the totals of its own query run.
void RecomputeDocuments(IMainView& view, IORQTable& table, IORQQuery& query, const char* key) {
  table.First();
  table.Edit();  // on an empty table this starts an insertion that is never posted
  int n = table.RecordCount();
  for (int i = 0; i < n; ++i) {
    query.SetActive(false);
    query.SetParamValue(key, table.FieldByName(key));
    query.SetActive(true);
    if (!table.InEditState()) table.Edit();
    table.SetFieldValue("HT", query.FieldByName("HT"));
    table.SetFieldValue("TVA", query.FieldByName("TVA"));
    table.SetFieldValue("Timbre", query.FieldByName("Timbre"));
    table.SetFieldValue("Service", query.FieldByName("Montant_S"));
    table.Next();
    view.SetCircularPosition(CircularPosition(table.RecNo(), table.RecordCount()));
    view.ProcessMessages();
  }
  if (table.InEditState()) table.Post();
}

}  // namespace

void RecomputeTotals(IMainView& view, MainComponents& c) {
  OpenOrRefresh(*c.Table_Ventes);
  OpenOrRefresh(*c.Table_Achats);
  OpenOrRefresh(*c.Table_Params);
  view.SetCircularOuterColor(kSalesCircleColor);
  RecomputeDocuments(view, *c.Table_Ventes, *c.Query_Calc_38V, "ID_Vente");
  view.SetCircularOuterColor(kPurchasesCircleColor);
  view.SetCircularPosition(0);
  RecomputeDocuments(view, *c.Table_Achats, *c.Query_Calc_38A, "ID_Achat");
}

}  // namespace duz::app
