// What expressions inside a statement ask of it: nested queries are parsed
// here into query commands of their own, and run by the query executor that
// is executing the statement.
#pragma once

#include <memory>
#include <vector>

#include "sqlengine/sql/expr/expr_host.h"
#include "sqlengine/sql/value/orq_variant.h"

namespace duz {

class TORQExpression;
class TORQSQLUnion;

// The columns' types and the rows of a nested query that has run.
struct TORQNestedQueryRows {
  std::vector<TAdvancedFieldType> Types;
  std::vector<std::vector<TORQVariant>> Rows;
};

// Runs the nested queries of a statement while it executes. A nested query
// does not depend on the outer row, so its rows are kept for the run.
class IORQNestedQueryRunner {
 public:
  virtual ~IORQNestedQueryRunner() = default;
  virtual const TORQNestedQueryRows& Run(TORQSQLUnion& query) = 0;
};

class TORQSQLSubqueryHost;

// A nested query used as a value, a list (IN) or a test (EXISTS).
class TORQSQLSubquery : public IORQSubquery {
 public:
  TORQSQLSubquery(std::unique_ptr<TORQSQLUnion> query, TORQSQLSubqueryHost& host);
  ~TORQSQLSubquery() override;
  TORQSQLUnion& Query() { return *query_; }

  void Open() override;
  int FieldCount() const override;
  TAdvancedFieldType FieldType(int index) const override;
  bool Next() override;
  const TORQVariant& FieldValue(int index) const override;
  void Close() override;

 private:
  const TORQNestedQueryRows& Rows() const;
  std::unique_ptr<TORQSQLUnion> query_;
  TORQSQLSubqueryHost& host_;
  // The rows of the first run, kept with the expression: a live result's
  // filter is still evaluated after the statement and its runner are gone.
  mutable std::unique_ptr<TORQNestedQueryRows> kept_;
  size_t next_ = 0;  // rows taken since Open
};

class TORQSQLSubqueryHost : public IORQExpressionHost {
 public:
  std::unique_ptr<IORQSubquery> ParseSubquery(TORQLexer& lexer) override;
  int64_t LastAutoInc(const std::string& table, bool memoryTable, const std::string& field) override;
  int64_t RowNum() override;

  // Outside an execution (no runner) a nested query cannot run: "Nested
  // query execution is not available" (30998).
  IORQNestedQueryRunner* Runner() const { return runner_; }
  void SetRunner(IORQNestedQueryRunner* runner) { runner_ = runner; }
  // The nested queries parsed through this host, for finding every table a
  // statement reads; they live as long as the expressions that hold them.
  const std::vector<TORQSQLUnion*>& Parsed() const { return parsed_; }

 private:
  IORQNestedQueryRunner* runner_ = nullptr;
  std::vector<TORQSQLUnion*> parsed_;
};

// Runs every nested query of `expression` now, while a runner is installed,
// so that the expression can be evaluated later without one.
void RunNestedQueriesOf(TORQExpression& expression);

// Installs a runner on a host for a scope and puts the previous one back.
class TORQNestedRunnerScope {
 public:
  TORQNestedRunnerScope(TORQSQLSubqueryHost& host, IORQNestedQueryRunner& runner)
      : host_(host), previous_(host.Runner()) {
    host.SetRunner(&runner);
  }
  ~TORQNestedRunnerScope() { host_.SetRunner(previous_); }
  TORQNestedRunnerScope(const TORQNestedRunnerScope&) = delete;
  TORQNestedRunnerScope& operator=(const TORQNestedRunnerScope&) = delete;

 private:
  TORQSQLSubqueryHost& host_;
  IORQNestedQueryRunner* previous_;
};

}  // namespace duz
