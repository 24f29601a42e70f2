// From the first token(s) of a statement to the command that parses it.
#pragma once

#include <memory>

#include "sqlengine/exec/statements/sql_command.h"

namespace duz {

// Parses the lexer's current statement (from its first token) into its
// command. Keywords are matched by identity, so any letter case works.
std::unique_ptr<TORQSQLCommand> ParseSQLCommand(TORQLexer& lexer);

}  // namespace duz
