/*
 * Holds a constant's value. For a parameter reference it registers the address of its own Value in
 * the reference's Copies so the reference can keep it current, and it unregisters on destruction.
 * Result type and size come from the value's type, and reporting a size marks a parameter as
 * shaping the statement.
 */
#include "sqlengine/sql/expr/expr_node_const.h"

#include "sqlengine/storage/records/field_type_catalogue.h"

#include <algorithm>

namespace duz {

TORQExprNodeConst::TORQExprNodeConst(std::shared_ptr<TORQParamUse> use) : FromParameter(true), Use(std::move(use)) {
  Value = *Use;
  Use->Copies.push_back(&Value);
}

TORQExprNodeConst::~TORQExprNodeConst() {
  if (Use) std::erase(Use->Copies, &Value);
}

TAdvancedFieldType TORQExprNodeConst::ResultType() {
  // An untyped NULL counts as a 32-bit integer.
  if (Value.Type() == bftUnknown) return aftInteger;
  return BaseToAdvancedType(Value.Type());
}

int32_t TORQExprNodeConst::ResultSize() {
  // A non-negative StringLength means text, so the size depends on this value.
  int32_t len = Value.StringLength();
  if (len >= 0) {
    ValueShapesStatement();
    return len;
  }
  if (IsBlobType(Value.Type()) || IsBytesType(Value.Type())) {
    ValueShapesStatement();
    return Value.IsNull() ? 0 : Value.Size();
  }
  return 0;
}

bool TORQExprNodeConst::IsString() const { return IsStringType(Value.Type()); }

bool TORQExprNodeConst::IsDateTime() const {
  return Value.Type() == bftDate || Value.Type() == bftTime || Value.Type() == bftDateTime;
}

}  // namespace duz
