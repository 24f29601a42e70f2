/*
 * Evaluates EXTRACT, TODATE and TOSTRING by calling the library function named after the operator,
 * passing the part word as a leading text argument or the picture as a trailing one. The library
 * also gives the result type; only TOSTRING reports a size, the longest text its picture can
 * produce.
 */
#include "sqlengine/sql/expr/expr_node_date_function.h"

#include "sqlengine/sql/value/date_formater.h"

namespace duz {
namespace {

TORQVariant Text(std::string_view s) {
  TORQVariant v(bftVarchar);
  v.SetAsString(s);
  return v;
}

}  // namespace

TORQExprNodeDateFunction::TORQExprNodeDateFunction(std::string_view part, TORQExprNodePtr value)
    : TORQExprNode(opExtract) {
  extras_.Leading.push_back(Text(part));
  Add(std::move(value));
}

TORQExprNodeDateFunction::TORQExprNodeDateFunction(int op, TORQExprNodePtr value, std::string_view picture)
    : TORQExprNode(op), picture_(picture) {
  extras_.Trailing.push_back(Text(picture));
  Add(std::move(value));
}

const TORQVariant& TORQExprNodeDateFunction::Evaluate() {
  EvaluateLibraryFunction(OperatorName(Op), Operands, extras_, Value);
  return Value;
}

TAdvancedFieldType TORQExprNodeDateFunction::ResultType() {
  return LibraryResultType(OperatorName(Op), Operands, extras_);
}

int32_t TORQExprNodeDateFunction::ResultSize() {
  return Op == opToString ? TDateFormater(picture_).MaxTextLength() : 0;
}

}  // namespace duz
