// LASTAUTOINC, ROWNUM and the current date and time functions.
#pragma once

#include "sqlengine/sql/expr/expr_host.h"
#include "sqlengine/sql/expr/expr_node.h"

namespace duz {

class TORQExprNodeSystem : public TORQExprNode {
 public:
  TORQExprNodeSystem(int op, IORQExpressionHost* host) : TORQExprNode(op), host_(host) {}
  const TORQVariant& Evaluate() override;
  TAdvancedFieldType ResultType() override;
  int32_t ResultSize() override { return 0; }

  // LASTAUTOINC arguments.
  std::string TableName;
  bool MemoryTable = false;
  std::string FieldName;

 private:
  IORQExpressionHost* host_;
};

}  // namespace duz
