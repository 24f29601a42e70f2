// The columns and rows of an executed block or set operation, held until the
// query's result table is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sqlengine/sql/value/orq_variant.h"

namespace duz {

struct TORQAOResultColumn {
  std::string Name;
  uint8_t Type = 0;  // advanced type; autoincrement already made plain
  int32_t Size = 0;
  bool operator==(const TORQAOResultColumn&) const = default;
};

using TORQAORow = std::vector<TORQVariant>;

struct TORQAORowSet {
  std::vector<TORQAOResultColumn> Columns;
  std::vector<TORQAORow> Rows;
};

}  // namespace duz
