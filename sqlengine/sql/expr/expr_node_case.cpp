/*
 * Evaluates CASE and COALESCE over a flat list of operands whose layout depends on the form, with
 * the optional ELSE as the last operand. Evaluate walks the WHEN/THEN pairs in order and returns
 * the THEN value of the first hit. ResultOperands collects only the values a result can come from;
 * ResultType folds their types and ResultSize takes their maximum size.
 */
#include "sqlengine/sql/expr/expr_node_case.h"

#include <algorithm>

#include "sqlengine/orq_raise.h"

namespace duz {

void TORQExprNodeCase::SetResult(TORQExprNode* node) {
  if (node) {
    Value.Assign(node->Evaluate(), true);
  } else {
    Value.SetNull();
  }
}

const TORQVariant& TORQExprNodeCase::Evaluate() {
  if (form_ == Form::Coalesce) {
    for (auto& o : Operands) {
      const TORQVariant& v = o->Evaluate();
      if (!v.IsNull()) {
        Value.Assign(v, true);
        return Value;
      }
    }
    Value.SetNull();
    return Value;
  }
  const size_t first = form_ == Form::Simple ? 1 : 0;
  // Example: a simple CASE with two pairs and an ELSE has six operands, so first is 1 and end is
  // 5. The loop visits WHEN operands 1 and 3, and i + 1 < end ensures that each WHEN has its THEN.
  const size_t end = Operands.size() - (hasElse_ ? 1 : 0);
  TORQVariant caseValue;
  if (form_ == Form::Simple) caseValue = Operand(0).Evaluate();
  for (size_t i = first; i + 1 < end; i += 2) {
    const TORQVariant& when = Operands[i]->Evaluate();
    bool hit;
    if (form_ == Form::Simple) {
      // A NULL case value or a NULL WHEN value never matches, so evaluation falls through to the
      // ELSE value or to NULL.
      hit = !caseValue.IsNull() && !when.IsNull() && caseValue.Compare(when) == crEqual;
    } else {
      hit = !when.IsNull() && when.AsBoolean();
    }
    if (hit) {
      SetResult(Operands[i + 1].get());
      return Value;
    }
  }
  SetResult(hasElse_ ? Operands.back().get() : nullptr);
  return Value;
}

std::vector<TORQExprNode*> TORQExprNodeCase::ResultOperands() {
  std::vector<TORQExprNode*> out;
  if (form_ == Form::Coalesce) {
    for (auto& o : Operands) out.push_back(o.get());
    return out;
  }
  const size_t first = form_ == Form::Simple ? 1 : 0;
  const size_t end = Operands.size() - (hasElse_ ? 1 : 0);
  for (size_t i = first + 1; i < end; i += 2) out.push_back(Operands[i].get());
  if (hasElse_) out.push_back(Operands.back().get());
  return out;
}

TAdvancedFieldType TORQExprNodeCase::ResultType() {
  TAdvancedFieldType type = aftUnknown;
  bool first = true;
  for (TORQExprNode* n : ResultOperands()) {
    TAdvancedFieldType next = n->ResultType();
    type = first ? next : FoldResultType(type, next);
    first = false;
    if (type == aftUnknown) break;
  }
  if (type == aftUnknown) RaiseORQ(30283, "Cannot determine expression type");
  return type;
}

int32_t TORQExprNodeCase::ResultSize() {
  int32_t size = 0;
  for (TORQExprNode* n : ResultOperands()) size = std::max(size, n->ResultSize());
  return size;
}

}  // namespace duz
