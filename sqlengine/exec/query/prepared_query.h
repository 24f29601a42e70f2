// A query text opened again and again with new parameter values (the
// update's totals query, once per document): parsed once, its operator
// trees built once with their base tables open, and run again with the
// values rebound into the parsed expressions. Each run reads the tables as
// they are then and gives a fresh read-only result, the rows the text
// gives when it is parsed and run anew.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sqlengine/exec/query/query_row_set.h"
#include "sqlengine/exec/statements/sql_processor.h"
#include "sqlengine/session/local_cursor.h"
#include "sqlengine/session/local_session.h"

namespace duz {

class TORQAOQueryPlan;
class TORQQueryResult;
class TORQQueryReadLocks;

class TORQPreparedQuery : public TORQSessionResident {
 public:
  ~TORQPreparedQuery() override;

  // Parses `sql` with `params` and builds its plan on the execution's
  // session. Null, with nothing run, when the text is not a single query
  // that a plan can answer again: several statements, another statement, a
  // live result, INTO, nested queries (which are run as part of building),
  // or a table whose record pages only its own cursor lists. Parse and
  // build errors are those of running the text.
  static std::unique_ptr<TORQPreparedQuery> Prepare(const std::string& sql, const TORQSQLParams& params,
                                                    const TORQSQLExecution& execution);

  // The plan answers the text with these parameters (same names in the
  // same order) and settings: every value has the type and nullness the
  // plan was built with, and no value decided the form of the statement.
  bool Accepts(const TORQSQLParams& params, const TORQSQLExecution& execution) const;

  // Runs the plan with the values of `params` (accepted ones): the cursor
  // over the result, read-only. Like every query it holds the read locks of
  // its tables while it reads them, and waits or fails for them alike.
  std::unique_ptr<TORQLocalCursor> Run(const TORQSQLParams& params);
  // The cursor Run gave, closed by its component: kept for the next run
  // when it is that cursor (false otherwise, and the caller keeps it).
  bool TakeBack(std::unique_ptr<TORQCursor>& cursor);
  // The plan goes (and with it the open base tables); the query is then
  // prepared again on its next run.
  void ReleaseTables() override;

 private:
  TORQPreparedQuery() = default;
  // Runs the plan into result_.
  void Fill(const TORQSQLParams& params);

  TORQLocalSQLProcessor processor_;  // the parsed statement; outlives the plan
  TORQLocalSession* session_ = nullptr;
  bool inMemory_ = false;
  bool liveRequested_ = false;
  bool exclusive_ = false;
  // The tables' read locks: taken before the plan is built (held into the
  // first run, as a first open holds them) and again around every run.
  std::unique_ptr<TORQQueryReadLocks> locks_;
  std::vector<std::shared_ptr<TORQParamUse>> uses_;
  std::unique_ptr<TORQAOQueryPlan> plan_;
  std::unique_ptr<TORQQueryResult> result_;  // the table every run fills
  std::vector<TORQAOResultColumn> resultColumns_;
  // The view the last run handed out, and the one handed back to be opened
  // again (it goes before the result table it reads).
  const TORQCursor* handedOut_ = nullptr;
  std::unique_ptr<TORQLocalCursor> spareView_;
};

}  // namespace duz
