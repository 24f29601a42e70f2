// Expression nodes evaluate the scalar functions through the function
// library: the operands' values, with the words of the syntax (EXTRACT's
// part, a date picture, a CAST target, a ROUND mode) as extra values.
#pragma once

#include <string_view>
#include <vector>

#include "sqlengine/sql/expr/expr_node.h"

namespace duz {

struct TLibraryExtras {
  std::vector<TORQVariant> Leading;   // before the operands
  std::vector<TORQVariant> Trailing;  // after the operands
};

// Evaluates function `name` over the operands into `result`.
void EvaluateLibraryFunction(std::string_view name, std::vector<TORQExprNodePtr>& operands,
                             const TLibraryExtras& extras, TORQVariant& result);
// The function's result type; "Cannot determine expression type" when the
// library cannot tell.
TAdvancedFieldType LibraryResultType(std::string_view name, std::vector<TORQExprNodePtr>& operands,
                                     const TLibraryExtras& extras);

}  // namespace duz
