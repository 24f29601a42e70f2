#include "sqlengine/exec/query/ao_source.h"

namespace duz {

bool ConditionHolds(const TORQVariant& value) { return !value.IsNull() && value.AsBoolean(); }

void TORQAOSource::AddFilter(TORQExprNodePtr condition) {
  auto e = std::make_unique<TORQExpression>();
  e->SetRoot(std::move(condition));
  e->Bind(row_);
  filters_.push_back(std::move(e));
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
  for (TORQAOSource* input : node.PushTargets()) {
    if (condition.IsEmpty()) return;
    PushConditions(*input, condition);
  }
  if (condition.IsEmpty()) return;
  if (TORQExprNodePtr taken = condition.ExtractApplicable(node.Row())) node.AddFilter(std::move(taken));
}

}  // namespace duz
