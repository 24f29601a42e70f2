// Fills the four totals of every sale and purchase of a migrated year
// database from the parameterised totals queries, one document at a time.
#pragma once

#include "app/engine/main_components.h"
#include "app/update/main_view.h"

namespace duz::app {

// Position of the circular display after a move: RecNo × 100 / RecordCount
// rounded to the nearest integer, ties to even; 0 for an empty count.
int CircularPosition(int recNo, int recordCount);

inline constexpr std::uint32_t kSalesCircleColor = 0x008000;      // RGB(0,128,0)
inline constexpr std::uint32_t kPurchasesCircleColor = 0xFF0000;  // RGB(255,0,0)

void RecomputeTotals(IMainView& view, MainComponents& c);

}  // namespace duz::app
