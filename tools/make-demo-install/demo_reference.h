// The reference data of a work database: tax rates, products, customers,
// suppliers, payment modes, the Config record and the tables the 3.8
// migration replaces (Params, credit notes) in their old form.
#pragma once

#include <vector>

#include "demo_random.h"
#include "demo_rows.h"
#include "demo_schema.h"

namespace duz::demo {

struct Product {
  int Id;
  double RatePercent;  // 0 when the product names a tax rate that does not exist
  double BuyPrice, SellPrice;
};

struct ReferenceData {
  std::vector<Product> Products;
  int Customers = 0, Suppliers = 0;
  std::vector<TableRows> Tables;
};

// Sized for `documents` documents per sales and purchases table.
ReferenceData MakeReferenceData(int year, TaxRateColumn tf, int documents, DemoRandom& random);

}  // namespace duz::demo
