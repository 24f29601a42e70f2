// Runs the nested queries (scalar, IN, EXISTS, ALL/ANY/SOME) of a SELECT
// block while the block executes, each once per run.
#pragma once

#include <map>

#include "sqlengine/exec/statements/subquery_host.h"
#include "sqlengine/session/local_session.h"

namespace duz {

class TORQAONestedQueries : public IORQNestedQueryRunner {
 public:
  explicit TORQAONestedQueries(TORQLocalSession& session) : session_(session) {}
  const TORQNestedQueryRows& Run(TORQSQLUnion& query) override;

 private:
  TORQLocalSession& session_;
  std::map<const TORQSQLUnion*, TORQNestedQueryRows> done_;
};

}  // namespace duz
