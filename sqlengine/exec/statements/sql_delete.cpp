/*
 * Builds the rows DELETE removes by copying the statement's tokens from FROM onward into a lexer
 * of its own, prefixed with "select" and "*", and parsing that as a query.
 */
#include "sqlengine/exec/statements/sql_delete.h"

#include "sqlengine/exec/statements/sql_union.h"

namespace duz {

TORQSQLDelete::~TORQSQLDelete() = default;

TORQSQLDelete::TORQSQLDelete(TORQLexer& lexer) : TORQSQLCommand(lexer) {
  const TToken head = token_;
  const TSQLCommand& statement = lexer_.Command(lexer_.CurrentCommandNo());
  // A statement of DELETE alone has nothing to select from; Next moves to the end so the end error
  // reports it.
  if (statement.NumTokens() < 2) {
    Next();
    FailEnd(30224);
  }
  // DELETE FROM t WHERE c reads as select * FROM t WHERE c.
  QueryLexer = std::make_unique<TORQLexer>("");
  QueryLexer->AddCommand();
  QueryLexer->AddToken(MakeToken(tktReservedWord, "select", head, rwSELECT));
  QueryLexer->AddToken(MakeToken(tktString, "*", head));
  // Index 1 onward skips DELETE, so "DELETE FROM t WHERE x=1" becomes "select * FROM t WHERE x=1";
  // the made tokens sit at DELETE's position.
  for (int i = 1; i < statement.NumTokens(); ++i) QueryLexer->AddToken(statement.Tokens[static_cast<size_t>(i)]);
  QueryLexer->SetCurrentTokenNo(0);
  Query = std::make_unique<TORQSQLUnion>(*QueryLexer);
  // The outer lexer jumps past every token of the statement, and Resync makes token_ show that
  // end.
  lexer_.SetCurrentTokenNo(statement.NumTokens());
  Resync();
}

}  // namespace duz
