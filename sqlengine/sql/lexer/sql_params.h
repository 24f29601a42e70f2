// Parameter values handed to the lexer, which binds them to the parameter
// references of an SQL text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/sql/value/orq_variant.h"

namespace duz {

// A value with a name.
class TORQSQLParam : public TORQVariant {
 public:
  std::string Name;
};

// One reference to a parameter in a statement's text: the value the lexer
// bound to it. A parsed statement that is run again with new values of the
// same types takes them through Rebind, unless its form depended on the
// value itself (TOP n, a name, a result type or size, a LIKE pattern).
class TORQParamUse : public TORQVariant {
 public:
  TORQParamUse(const TORQSQLParam& source) : TORQVariant(source), Source(&source) {}
  const TORQSQLParam* Source;
  bool ShapesStatement = false;
  // Constants of the parsed expressions that hold this value (they enrol
  // and leave themselves).
  std::vector<TORQVariant*> Copies;
  // Takes the parameter's present value into this use and its copies.
  void Rebind();
};

class TORQSQLParams {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TORQSQLParam& operator[](int index) { return *items_.at(static_cast<size_t>(index)); }
  const TORQSQLParam& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }
  // Appends a new empty (null, untyped) parameter and returns it.
  TORQSQLParam& AddParam();
  void Clear() { items_.clear(); }
  // The first parameter whose name equals `name` without regard to ASCII
  // letter case; nullptr when there is none.
  const TORQSQLParam* FindParam(std::string_view name) const;

 private:
  // Pointers keep each parameter at a fixed address while the list grows.
  std::vector<std::unique_ptr<TORQSQLParam>> items_;
};

}  // namespace duz
