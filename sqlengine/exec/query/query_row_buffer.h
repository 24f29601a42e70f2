// One row of values under column descriptions: what expressions of a query
// are bound to while an operator walks its input.
#pragma once

#include <vector>

#include "sqlengine/sql/expr/row_source.h"
#include "sqlengine/sql/value/orq_variant.h"

namespace duz {

class TORQAORowBuffer : public IORQRowSource {
 public:
  std::vector<TORQColumnInfo> Columns;
  std::vector<TORQVariant> Values;

  int ColumnCount() const override { return static_cast<int>(Columns.size()); }
  const TORQColumnInfo& Column(int index) const override { return Columns[static_cast<size_t>(index)]; }
  const TORQVariant& ColumnValue(int index) const override { return Values[static_cast<size_t>(index)]; }
};

}  // namespace duz
