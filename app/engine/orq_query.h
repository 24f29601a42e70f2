// A query of the SQL engine as the update uses it: a script run with
// ExecSQL, or a parameterised SELECT whose first result row is read.
#pragma once

#include <string>

#include "app/engine/field_value.h"

namespace duz::app {

class IORQQuery {
 public:
  virtual ~IORQQuery() = default;

  virtual void SetSQL(const std::string& text) = 0;
  virtual const std::string& SQL() const = 0;

  // Runs every statement of the text in order; the first failing statement
  // raises and the rest do not run.
  virtual void ExecSQL() = 0;

  // Activation runs the SELECT and makes its first row current.
  virtual void SetActive(bool active) = 0;
  virtual bool Active() const = 0;

  // ParamByName(name).Value := value — every occurrence takes the value.
  virtual void SetParamValue(const std::string& name, const FieldValue& value) = 0;
  // Value of a column of the current row; null when the result is empty.
  virtual FieldValue FieldByName(const std::string& name) const = 0;
};

}  // namespace duz::app
