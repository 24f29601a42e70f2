// EXTRACT(part FROM value), TODATE(value, 'picture'), TOSTRING(value,
// 'picture'), through the function library.
#pragma once

#include <string>

#include "sqlengine/sql/expr/expr_node.h"
#include "sqlengine/sql/expr/library_call.h"

namespace duz {

class TORQExprNodeDateFunction : public TORQExprNode {
 public:
  // EXTRACT with its part word (YEAR, MONTH, DAY, HOUR, MINUTE, SECOND).
  TORQExprNodeDateFunction(std::string_view part, TORQExprNodePtr value);
  // TODATE or TOSTRING with the picture.
  TORQExprNodeDateFunction(int op, TORQExprNodePtr value, std::string_view picture);
  const TORQVariant& Evaluate() override;
  TAdvancedFieldType ResultType() override;
  int32_t ResultSize() override;

 private:
  TLibraryExtras extras_;
  std::string picture_;
};

}  // namespace duz
