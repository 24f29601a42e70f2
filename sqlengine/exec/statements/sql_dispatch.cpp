/*
 * Chooses the command class from a statement's first token, and for CREATE, DROP and ALTER from
 * the second token too, then constructs that command on the lexer so its constructor parses the
 * statement from its first token. A statement opening with "(" is taken as a query. Each error
 * carries the offending token's text, line and column, and a missing second word reports the end
 * of the statement at the first word's position.
 */
#include "sqlengine/exec/statements/sql_dispatch.h"

#include "sqlengine/exec/statements/ddl_index.h"
#include "sqlengine/exec/statements/ddl_table.h"
#include "sqlengine/exec/statements/sql_delete.h"
#include "sqlengine/exec/statements/sql_insert.h"
#include "sqlengine/exec/statements/sql_transaction.h"
#include "sqlengine/exec/statements/sql_union.h"
#include "sqlengine/exec/statements/sql_update.h"
#include "sqlengine/orq_raise.h"

namespace duz {

namespace {

[[noreturn]] void FailAt(const TToken& t, int code, const char* fmt) {
  RaiseORQFmt(code, fmt, t.Text.c_str(), t.LineNum, t.ColumnNum);
}

// CREATE, DROP and ALTER name the kind of object in their second word.
[[noreturn]] void FailObjectWord(const TToken& first, const TToken& second, int wrongCode, int endCode) {
  // With no second token the end message uses the first token's line and column, since the absent
  // token has no position.
  if (second.TokenType == tktNone)
    RaiseORQFmt(endCode, "Unexpected end of SQL command found at line %d, column %d", first.LineNum, first.ColumnNum);
  FailAt(second, wrongCode, "Object type keyword expected, but '%s' found at line %d, column %d");
}

}  // namespace

std::unique_ptr<TORQSQLCommand> ParseSQLCommand(TORQLexer& lexer) {
  TToken first;
  // A statement with no current token at all is blank.
  if (!lexer.GetCurrentToken(first)) RaiseORQ(30155, "Blank SQL command");
  TToken second;
  lexer.LookNextToken(second);
  // A leading "(" can only begin a parenthesised query, so it goes to the union parser before the
  // reserved-word check.
  if (first.TokenType == tktLeftParenthesis) return std::make_unique<TORQSQLUnion>(lexer);
  // A first token that is not a reserved word gets 30154; a reserved word that begins no
  // statement, such as WHERE, falls to the default and gets 30153.
  if (first.TokenType != tktReservedWord)
    FailAt(first, 30154, "SQL token expected, but '%s' found at line %d, column %d");
  switch (first.ReservedWord) {
    case rwSELECT: return std::make_unique<TORQSQLUnion>(lexer);
    case rwINSERT: return std::make_unique<TORQSQLInsert>(lexer);
    case rwUPDATE: return std::make_unique<TORQSQLUpdate>(lexer);
    case rwDELETE: return std::make_unique<TORQSQLDelete>(lexer);
    case rwCREATE:
      if (IsReservedWord(second, rwTABLE)) return std::make_unique<TORQDDLCreateTable>(lexer);
      // CREATE UNIQUE and CREATE INDEX both go to the index command, which reads the remaining
      // words itself.
      if (IsReservedWord(second, rwUNIQUE) || IsReservedWord(second, rwINDEX))
        return std::make_unique<TORQDDLCreateIndex>(lexer);
      // FailObjectWord never returns, so control cannot fall through into the DROP case.
      FailObjectWord(first, second, 30147, 30148);
    case rwDROP:
      if (IsReservedWord(second, rwTABLE)) return std::make_unique<TORQDDLDropTable>(lexer);
      if (IsReservedWord(second, rwINDEX)) return std::make_unique<TORQDDLDropIndex>(lexer);
      FailObjectWord(first, second, 30149, 30150);
    case rwALTER:
      if (IsReservedWord(second, rwTABLE)) return std::make_unique<TORQDDLAlterTable>(lexer);
      FailObjectWord(first, second, 30151, 30152);
    // RENAME, TRUNCATE, START, COMMIT and ROLLBACK are chosen on the first word alone; their
    // constructors check what follows.
    case rwRENAME: return std::make_unique<TORQDDLRenameTable>(lexer);
    case rwTRUNCATE: return std::make_unique<TORQDDLTruncateTable>(lexer);
    case rwSTART: return std::make_unique<TORQSQLStartTransaction>(lexer);
    case rwCOMMIT: return std::make_unique<TORQSQLCommit>(lexer);
    case rwROLLBACK: return std::make_unique<TORQSQLRollback>(lexer);
    default: FailAt(first, 30153, "SQL token expected, but '%s' found at line %d, column %d");
  }
}

}  // namespace duz
