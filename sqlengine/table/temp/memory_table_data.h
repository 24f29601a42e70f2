// Tables of the "MEMORY" pseudo-database, created explicitly by the user:
// records in memory arrays, index pages in a memory page manager. They live
// in this process only, until they are dropped.
#pragma once

#include "sqlengine/table/temp/pseudo_table_data.h"

namespace duz {

class TORQMemoryPageManager;

class TORQMemoryTableData : public TORQPseudoTableData {
 public:
  // "Error creating table - no fields were specified" (10025) without fields.
  TORQMemoryTableData(const std::string& name, const TORQTableMetadata& metadata);
  TORQMemoryPageManager& MemoryPages();
};

}  // namespace duz
