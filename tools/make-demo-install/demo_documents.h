// The documents of a work database: sales or purchases with their lines,
// services and payments, including the cases the totals recomputation must
// survive (cash written many ways, exempt invoices, documents without lines
// or payment, services without cost, lines of deleted products, products of
// deleted tax rates, documents of unknown type).
#pragma once

#include <vector>

#include "demo_random.h"
#include "demo_reference.h"
#include "demo_rows.h"

namespace duz::demo {

enum class DocumentSide { Sales, Purchases };

// The document, line, service and payment tables of one side.
std::vector<TableRows> MakeDocuments(DocumentSide side, int year, int count, const ReferenceData& reference,
                                     DemoRandom& random);

}  // namespace duz::demo
