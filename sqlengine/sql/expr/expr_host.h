// What an expression needs from the statement that owns it: sub-queries,
// autoincrement counters and the row number. Query execution implements it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sqlengine/sql/value/base_types.h"

namespace duz {

class TORQLexer;
class TORQVariant;

// A parsed nested query.
class IORQSubquery {
 public:
  virtual ~IORQSubquery() = default;
  // Runs (or re-runs, for the current outer row) the query and positions
  // before its first row.
  virtual void Open() = 0;
  virtual int FieldCount() const = 0;
  virtual TAdvancedFieldType FieldType(int index) const = 0;
  // Moves to the next row; false after the last.
  virtual bool Next() = 0;
  virtual const TORQVariant& FieldValue(int index) const = 0;
  virtual void Close() = 0;
};

class IORQExpressionHost {
 public:
  virtual ~IORQExpressionHost() = default;
  // Parses the SELECT on which the lexer stands; leaves the lexer on the
  // first token after the sub-query.
  virtual std::unique_ptr<IORQSubquery> ParseSubquery(TORQLexer& lexer) = 0;
  // Last autoincrement value given out for a field of a (memory) table.
  virtual int64_t LastAutoInc(const std::string& table, bool memoryTable, const std::string& field) = 0;
  // Number of the current row.
  virtual int64_t RowNum() = 0;
};

}  // namespace duz
