#include "sqlengine/sql/expr/expr_node_blob.h"

#include "sqlengine/sql/expr/mime.h"

namespace duz {

const TORQVariant& TORQExprNodeBlob::Evaluate() {
  const TORQVariant& text = Operand(0).Evaluate();
  Value.Clear(bftBlob);
  if (!text.IsNull()) Value.SetAsBytes(MimeDecode(text.AsString()), bftBlob);
  return Value;
}

}  // namespace duz
