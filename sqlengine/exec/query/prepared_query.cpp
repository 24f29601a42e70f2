/*
 * Prepare parses the text once, rejects anything a kept plan cannot answer, records the parameter
 * uses, and builds the read locks and the plan. Accepts checks that a later call matches the
 * settings and parameter shape the plan was built with. Run copies the new values into the parsed
 * parameters, rebinds the uses, reruns the plan into one reused result table under the read locks,
 * and opens a view over it. TakeBack returns that view for reuse by the next Run.
 */
#include "sqlengine/exec/query/prepared_query.h"

#include "sqlengine/exec/query/query_result.h"
#include "sqlengine/exec/statements/single_table_query.h"
#include "sqlengine/exec/statements/statement_locks.h"
#include "sqlengine/exec/statements/sql_select.h"
#include "sqlengine/exec/statements/sql_union.h"
#include "sqlengine/sql/expr/expr_node_subquery.h"

namespace duz {

namespace {

// Any subquery node anywhere in the operand tree counts.
bool ReadsNestedQuery(TORQExprNode* node) {
  if (!node) return false;
  if (dynamic_cast<TORQExprNodeSubquery*>(node)) return true;
  for (const TORQExprNodePtr& operand : node->Operands)
    if (ReadsNestedQuery(operand.get())) return true;
  return false;
}

bool ReadsNestedQuery(TORQExpression* expression) { return expression && ReadsNestedQuery(expression->Root()); }

bool ReadsNestedQuery(TORQTableReference* reference) {
  if (!reference) return false;
  // A derived table counts as a nested query on its own; joins are searched through their ON
  // condition and both sides.
  return reference->Kind == trkDerived || ReadsNestedQuery(reference->On.get()) ||
         ReadsNestedQuery(reference->Left.get()) || ReadsNestedQuery(reference->Right.get());
}

bool ReadsNestedQuery(TORQQueryExprNode& node) {
  // Set operations are searched on both operands.
  if (node.Kind != qekSelect) return ReadsNestedQuery(*node.Left) || ReadsNestedQuery(*node.Right);
  TORQSQLSelect& select = *node.Select;
  for (TORQSelectListItem& item : select.Items)
    if (ReadsNestedQuery(item.Expression.get())) return true;
  for (auto& reference : select.From)
    if (ReadsNestedQuery(reference.get())) return true;
  return ReadsNestedQuery(select.Where.get()) || ReadsNestedQuery(select.Having.get());
}

void CopyValues(const TORQSQLParams& from, TORQSQLParams& to) {
  // Values are copied by position, while names and the target's count stay as they are, so `to`
  // must have at least as many parameters as `from`.
  for (int i = 0; i < from.Count(); ++i) static_cast<TORQVariant&>(to[i]) = from[i];
}

}  // namespace

TORQPreparedQuery::~TORQPreparedQuery() = default;

void TORQPreparedQuery::ReleaseTables() {
  plan_.reset();
  locks_.reset();
}

std::unique_ptr<TORQPreparedQuery> TORQPreparedQuery::Prepare(const std::string& sql, const TORQSQLParams& params,
                                                              const TORQSQLExecution& execution) {
  if (!execution.Session || !execution.OpenResult) return nullptr;
  std::unique_ptr<TORQPreparedQuery> prepared(new TORQPreparedQuery());
  TORQLocalSQLProcessor& processor = prepared->processor_;
  processor.SetSQL(sql);
  // Parameters are added by name first and take their values in a second pass.
  for (int i = 0; i < params.Count(); ++i) {
    TORQSQLParam& p = processor.Params().AddParam();
    p.Name = params[i].Name;
  }
  CopyValues(params, processor.Params());
  processor.BeginScript();
  if (processor.Lexer()->CommandCount() != 1 || !processor.ParseNextStatement()) return nullptr;
  auto* query = dynamic_cast<TORQSQLUnion*>(processor.CurrentCommand());
  if (!query || query->Into.Given() || ReadsNestedQuery(*query->Root)) return nullptr;
  // A query served by the single-table path is refused when a live result is requested or when it
  // reads another database.
  if (TORQSingleTableQuery::Serves(*query) &&
      (execution.LiveRequested || TORQSingleTableQuery::ReadsOtherDatabase(*query)))
    return nullptr;
  const TSQLCommand& command = processor.Lexer()->Command(0);
  // Only parameter tokens with a value object are kept; Fill rebinds them and Accepts inspects
  // them.
  for (const TToken& token : command.Tokens)
    if (token.TokenType == tktParameter && token.ParamValue) prepared->uses_.push_back(token.ParamValue);
  prepared->session_ = execution.Session;
  prepared->inMemory_ = execution.InMemory;
  prepared->liveRequested_ = execution.LiveRequested;
  prepared->exclusive_ = execution.ExclusiveDatabase;
  prepared->locks_ = std::make_unique<TORQQueryReadLocks>(execution, *query);
  prepared->plan_ = std::make_unique<TORQAOQueryPlan>(*query, *execution.Session);
  // A plan that declines reuse makes the whole preparation null.
  if (!prepared->plan_->KeepForReuse()) return nullptr;
  return prepared;
}

bool TORQPreparedQuery::Accepts(const TORQSQLParams& params, const TORQSQLExecution& execution) const {
  if (!plan_ || execution.Session != session_ || execution.InMemory != inMemory_ ||
      execution.LiveRequested != liveRequested_ || execution.ExclusiveDatabase != exclusive_ || !execution.OpenResult)
    return false;
  const TORQSQLParams& bound = processor_.Params();
  // Names, types and nullness must match position by position; for example, a parameter that was
  // NULL at preparation rejects a non-null value.
  if (params.Count() != bound.Count()) return false;
  for (int i = 0; i < params.Count(); ++i)
    if (params[i].Name != bound[i].Name || params[i].Type() != bound[i].Type() ||
        params[i].IsNull() != bound[i].IsNull())
      return false;
  for (const auto& use : uses_)
    if (use->ShapesStatement) return false;
  return true;
}

std::unique_ptr<TORQLocalCursor> TORQPreparedQuery::Run(const TORQSQLParams& params) {
  locks_->Take();
  // On a failed fill the locks are unlocked and the error propagates; otherwise they are released
  // before the view is opened.
  try {
    Fill(params);
  } catch (...) {
    locks_->Unlock();
    throw;
  }
  locks_->Release();
  std::unique_ptr<TORQLocalCursor> view = result_->OpenView(std::move(spareView_));
  handedOut_ = view.get();
  return view;
}

bool TORQPreparedQuery::TakeBack(std::unique_ptr<TORQCursor>& cursor) {
  if (!cursor || cursor.get() != handedOut_ || !result_) return false;
  handedOut_ = nullptr;
  // The cast holds because handedOut_ only ever points at a cursor that Run made as a
  // TORQLocalCursor.
  spareView_.reset(static_cast<TORQLocalCursor*>(cursor.release()));
  return true;
}

void TORQPreparedQuery::Fill(const TORQSQLParams& params) {
  CopyValues(params, processor_.Params());
  // A use that shaped the statement keeps what parsing made of its value
  // (Accepts refuses a plan with one, so its value is the one parsed).
  for (const auto& use : uses_)
    if (!use->ShapesStatement) use->Rebind();
  const TORQAORowSet rows = plan_->Run();
  // The result table is made once and filled again on every run; a result
  // whose columns came out otherwise gets a table of its own.
  if (result_ && resultColumns_ == rows.Columns) {
    result_->Clear();
  } else {
    spareView_.reset();
    result_.reset();
    result_ = std::make_unique<TORQQueryResult>(*session_, rows.Columns);
    resultColumns_ = rows.Columns;
  }
  for (const TORQAORow& row : rows.Rows) result_->Append(row);
}

}  // namespace duz
