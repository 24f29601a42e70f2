#include "sqlengine/sql/expr/expr_node_cast.h"

#include "sqlengine/sql/expr/field_type_map.h"

namespace duz {

TORQExprNodeCast::TORQExprNodeCast(TORQExprNodePtr value, TAdvancedFieldType target, int32_t size)
    : Target(target), Size(size) {
  Add(std::move(value));
}

const TORQVariant& TORQExprNodeCast::Evaluate() {
  Value.Assign(Operand(0).Evaluate(), true);
  Value.CastTo(AdvancedToBase(Target));
  // A declared size cuts text to that many characters.
  if (Size > 0 && IsAnsiStringType(Value.Type()) && !Value.IsNull() && Value.StringLength() > Size)
    Value.SetAsString(Value.AsString().substr(0, static_cast<size_t>(Size)));
  return Value;
}

}  // namespace duz
