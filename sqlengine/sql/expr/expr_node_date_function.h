// EXTRACT(part FROM value), TODATE(value, 'picture'), TOSTRING(value, 'picture').
#pragma once

#include <memory>

#include "sqlengine/sql/expr/expr_node.h"
#include "sqlengine/sql/value/date_formater.h"

namespace duz {

class TORQExprNodeDateFunction : public TORQExprNode {
 public:
  enum Part { Year, Month, Day, Hour, Minute, Second };
  // EXTRACT.
  TORQExprNodeDateFunction(Part part, TORQExprNodePtr value);
  // TODATE or TOSTRING.
  TORQExprNodeDateFunction(int op, TORQExprNodePtr value, std::string_view picture);
  const TORQVariant& Evaluate() override;
  TAdvancedFieldType ResultType() override;
  int32_t ResultSize() override;

 private:
  Part part_ = Year;
  std::unique_ptr<TDateFormater> picture_;
};

}  // namespace duz
