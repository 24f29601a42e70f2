// Base of the query commands: the INTO target and the sort specification.
#pragma once

#include <vector>

#include "sqlengine/exec/statements/query_records.h"
#include "sqlengine/exec/statements/sql_command.h"

namespace duz {

class TORQSQLCursorCommand : public TORQSQLCommand {
 public:
  using TORQSQLCommand::TORQSQLCommand;
  bool HasResult() const override { return true; }

  TORQIntoTarget Into;
  std::vector<TORQSortSpecification> OrderBy;

 protected:
  // ORDER BY item, item, ... on the current ORDER keyword.
  void ParseOrderBy();
};

}  // namespace duz
