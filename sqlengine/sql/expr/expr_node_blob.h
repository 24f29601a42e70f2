// MimeToBin('text'): the bytes the Base64 text encodes, as a BLOB value.
#pragma once

#include "sqlengine/sql/expr/expr_node.h"

namespace duz {

class TORQExprNodeBlob : public TORQExprNode {
 public:
  explicit TORQExprNodeBlob(TORQExprNodePtr text) : TORQExprNode(opMimeToBin) { Add(std::move(text)); }
  const TORQVariant& Evaluate() override;
  TAdvancedFieldType ResultType() override { return aftBlob; }
  int32_t ResultSize() override { return 0; }
};

}  // namespace duz
