// Column and index definitions as CREATE TABLE and ALTER TABLE declare them.
// Each property of a column carries whether it was given, so that ALTER
// TABLE MODIFY changes only what it names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sqlengine/sql/value/orq_variant.h"

namespace duz {

class TORQFieldDef;

struct TSQLFieldDef {
  std::string Name;
  bool IfNotExists = false;
  std::optional<uint8_t> Type;  // advanced type id
  std::optional<int32_t> Size;
  std::optional<bool> Required;
  std::optional<int64_t> AutoIncIncrement;
  std::optional<int64_t> AutoIncInitialValue;
  std::optional<int64_t> AutoIncMinValue;
  std::optional<int64_t> AutoIncMaxValue;
  std::optional<bool> AutoIncCycled;
  std::optional<int32_t> BlobBlockSize;
  std::optional<uint8_t> BlobCompression;
  std::optional<uint8_t> BlobCompressionMode;
  // Text to evaluate when a record is inserted: a date/time word, a quoted
  // string in double quotes, or the text form of a constant expression.
  std::optional<TORQVariant> Default;
  std::optional<TORQVariant> MinValue;  // a null value: no bound
  std::optional<TORQVariant> MaxValue;

  // Copies the given properties onto a table's field definition.
  void ApplyTo(TORQFieldDef& field) const;
};

struct TORQSQLIndexField {
  std::string Name;
  bool Descending = false;
  bool CaseInsensitive = false;
};

struct TORQIndex {
  std::string Name;  // empty: named after its kind and columns
  bool Unique = false;
  bool Primary = false;
  std::vector<TORQSQLIndexField> Fields;
  std::string Password;  // CREATE INDEX may name the table's password among the columns

  // The name, or "C_PK" / "C_Unique" / "i" followed by "$" and each column.
  std::string EffectiveName() const;
  // ";"-separated lists of the columns, the descending and the case-insensitive ones.
  std::string FieldList() const;
  std::string DescendingList() const;
  std::string CaseInsensitiveList() const;
};

}  // namespace duz
