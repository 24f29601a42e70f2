/*
 * Evaluates the four arithmetic operators directly. Every other operator code goes to the function
 * library under its OperatorName, both for the value and for the result type.
 */
#include "sqlengine/sql/expr/expr_node_arithmetic.h"

#include "sqlengine/sql/expr/library_call.h"
#include "sqlengine/sql/expr/round.h"

namespace duz {

TLibraryExtras TORQExprNodeArithmetic::Extras() const {
  TLibraryExtras extras;
  // ROUND's mode word is passed to the library as one extra trailing integer argument, and only
  // when a mode was given.
  if (Op == opRound && RoundMode != 0) {
    TORQVariant mode(bftSignedInt32);
    mode.SetAsInt32(RoundMode);
    extras.Trailing.push_back(mode);
  }
  return extras;
}

const TORQVariant& TORQExprNodeArithmetic::Evaluate() {
  switch (Op) {
    case opSum: {
      // Copy the first term, then add the others left to right.
      Value.Assign(Operand(0).Evaluate(), true);
      // Subtraction arrives here as a negated term: 7 - 2 is sum(7, negate(2)), which is 5.
      for (size_t i = 1; i < Operands.size(); ++i) Value.Add(Operands[i]->Evaluate());
      break;
    }
    case opNegate:
      Value.Assign(Operand(0).Evaluate(), true);
      Value.Negate();
      break;
    case opMultiply:
    case opDivide: {
      Value.Assign(Operand(0).Evaluate(), true);
      const TORQVariant& right = Operand(1).Evaluate();
      if (Op == opMultiply) {
        Value.Multiply(right);
      } else {
        Value.Divide(right);
      }
      break;
    }
    default:
      EvaluateLibraryFunction(OperatorName(Op), Operands, Extras(), Value);
      break;
  }
  return Value;
}

TAdvancedFieldType TORQExprNodeArithmetic::ResultType() {
  switch (Op) {
    case opSum: case opNegate: case opMultiply: case opDivide:
      return FoldOperandTypes();
    default:
      return LibraryResultType(OperatorName(Op), Operands, Extras());
  }
}

}  // namespace duz
