// Tables of the "TEMP" pseudo-database: results and intermediate tables of
// query execution. Index pages live in a temporary page manager and records
// in a temporary record manager; both keep a tenth of the available memory
// and spill the rest to a temporary file that is deleted with the table.
#pragma once

#include "sqlengine/table/temp/pseudo_table_data.h"

namespace duz {

// How much of a temporary table stays in memory; negative values take a
// tenth of the available memory.
struct TORQTemporaryBudget {
  int32_t MemoryPages = -1;
  int64_t MemoryRecords = -1;
};

class TORQTemporaryTableData : public TORQPseudoTableData {
 public:
  // "Error creating table - no fields were specified" (10132) without fields.
  TORQTemporaryTableData(const std::string& name, const TORQTableMetadata& metadata,
                         const TORQTemporaryBudget& budget = {});
  // The temporary files in use (empty names until something spilled).
  std::string PagesFileName() const;
  std::string RecordsFileName() const;
};

}  // namespace duz
