/*
 * Builds a MEMORY table on a fresh memory page manager with no slot-store factory, raising 10025
 * without fields. MemoryPages casts back to that manager.
 */
#include "sqlengine/table/temp/memory_table_data.h"

#include "sqlengine/storage/temp/memory_page_manager.h"

namespace duz {

TORQMemoryTableData::TORQMemoryTableData(const std::string& name, const TORQTableMetadata& metadata)
    : TORQPseudoTableData(name, metadata, std::make_unique<TORQMemoryPageManager>(), {}, 10025) {}

TORQMemoryPageManager& TORQMemoryTableData::MemoryPages() { return static_cast<TORQMemoryPageManager&>(Pages()); }

}  // namespace duz
