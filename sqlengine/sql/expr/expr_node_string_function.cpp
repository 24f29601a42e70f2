/*
 * Evaluates string functions. Every operator except concatenation goes to the library by operator
 * name. Concatenation starts from the first operand turned into text and appends each further
 * operand with the value's Add, and its size is the sum of the operand sizes.
 */
#include "sqlengine/sql/expr/expr_node_string_function.h"

#include <algorithm>
#include <cstdint>

#include "sqlengine/sql/expr/library_call.h"
#include "sqlengine/storage/records/field_type_catalogue.h"

namespace duz {

const TORQVariant& TORQExprNodeStringFunction::Evaluate() {
  if (Op != opConcat) {
    EvaluateLibraryFunction(OperatorName(Op), Operands, {}, Value);
    return Value;
  }
  // Concatenation: the text of the first operand, then the others appended
  // by the value type's addition of strings.
  Value.Assign(Operand(0).Evaluate(), true);
  // A number or other non-text first operand is cast to varchar, so the appends that follow work
  // on text; a CLOB is kept as it is.
  if (!IsStringType(Value.Type()) && Value.Type() != bftClob) Value.CastTo(bftVarchar);
  for (size_t i = 1; i < Operands.size(); ++i) Value.Add(Operands[i]->Evaluate());
  return Value;
}

TAdvancedFieldType TORQExprNodeStringFunction::ResultType() {
  if (Op != opConcat) return LibraryResultType(OperatorName(Op), Operands, {});
  TAdvancedFieldType t = FoldOperandTypes();
  return IsStringType(AdvancedToBaseType(t)) ? t : aftString;
}

int32_t TORQExprNodeStringFunction::ResultSize() {
  if (Op == opLength || Op == opPos) return 0;
  if (Op == opConcat) {
    int64_t total = 0;
    for (auto& o : Operands) total += std::max<int32_t>(o->ResultSize(), 0);
    // Negative sizes count as 0 and the sum stops at INT32_MAX, so three operands of size
    // 1000000000 give 2147483647.
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
  }
  return Operand(0).ResultSize();
}

}  // namespace duz
