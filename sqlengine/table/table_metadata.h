// The content of a table's metadata file: field, index and constraint
// definitions, then the record-storage parameter (i32 root page of the
// record-page index) and the BLOB-storage parameter (i32 root page of the
// BLOB page index), -1 where the table has none.
#pragma once

#include <cstdint>
#include <string>

#include "sqlengine/table/constraint_defs.h"
#include "sqlengine/table/field_defs.h"
#include "sqlengine/table/index_defs.h"

namespace duz {

struct TORQTableMetadata {
  TORQFieldDefs Fields;
  TORQIndexDefs Indexes;
  TORQConstraintDefs Constraints;
  int32_t RecordPageIndexRoot = -1;
  int32_t BlobPageIndexRoot = -1;

  TORQTableMetadata() = default;
  TORQTableMetadata(const TORQTableMetadata& other) { Assign(other); }
  TORQTableMetadata& operator=(const TORQTableMetadata& other) {
    Assign(other);
    return *this;
  }
  void Assign(const TORQTableMetadata& other);

  std::string Serialize() const;
  static TORQTableMetadata Parse(const std::string& content);
};

}  // namespace duz
