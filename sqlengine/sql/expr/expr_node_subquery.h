// A nested query used as a value or as a row source of IN, EXISTS and
// quantified comparisons. The query itself is parsed and run by the owning
// statement through IORQSubquery.
#pragma once

#include <functional>

#include "sqlengine/sql/expr/expr_host.h"
#include "sqlengine/sql/expr/expr_node.h"

namespace duz {

class TORQExprNodeSubquery : public TORQExprNode {
 public:
  explicit TORQExprNodeSubquery(std::unique_ptr<IORQSubquery> query) : query_(std::move(query)) {}
  // The single cell of a one-column, one-row result.
  const TORQVariant& Evaluate() override;
  TAdvancedFieldType ResultType() override;
  int32_t ResultSize() override { return 0; }
  // A sub-query runs in its own scope; it does not bind to the outer row here.
  bool ApplicableAt(const IORQRowSource&) const override { return false; }

  // Runs the query and calls `visit` with the first column of each row until
  // it returns false.
  void ForEachValue(const std::function<bool(const TORQVariant&)>& visit);
  bool HasRow();
  IORQSubquery& Query() { return *query_; }

 private:
  std::unique_ptr<IORQSubquery> query_;
};

}  // namespace duz
