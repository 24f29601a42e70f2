/*
 * Parses the three transaction statements from the lexer's current command, checking their leading
 * reserved words; START and ROLLBACK then require the command to end.
 */
#include "sqlengine/exec/statements/sql_transaction.h"

namespace duz {

TORQSQLStartTransaction::TORQSQLStartTransaction(TORQLexer& lexer) : TORQSQLCommand(lexer) {
  RequireToken(30457);
  ExpectWord(rwSTART, 30458);
  // START with nothing after it fails on its own code before TRANSACTION is looked for.
  if (AtEnd()) FailEnd(30459);
  ExpectWord(rwTRANSACTION, 30460);
  RequireEnd();
}

TORQSQLCommit::TORQSQLCommit(TORQLexer& lexer) : TORQSQLCommand(lexer) {
  RequireToken(30461);
  ExpectWord(rwCOMMIT, 30462);
  // Any words may follow; FLUSH among them asks for the flush.
  for (; !AtEnd(); Next())
    if (Is(rwFLUSH)) Flush = true;
}

TORQSQLRollback::TORQSQLRollback(TORQLexer& lexer) : TORQSQLCommand(lexer) {
  RequireToken(30463);
  ExpectWord(rwROLLBACK, 30464);
  // WORK or TRANSACTION after ROLLBACK is optional, so a bare ROLLBACK parses too.
  if (Is(rwWORK) || Is(rwTRANSACTION)) Next();
  RequireEnd();
}

}  // namespace duz
