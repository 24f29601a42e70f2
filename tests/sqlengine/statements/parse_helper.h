// Parses one statement into its command, keeping the lexer the command reads.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "sqlengine/exec/statements/sql_dispatch.h"
#include "sqlengine/sql/expr/expr_node_field.h"
#include "sqlengine/sql/lexer/sql_params.h"

namespace duz::test {

struct ParsedStatement {
  std::unique_ptr<TORQLexer> lexer;
  std::unique_ptr<TORQSQLCommand> command;

  template <typename Command>
  Command& As() {
    auto* c = dynamic_cast<Command*>(command.get());
    if (!c) throw std::runtime_error("the statement parsed into another command");
    return *c;
  }
};

inline ParsedStatement ParseStatement(const std::string& sql, const TORQSQLParams* params = nullptr) {
  ParsedStatement p;
  p.lexer = std::make_unique<TORQLexer>(sql, false, params);
  if (!p.lexer->GetNextCommand()) throw std::runtime_error("no statement");
  p.command = ParseSQLCommand(*p.lexer);
  return p;
}

// The column a node refers to, as "qualifier.name" (".name" unqualified);
// "" when the node is not a column reference.
inline std::string ColumnOf(TORQExprNode& node) {
  auto* f = dynamic_cast<TORQExprNodeField*>(&node);
  return f ? f->Qualifier + "." + f->Name : "";
}

}  // namespace duz::test
