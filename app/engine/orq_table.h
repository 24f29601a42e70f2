// A table of the SQL engine as the update uses it.
#pragma once

#include <string>

#include "app/engine/field_value.h"

namespace duz::app {

class IORQTable {
 public:
  virtual ~IORQTable() = default;

  // Opens the named table with the first record current; opening an open
  // table does nothing.
  virtual void Open() = 0;
  virtual void Refresh() = 0;  // re-reads an open table
  virtual bool Active() const = 0;
  virtual void Close() = 0;

  // Moving away from an edited record posts it.
  virtual void First() = 0;
  virtual void Next() = 0;

  // On an empty table a new record is started (insert state).
  virtual void Edit() = 0;
  // True in edit state only: a record started on an empty table (insert
  // state) is not in edit state.
  virtual bool InEditState() const = 0;

  virtual FieldValue FieldByName(const std::string& name) const = 0;
  // The value is converted to the field's type.
  virtual void SetFieldValue(const std::string& name, const FieldValue& value) = 0;
  virtual void SetFieldText(const std::string& name, const std::string& text) = 0;
  virtual void Post() = 0;

  virtual int RecNo() const = 0;  // 1-based
  virtual int RecordCount() const = 0;
};

}  // namespace duz::app
