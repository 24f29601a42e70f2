/*
 * Evaluates the current date and time through the library, and ROWNUM and LASTAUTOINC through the
 * expression host, which must be set for those two. Both host answers are stored as 64-bit
 * integers, while ResultType reports ROWNUM as an integer and LASTAUTOINC as a large integer.
 */
#include "sqlengine/sql/expr/expr_node_system.h"

#include "sqlengine/sql/expr/expr_errors.h"
#include "sqlengine/sql/expr/library_call.h"
#include "sqlengine/orq_raise.h"

namespace duz {

const TORQVariant& TORQExprNodeSystem::Evaluate() {
  switch (Op) {
    case opCurrentTimestamp:
    case opCurrentDate:
    case opCurrentTime:
      EvaluateLibraryFunction(OperatorName(Op), Operands, {}, Value);
      break;
    case opLastAutoInc:
    case opRowNum:
      if (!host_) RaiseORQ(kErrNotBound, "Dataset and AO not assigned");
      Value.Clear(bftSignedInt64);
      Value.SetAsInt64(Op == opRowNum ? host_->RowNum() : host_->LastAutoInc(TableName, MemoryTable, FieldName));
      break;
    default:
      RaiseUnknownOperator(30287, Op);
  }
  return Value;
}

TAdvancedFieldType TORQExprNodeSystem::ResultType() {
  switch (Op) {
    case opCurrentTimestamp: return aftDateTime;
    case opCurrentDate: return aftDate;
    case opCurrentTime: return aftTime;
    case opRowNum: return aftInteger;
    default: return aftLargeint;
  }
}

}  // namespace duz
