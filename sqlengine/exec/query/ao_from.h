// The FROM tree of one SELECT block: table references become base-table,
// derived-table and join nodes (a comma list joins left to right); join
// columns come from USING, NATURAL, the ON condition and, for inner and
// cross joins, from WHERE; the rest of an inner join's ON and the WHERE
// factors go to the lowest node that owns their columns, never below the
// NULL-supplying side of an outer join.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sqlengine/exec/query/ao_source.h"
#include "sqlengine/exec/statements/query_records.h"
#include "sqlengine/session/local_session.h"

namespace duz {

class TORQSQLSelect;

// Runs a nested query (a derived table): its column descriptions and rows.
using TORQAONestedRunner = std::function<void(TORQSQLUnion&, std::vector<TORQColumnInfo>&, std::vector<TORQAORow>&)>;

class TORQAOFromBuilder {
 public:
  TORQAOFromBuilder(TORQLocalSession& session, TORQAONestedRunner nested)
      : session_(session), nested_(std::move(nested)) {}

  // The tree of the block's FROM clause with its WHERE pushed in: "Search
  // condition is not applicable" (30144) for a factor no node can take.
  std::unique_ptr<TORQAOSource> Build(TORQSQLSelect& select);

 private:
  std::unique_ptr<TORQAOSource> BuildReference(TORQTableReference& reference);
  std::unique_ptr<TORQAOSource> BuildJoin(TORQTableReference& reference);
  std::unique_ptr<TORQAOSource> BuildDerived(TORQTableReference& reference);

  TORQLocalSession& session_;
  TORQAONestedRunner nested_;
};

}  // namespace duz
