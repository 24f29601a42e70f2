// TORQQuery: an SQL text executed as a script (ExecSQL) or opened as a
// dataset over its result. With ParamCheck the text's ":name" parameters
// become the Params items.
#pragma once

#include <string>

#include "dataset/params.h"
#include "sqlengine/api/orq_dataset.h"


namespace duz {

class TORQSQLParams;
struct TORQSQLExecution;
struct TORQSessionHolder;

class TORQQuery : public TORQDataSet {
 public:
  explicit TORQQuery(std::string name = "");
  ~TORQQuery() override;

  const std::string& SQL() const { return sql_; }
  // Closes and unprepares the query; with ParamCheck the parameters are
  // scanned again (values of names that remain are kept).
  void SetSQL(const std::string& text);
  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool value) { paramCheck_ = value; }
  TParams& Params() { return params_; }
  // The first parameter of that name ("Parameter '%s' not found").
  TParam& ParamByName(const std::string& name) { return params_.ParamByName(name); }
  bool RequestLive() const { return requestLive_; }
  void SetRequestLive(bool value);

  // "No SQL statement available" for a text shorter than two characters;
  // "Cannot perform this operation on an open dataset" when open.
  void Prepare();
  void Unprepare();
  bool Prepared() const { return prepared_; }
  // Runs every statement of the text in order; leaves the query closed.
  void ExecSQL();
  // Runs every statement; when the last one gives a result set the query
  // opens on it, otherwise it stays closed (for tools that take any script).
  void Run();
  // Rows changed by the last ExecSQL or Open, summed over the statements.
  int64_t RowsAffected() const { return rowsAffected_; }

  bool IsQuery() const override { return true; }

  // The ":name" parameters of an SQL text, in order of appearance (a name
  // as often as it appears); quoted text and comments are skipped, "::"
  // stands for a colon.
  static std::vector<std::string> ScanParamNames(const std::string& sql);

 protected:
  void InternalOpen() override;
  bool GetCanModify() override;
  // A result view of the kept plan goes back to it.
  bool KeepClosedCursor(std::unique_ptr<TORQCursor>& cursor) override;

 private:
  // The text through the statement processor with the parameters by name;
  // with openResult the last statement's result becomes the cursor.
  std::unique_ptr<TORQCursor> RunScript(bool openResult);
  // The query's parameters as the statement processor takes them.
  void CopyParams(TORQSQLParams& target);
  TORQSQLExecution Execution(bool openResult);
  // The result through the kept plan (built on first use); null when the
  // text is not one a plan can answer.
  std::unique_ptr<TORQCursor> RunPlan(TORQSQLExecution& execution);

  std::string sql_;
  bool paramCheck_ = true;
  bool requestLive_ = false;
  bool prepared_ = false;
  bool resultReadOnly_ = false;
  int64_t rowsAffected_ = 0;
  std::unique_ptr<TORQCursor> pending_;  // the result of Run, until Open takes it
  // The plan of an opened query, kept on its session while prepared.
  std::shared_ptr<TORQSessionHolder> plan_;
  bool planRefused_ = false;  // the text is not one a plan can answer
  TParams params_;
};

}  // namespace duz
