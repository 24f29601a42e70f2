// Internal: the one-pass scanner behind TORQLexer.
#pragma once

#include <string_view>
#include <vector>

#include "sqlengine/sql/lexer/token.h"

namespace duz {

class TORQSQLParams;

// Splits `text` into statements of tokens appended to `out`; raises the
// lexer's EORQException errors. Parameters are bound unless `noParams`.
void ScanSql(std::string_view text, bool noParams, const TORQSQLParams* params, std::vector<TSQLCommand>& out);

}  // namespace duz
