/*
 * Holds the behaviour that all expression nodes share: operator names for messages, the type fold
 * used by arithmetic and CASE, and default operations that recurse into the operands. The
 * aggregate, binding, applicability and pseudonym operations visit every operand, so a subclass
 * that overrides none of them acts as the sum of its children. A leaf with no operands gets the
 * neutral result: false, true, zero or nothing done.
 */
#include "sqlengine/sql/expr/expr_node.h"

#include <algorithm>

#include "sqlengine/storage/records/field_type_catalogue.h"
#include "sqlengine/sql/value/common_type.h"
#include "sqlengine/orq_raise.h"

namespace duz {

std::string OperatorName(int op) {
  switch (op) {
    case opEqual: return "=";
    case opNotEqual: return "<>";
    case opGreater: return ">";
    case opLess: return "<";
    case opGreaterEqual: return ">=";
    case opLessEqual: return "<=";
    case opNot: return "NOT";
    case opAnd: return "AND";
    case opOr: return "OR";
    case opIn: return "IN";
    case opNotIn: return "NOT IN";
    case opExists: return "EXISTS";
    case opBetween: return "BETWEEN";
    case opNotBetween: return "NOT BETWEEN";
    case opLike: return "LIKE";
    case opNotLike: return "NOT LIKE";
    case opIsNull: return "IS NULL";
    case opIsNotNull: return "IS NOT NULL";
    case opSum: return "+";
    case opNegate: return "-";
    case opMultiply: return "*";
    case opDivide: return "/";
    case opConcat: return "||";
    case opUpper: return "UPPER";
    case opLower: return "LOWER";
    case opTrim: return "TRIM";
    case opLTrim: return "LTRIM";
    case opRTrim: return "RTRIM";
    case opLength: return "LENGTH";
    case opPos: return "POS";
    case opSubstring: return "SUBSTRING";
    case opAggSum: return "SUM";
    case opAggAvg: return "AVG";
    case opAggMin: return "MIN";
    case opAggMax: return "MAX";
    case opAggCount: return "COUNT";
    case opAggCountAll: return "COUNT(*)";
    case opCurrentTimestamp: return "CURRENT_TIMESTAMP";
    case opCurrentDate: return "CURRENT_DATE";
    case opCurrentTime: return "CURRENT_TIME";
    case opToDate: return "TODATE";
    case opToString: return "TOSTRING";
    case opExtract: return "EXTRACT";
    case opLastAutoInc: return "LASTAUTOINC";
    case opMimeToBin: return "MimeToBin";
    case opRowNum: return "ROWNUM";
    case opAbs: return "ABS";
    case opAcos: return "ACOS";
    case opAsin: return "ASIN";
    case opAtan: return "ATAN";
    case opCeil: return "CEIL";
    case opCos: return "COS";
    case opExp: return "EXP";
    case opFloor: return "FLOOR";
    case opLog: return "LOG";
    case opPower: return "POWER";
    case opRand: return "RAND";
    case opRound: return "ROUND";
    case opSign: return "SIGN";
    case opSin: return "SIN";
    case opSqr: return "SQR";
    case opSqrt: return "SQRT";
    default: return "unknown";
  }
}

// Reports an operator code that a node's switch does not handle, using its readable name; a code
// that OperatorName lacks is printed as 'unknown'.
void RaiseUnknownOperator(int nativeError, int op) {
  RaiseORQFmt(nativeError, "Unknown operator: '%s'", OperatorName(op).c_str());
}

// An aftUnknown side is absorbed rather than passed on: folding (aftUnknown, X) gives X. Only a
// pair whose base types have no common arithmetic type gives aftUnknown. When the common type is
// neither side's base type, a new advanced type is built from it.
TAdvancedFieldType FoldResultType(TAdvancedFieldType first, TAdvancedFieldType second) {
  if (first == aftUnknown) return second;
  if (second == aftUnknown) return first;
  const TBaseFieldType b1 = AdvancedToBaseType(first), b2 = AdvancedToBaseType(second);
  const uint8_t common = CommonArithmeticType(b1, b2);
  if (common == bftUnknown) return aftUnknown;
  if (common == b1) return first;
  if (common == b2) return second;
  return BaseToAdvancedType(common);
}

TAdvancedFieldType TORQExprNode::FoldOperandTypes(size_t first) {
  TAdvancedFieldType type = aftUnknown;
  // The first operand at or after `first` seeds the fold, and each later one is folded into it.
  // The loop stops early once the fold fails. If there are no operands, the type stays aftUnknown,
  // which raises.
  for (size_t i = first; i < Operands.size(); ++i) {
    TAdvancedFieldType next = Operands[i]->ResultType();
    if (i == first) {
      type = next;
      continue;
    }
    type = FoldResultType(type, next);
    if (type == aftUnknown) break;
  }
  if (type == aftUnknown) RaiseORQ(30283, "Cannot determine expression type");
  return type;
}

// The default type is the fold over all operands, used by nodes that do not override it.
TAdvancedFieldType TORQExprNode::ResultType() { return FoldOperandTypes(); }

// Returns the largest operand size; a node with no operands reports 0.
int32_t TORQExprNode::ResultSize() {
  int32_t size = 0;
  for (auto& o : Operands) size = std::max(size, o->ResultSize());
  return size;
}

bool TORQExprNode::IsAggregate() const {
  for (const auto& o : Operands)
    if (o->IsAggregate()) return true;
  return false;
}

void TORQExprNode::ResetAggregates() {
  for (auto& o : Operands) o->ResetAggregates();
}

void TORQExprNode::Accumulate() {
  for (auto& o : Operands) o->Accumulate();
}

void TORQExprNode::Bind(IORQRowSource& source) {
  for (auto& o : Operands) o->Bind(source);
}

// A node without operands is applicable anywhere; otherwise every operand must be applicable.
bool TORQExprNode::ApplicableAt(const IORQRowSource& source) const {
  for (const auto& o : Operands)
    if (!o->ApplicableAt(source)) return false;
  return true;
}

void TORQExprNode::ResolvePseudonym(const std::string& pseudonym, const std::string& qualifier,
                                    const std::string& name) {
  for (auto& o : Operands) o->ResolvePseudonym(pseudonym, qualifier, name);
}

}  // namespace duz
