/*
 * Decodes through the function library's MIMETOBIN, with no extra arguments.
 */
#include "sqlengine/sql/expr/expr_node_blob.h"

#include "sqlengine/sql/expr/library_call.h"

namespace duz {

const TORQVariant& TORQExprNodeBlob::Evaluate() {
  EvaluateLibraryFunction("MIMETOBIN", Operands, {}, Value);
  return Value;
}

}  // namespace duz
