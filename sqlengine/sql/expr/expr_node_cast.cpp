/*
 * Evaluates CAST through the library function CAST, appending the target type code and, when
 * positive, the size as trailing 32-bit integer arguments; the node reports that target and size
 * as its result shape.
 */
#include "sqlengine/sql/expr/expr_node_cast.h"

#include "sqlengine/sql/expr/library_call.h"

namespace duz {
namespace {

TLibraryExtras CastExtras(TAdvancedFieldType target, int32_t size) {
  TLibraryExtras extras;
  TORQVariant type(bftSignedInt32);
  type.SetAsInt32(target);
  extras.Trailing.push_back(type);
  // A size of 0 means none was written, so the library then gets only the type argument.
  if (size > 0) {
    TORQVariant s(bftSignedInt32);
    s.SetAsInt32(size);
    extras.Trailing.push_back(s);
  }
  return extras;
}

}  // namespace

TORQExprNodeCast::TORQExprNodeCast(TORQExprNodePtr value, TAdvancedFieldType target, int32_t size)
    : Target(target), Size(size) {
  Add(std::move(value));
}

const TORQVariant& TORQExprNodeCast::Evaluate() {
  EvaluateLibraryFunction("CAST", Operands, CastExtras(Target, Size), Value);
  return Value;
}

}  // namespace duz
