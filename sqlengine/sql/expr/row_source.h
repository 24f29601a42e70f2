// What an expression binds its column references to: the current row of a
// cursor or of a relational operator. Cursors and operators implement it.
#pragma once

#include <cstdint>
#include <string>

#include "sqlengine/sql/value/base_types.h"

namespace duz {

class TORQVariant;

struct TORQColumnInfo {
  std::string Name;        // the column's own name
  std::string OutputName;  // name under which an operator outputs it (may be empty)
  std::string TableName;   // table the column comes from (may be empty)
  std::string Alias;       // alias of that table in the statement (may be empty)
  TAdvancedFieldType Type = aftUnknown;
  int32_t Size = 0;        // declared size of string and byte columns
  // The second copy of a column a join merged with its twin (USING, NATURAL):
  // found only through its table's qualifier.
  bool QualifiedOnly = false;
};

class IORQRowSource {
 public:
  virtual ~IORQRowSource() = default;
  virtual int ColumnCount() const = 0;
  virtual const TORQColumnInfo& Column(int index) const = 0;
  // The value of a column in the current row (null when the row has none,
  // e.g. the missing side of an outer join).
  virtual const TORQVariant& ColumnValue(int index) const = 0;
};

}  // namespace duz
