/*
 * Implements TORQQuery. The SQL text is kept with a parameter list rebuilt from its ":name"
 * markers, and each run copies those parameters into engine form. Opening first tries a prepared
 * plan kept on the local session and falls back to the statement processor, which also serves
 * ExecSQL. Run executes early and parks its cursor in pending_ until InternalOpen attaches it.
 * Every execution path acquires the database first and releases it on error. A refused plan is not
 * tried again until the SQL text or RequestLive changes.
 */
#include "sqlengine/api/orq_query.h"

#include <cctype>

#include "sqlengine/api/orq_database.h"
#include "sqlengine/exec/query/prepared_query.h"
#include "sqlengine/exec/statements/sql_processor.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/session/local_session.h"
#include "sqlengine/storage/records/field_type_catalogue.h"
#include "sqlengine/sql/value/data_variant_convert.h"

namespace duz {
namespace {

// Any byte of 0x80 and above continues a name, so non-ASCII bytes such as parts of multi-byte
// characters stay inside a parameter name.
bool IsNameChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// A parameter with a data type reaches the statements as a value of the
// matching engine type, null when it has none; its value is handed over as
// the kind the data type stands for: times as date-times, BLOB and graphic
// parameters as raw bytes, memos as text, the rest as their variant. An
// untyped parameter takes its value's kind.
void CopyParam(const TParam& p, TORQSQLParam& target) {
  target.Name = p.Name();
  // Clear sets the target to NULL of the matching engine type, so a NULL parameter with a data
  // type still carries that type; an ftUnknown parameter leaves the target's type untouched.
  if (p.DataType() != ftUnknown) target.Clear(RequireBaseType(DatasetToAdvancedType(p.DataType())));
  if (p.IsNull()) return;
  const Variant& value = p.Value();
  switch (p.DataType()) {
    case ftTime:
      target.SetAsDateTime(value.AsDateTime());
      return;
    case ftBlob:
    case ftGraphic:
      target.SetAsBytes(value.AsBytes(), target.Type());
      return;
    case ftMemo:
    case ftFmtMemo:
      target.SetAsString(value.AsString());
      return;
    default:
      AssignFromVariant(target, value);
      return;
  }
}

}  // namespace

TORQQuery::TORQQuery(std::string name) { SetName(std::move(name)); }

TORQQuery::~TORQQuery() {
  try {
    Close();
    Unprepare();
  } catch (...) {
    // A destructor cannot report; the cursor is freed with the object.
  }
}

// Example: "SELECT ':a' FROM t WHERE x = :b AND y::int = :b" gives {"b", "b"}. The quoted ':a' is
// skipped, "::" is stepped over, and b is listed once per appearance.
std::vector<std::string> TORQQuery::ScanParamNames(const std::string& sql) {
  std::vector<std::string> names;
  const size_t n = sql.size();
  size_t i = 0;
  while (i < n) {
    const char c = sql[i];
    // An unterminated quote or block comment, like a line comment without a newline, runs to the
    // end of the text, so no names after it are found.
    if (c == '\'' || c == '"') {
      const size_t close = sql.find(c, i + 1);
      i = close == std::string::npos ? n : close + 1;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      const size_t eol = sql.find('\n', i);
      i = eol == std::string::npos ? n : eol + 1;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      const size_t close = sql.find("*/", i + 2);
      i = close == std::string::npos ? n : close + 2;
    } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
      i += 2;
    } else if (c == ':' && i + 1 < n && IsNameChar(static_cast<unsigned char>(sql[i + 1]))) {
      size_t j = i + 1;
      while (j < n && IsNameChar(static_cast<unsigned char>(sql[j]))) ++j;
      names.push_back(sql.substr(i + 1, j - i - 1));
      i = j;
    } else {
      ++i;
    }
  }
  return names;
}

void TORQQuery::SetSQL(const std::string& text) {
  Close();
  Unprepare();
  // A new text may be one a plan can answer, so the earlier refusal is forgotten.
  planRefused_ = false;
  sql_ = text;
  if (!paramCheck_) return;
  // The old list is moved aside so that a name still in the text keeps its data type and, if
  // bound, its value; names no longer in the text are dropped.
  TParams old = std::move(params_);
  params_ = TParams();
  for (const std::string& name : ScanParamNames(sql_)) {
    TParam& p = params_.CreateParam(ftUnknown, name);
    if (TParam* before = old.FindParam(name)) {
      p.SetDataType(before->DataType());
      if (before->Bound()) {
        p.SetValue(before->Value());
        p.SetBound(true);
      }
    }
  }
}

void TORQQuery::SetRequestLive(bool value) {
  CheckInactive();
  // The plan is built with LiveRequested in the execution, so a refusal is reset only when the
  // setting really changes.
  if (value != requestLive_) planRefused_ = false;
  requestLive_ = value;
}

void TORQQuery::Prepare() {
  CheckInactive();
  if (sql_.size() < 2) RaiseORQ(10650, "No SQL statement available");
  // Nothing is compiled here; the plan is built on the first open by RunPlan.
  prepared_ = true;
}

void TORQQuery::Unprepare() {
  prepared_ = false;
  // The kept plan is emptied but the holder stays, so a later RunPlan refills the same holder.
  if (plan_) plan_->Clear();
}

void TORQQuery::CopyParams(TORQSQLParams& target) {
  for (int i = 0; i < params_.Count(); ++i) CopyParam(params_[i], target.AddParam());
}

TORQSQLExecution TORQQuery::Execution(bool openResult) {
  TORQSQLExecution execution;
  execution.Session = dynamic_cast<TORQLocalSession*>(&database_->Handle());
  execution.ExclusiveDatabase = database_->Exclusive();
  execution.OpenResult = openResult;
  execution.LiveRequested = requestLive_;
  execution.InMemory = InMemory();
  return execution;
}

std::unique_ptr<TORQCursor> TORQQuery::RunPlan(TORQSQLExecution& execution) {
  TORQSQLParams values;
  CopyParams(values);
  // The kept plan is reused only when it belongs to this execution's session and accepts the
  // current parameter values; otherwise it is cleared and rebuilt.
  auto* plan = plan_ && plan_->Session == execution.Session ? static_cast<TORQPreparedQuery*>(plan_->Held.get()) : nullptr;
  if (plan && !plan->Accepts(values, execution)) plan = nullptr;
  if (!plan) {
    if (plan_) plan_->Clear();
    std::unique_ptr<TORQPreparedQuery> built = TORQPreparedQuery::Prepare(sql_, values, execution);
    if (!built) {
      planRefused_ = true;
      return nullptr;
    }
    plan = built.get();
    if (!plan_) plan_ = std::make_shared<TORQSessionHolder>();
    // The session keeps the built plan through the shared holder, while plan stays a raw pointer
    // into it for the run below.
    execution.Session->Keep(plan_, std::move(built));
  }
  try {
    std::unique_ptr<TORQCursor> cursor = plan->Run(values);
    // A result from a plan is always read-only and counts no changed rows.
    rowsAffected_ = 0;
    resultReadOnly_ = true;
    return cursor;
  } catch (...) {
    // A plan whose run raised is dropped, so the next open builds a fresh one.
    plan_->Clear();
    throw;
  }
}

std::unique_ptr<TORQCursor> TORQQuery::RunScript(bool openResult) {
  TORQSQLExecution execution = Execution(openResult);
  // The plan path is tried only for an opened result on a local session whose text has not been
  // refused; a null cursor from RunPlan falls through to the processor.
  if (openResult && !planRefused_ && execution.Session)
    if (std::unique_ptr<TORQCursor> cursor = RunPlan(execution)) return cursor;
  TORQLocalSQLProcessor processor;
  processor.SetSQL(sql_);
  CopyParams(processor.Params());
  processor.Execute(execution);
  rowsAffected_ = processor.RowsAffected();
  resultReadOnly_ = execution.ReadOnlyResult;
  // ExecSQL discards any result cursor the last statement produced.
  if (!openResult) return nullptr;
  return std::move(execution.ResultCursor);
}

bool TORQQuery::KeepClosedCursor(std::unique_ptr<TORQCursor>& cursor) {
  auto* plan = plan_ ? static_cast<TORQPreparedQuery*>(plan_->Held.get()) : nullptr;
  // True only when a kept plan exists and takes the cursor back.
  return plan && plan->TakeBack(cursor);
}

bool TORQQuery::GetCanModify() { return !resultReadOnly_ && TORQDataSet::GetCanModify(); }

void TORQQuery::ExecSQL() {
  Close();
  AcquireDatabase();
  try {
    Prepare();
    RunScript(false);
  } catch (...) {
    ReleaseDatabase();
    throw;
  }
  ReleaseDatabase();
}

void TORQQuery::Run() {
  Close();
  AcquireDatabase();
  try {
    Prepare();
    pending_ = RunScript(true);
  } catch (...) {
    ReleaseDatabase();
    throw;
  }
  ReleaseDatabase();
  // Open runs after the database is released; InternalOpen acquires it again and takes pending_
  // instead of running the text a second time.
  if (pending_) Open();
}

void TORQQuery::InternalOpen() {
  AcquireDatabase();
  try {
    if (sql_.size() < 2) RaiseORQ(10650, "No SQL statement available");
    prepared_ = true;
    std::unique_ptr<TORQCursor> result = pending_ ? std::move(pending_) : RunScript(true);
    if (!result) RaiseORQ(10652, "The SQL text gives no result set");
    AttachCursor(std::move(result));
  } catch (...) {
    // On failure any cursor already attached is dropped before the database is released.
    cursor_.reset();
    ReleaseDatabase();
    throw;
  }
}

}  // namespace duz
