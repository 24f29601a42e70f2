/*
 * Builds a pseudo-table whose index pages sit in a temporary page manager and whose records sit in
 * temporary slot stores, each bounded by the budget, and reports the names of the temporary files
 * behind them.
 */
#include "sqlengine/table/temp/temporary_table_data.h"

#include "sqlengine/storage/temp/temporary_page_manager.h"

namespace duz {

TORQTemporaryTableData::TORQTemporaryTableData(const std::string& name, const TORQTableMetadata& metadata,
                                               const TORQTemporaryBudget& budget)
    : TORQPseudoTableData(
          name, metadata, std::make_unique<TORQTemporaryPageManager>(false, budget.MemoryPages),
          [budget](int32_t recordSize, int32_t perPage) {
            return std::make_unique<TORQTemporarySlotStore>(recordSize, perPage, budget.MemoryRecords);
          },
          10132) {}

std::string TORQTemporaryTableData::PagesFileName() const {
  // The downcast holds because the constructor gives the base a temporary page manager; const_cast
  // is needed because Pages() is not const.
  return static_cast<const TORQTemporaryPageManager&>(const_cast<TORQTemporaryTableData*>(this)->Pages()).TempFileName();
}

std::string TORQTemporaryTableData::RecordsFileName() const {
  auto& store = static_cast<TORQTemporarySlotStore&>(const_cast<TORQTemporaryTableData*>(this)->Records().Store());
  return store.Records().TempFileName();
}

}  // namespace duz
