// An in-memory row source for expression tests: named columns of named
// tables, rows of values, a current row.
#pragma once

#include <string>
#include <vector>

#include "sqlengine/sql/expr/row_source.h"
#include "sqlengine/sql/value/orq_variant.h"

namespace duz::test {

class MemoryRows : public IORQRowSource {
 public:
  // Adds a column of table `table` (alias `alias`).
  MemoryRows& Column(std::string table, std::string alias, std::string name, TAdvancedFieldType type,
                     int32_t size = 0) {
    TORQColumnInfo c;
    c.TableName = std::move(table);
    c.Alias = std::move(alias);
    c.Name = std::move(name);
    c.Type = type;
    c.Size = size;
    columns_.push_back(c);
    return *this;
  }
  // Appends a row; values are given in column order.
  MemoryRows& Row(std::vector<TORQVariant> values) {
    rows_.push_back(std::move(values));
    return *this;
  }
  void Select(size_t row) { current_ = row; }
  size_t RowCount() const { return rows_.size(); }

  int ColumnCount() const override { return static_cast<int>(columns_.size()); }
  const TORQColumnInfo& Column(int index) const override { return columns_.at(static_cast<size_t>(index)); }
  const TORQVariant& ColumnValue(int index) const override {
    return rows_.at(current_).at(static_cast<size_t>(index));
  }

 private:
  std::vector<TORQColumnInfo> columns_;
  std::vector<std::vector<TORQVariant>> rows_;
  size_t current_ = 0;
};

inline TORQVariant Int(int32_t v) {
  TORQVariant x(bftSignedInt32);
  x.SetAsInt32(v);
  return x;
}
inline TORQVariant Dbl(double v) {
  TORQVariant x(bftDouble);
  x.SetAsDouble(v);
  return x;
}
inline TORQVariant Cur(double v) {
  TORQVariant x(bftCurrency);
  x.SetAsCurrency(v);
  return x;
}
inline TORQVariant Str(const std::string& v) {
  TORQVariant x(bftVarchar);
  x.SetAsString(v);
  return x;
}
inline TORQVariant Null(uint8_t type) { return TORQVariant(type); }

}  // namespace duz::test
