/*
 * Shared machinery of FROM-tree nodes: pushed conditions are bound to the node's row buffer and
 * evaluated against it after Load fills it. PushConditions hands the factors of a WHERE condition
 * down the tree to the lowest node able to evaluate them.
 */
#include "sqlengine/exec/query/ao_source.h"

#include "sqlengine/orq_raise.h"
#include "sqlengine/sql/expr/expr_node_field.h"

namespace duz {

int ResolveColumn(const IORQRowSource& source, const std::string& qualifier, const std::string& name) {
  int index = -1;
  // Only ambiguity raises; a missing column leaves index at -1 for the caller to handle.
  if (FindColumn(source, qualifier, name, index) == TColumnLookup::Ambiguous)
    RaiseORQFmt(30200, "Ambiguous field reference to '%s'", name.c_str());
  return index;
}

bool ConditionHolds(const TORQVariant& value) { return !value.IsNull() && value.AsBoolean(); }

void TORQAOSource::AddFilter(TORQExprNodePtr condition) {
  auto e = std::make_unique<TORQExpression>();
  e->SetRoot(std::move(condition));
  e->Bind(row_);
  filters_.push_back(std::move(e));
}

void TORQAOSource::AddFilter(std::unique_ptr<TORQExpression> condition) {
  condition->Bind(row_);
  filters_.push_back(std::move(condition));
}

bool TORQAOSource::Passes() {
  for (auto& f : filters_)
    if (!ConditionHolds(f->Evaluate())) return false;
  return true;
}

void TORQAOSource::Load(const TORQAORow& row) {
  for (size_t i = 0; i < row.size(); ++i) row_.Values[i] = row[i];
}

void PushConditions(TORQAOSource& node, TORQExpression& condition) {
  // Inputs take their factors first, so a factor lands on the deepest node whose columns cover it.
  for (TORQAOSource* input : node.PushTargets()) {
    if (condition.IsEmpty()) return;
    PushConditions(*input, condition);
  }
  if (condition.IsEmpty()) return;
  if (TORQExprNodePtr taken = condition.ExtractApplicable(node.Row())) node.AddFilter(std::move(taken));
}

}  // namespace duz
