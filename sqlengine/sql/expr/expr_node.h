// Base of the expression tree: operands, operator code, the node's reusable
// result value, and the virtual operations the engine relies on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sqlengine/sql/expr/row_source.h"
#include "sqlengine/sql/value/orq_variant.h"

namespace duz {

enum TORQExprOperator : int {
  opNone = 0,
  opEqual = 1, opNotEqual = 2, opGreater = 3, opLess = 4, opGreaterEqual = 5, opLessEqual = 6,
  opNot = 7, opAnd = 8, opOr = 9, opIn = 10, opNotIn = 11, opExists = 12, opBetween = 13, opNotBetween = 14,
  opLike = 15, opNotLike = 16, opIsNull = 17, opIsNotNull = 18,
  opSum = 21, opNegate = 22, opMultiply = 23, opDivide = 24, opConcat = 25,
  opUpper = 26, opLower = 27, opTrim = 28, opLTrim = 29, opRTrim = 30, opLength = 31, opPos = 32,
  opSubstring = 33,
  opAggSum = 34, opAggAvg = 35, opAggMin = 36, opAggMax = 37, opAggCount = 38, opAggCountAll = 39,
  opCurrentTimestamp = 40, opCurrentDate = 41, opCurrentTime = 42, opToDate = 43, opToString = 44,
  opExtract = 45, opLastAutoInc = 47, opMimeToBin = 48, opRowNum = 49,
  opAbs = 50, opAcos = 51, opAsin = 52, opAtan = 53, opCeil = 54, opCos = 55, opExp = 56, opFloor = 57,
  opLog = 58, opPower = 59, opRand = 60, opRound = 61, opSign = 62, opSin = 63, opSqr = 64, opSqrt = 65,
};

// Name of an operator code for messages; "unknown" for codes without one.
std::string OperatorName(int op);

class TORQExprNode;
using TORQExprNodePtr = std::unique_ptr<TORQExprNode>;

class TORQExprNode {
 public:
  explicit TORQExprNode(int op = opNone) : Op(op) {}
  virtual ~TORQExprNode() = default;
  TORQExprNode(const TORQExprNode&) = delete;
  TORQExprNode& operator=(const TORQExprNode&) = delete;

  // Evaluates against the bound row and returns the node's result value.
  virtual const TORQVariant& Evaluate() = 0;
  // Advanced field type of the result; raises "Cannot determine expression type".
  virtual TAdvancedFieldType ResultType();
  virtual int32_t ResultSize();
  // Comparisons, logical operators and boolean constants.
  virtual bool IsBoolean() const { return false; }
  virtual bool IsAggregate() const;
  virtual bool IsCountAll() const { return false; }
  virtual void ResetAggregates();
  virtual void Accumulate();
  // Binds every column reference below this node to `source`.
  virtual void Bind(IORQRowSource& source);
  // True when every column reference below resolves in `source` (and none is
  // ambiguous) and the subtree holds no aggregate: the condition can be
  // evaluated by whoever produces the rows of `source`.
  virtual bool ApplicableAt(const IORQRowSource& source) const;
  // Renames column references that name a select-list pseudonym.
  virtual void ResolvePseudonym(const std::string& pseudonym, const std::string& qualifier,
                                const std::string& name);

  void Add(TORQExprNodePtr node) { Operands.push_back(std::move(node)); }
  TORQExprNode& Operand(size_t i) { return *Operands[i]; }

  std::vector<TORQExprNodePtr> Operands;
  int Op;
  TORQVariant Value;

 protected:
  // Folds the operands' result types left to right (arithmetic common type).
  TAdvancedFieldType FoldOperandTypes(size_t first = 0);
};

// Fold of two advanced types by the arithmetic common base type: the first
// type if the common type is its base type, else the second if it is its base
// type, else the first advanced type stored as that base; aftUnknown when the
// pair has no common type.
TAdvancedFieldType FoldResultType(TAdvancedFieldType first, TAdvancedFieldType second);

// "Unknown operator: '%s'" with the operator's name and the raise site's number.
[[noreturn]] void RaiseUnknownOperator(int nativeError, int op);

}  // namespace duz
