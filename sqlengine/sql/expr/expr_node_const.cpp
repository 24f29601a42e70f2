#include "sqlengine/sql/expr/expr_node_const.h"

#include "sqlengine/storage/records/field_type_catalogue.h"

namespace duz {

TAdvancedFieldType TORQExprNodeConst::ResultType() {
  // An untyped NULL counts as a 32-bit integer.
  if (Value.Type() == bftUnknown) return aftInteger;
  return BaseToAdvancedType(Value.Type());
}

int32_t TORQExprNodeConst::ResultSize() {
  int32_t len = Value.StringLength();
  if (len >= 0) return len;
  if (IsBlobType(Value.Type()) || IsBytesType(Value.Type())) return Value.IsNull() ? 0 : Value.Size();
  return 0;
}

bool TORQExprNodeConst::IsString() const { return IsStringType(Value.Type()); }

bool TORQExprNodeConst::IsDateTime() const {
  return Value.Type() == bftDate || Value.Type() == bftTime || Value.Type() == bftDateTime;
}

}  // namespace duz
