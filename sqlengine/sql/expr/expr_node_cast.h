// CAST(value AS type [(size)]): the value converted to the type word's type.
#pragma once

#include "sqlengine/sql/expr/expr_node.h"

namespace duz {

class TORQExprNodeCast : public TORQExprNode {
 public:
  TORQExprNodeCast(TORQExprNodePtr value, TAdvancedFieldType target, int32_t size);
  const TORQVariant& Evaluate() override;
  TAdvancedFieldType ResultType() override { return Target; }
  int32_t ResultSize() override { return Size; }

  TAdvancedFieldType Target;
  int32_t Size;
};

}  // namespace duz
