/*
 * Parses UPDATE: the named table, then either assignments or a parenthesized column list set from
 * one subquery. It then builds a separate SELECT * over the same table from tokens of its own plus
 * the statement's remaining WHERE tokens, and parses that as a query. BuildQuery must run after
 * the SET part, since the mark taken there is where the copied tokens begin.
 */
#include "sqlengine/exec/statements/sql_update.h"

#include "sqlengine/exec/statements/sql_union.h"
#include "sqlengine/orq_raise.h"

namespace duz {

TORQSQLUpdate::~TORQSQLUpdate() = default;

TORQSQLUpdate::TORQSQLUpdate(TORQLexer& lexer) : TORQSQLCommand(lexer) {
  RequireToken(30216);
  // The generated query tokens are built from the UPDATE token.
  const TToken head = token_;
  Next();
  TORQNamedTableCodes codes;
  codes.Name = 30217;
  codes.SecondName = 30217;
  ParseNamedTable(Table, codes);
  ExpectWord(rwSET, 30220);
  // A parenthesis right after SET selects the form ( columns ) = ( SELECT ... ).
  if (IsKind(tktLeftParenthesis))
    ParseSubqueryForm();
  else
    ParseAssignments();
  // From this token on, everything goes to the internal query, so only WHERE or the end may
  // follow; SET a = 1 b = 2 fails here at b, expecting a comma.
  const int whereToken = Mark();
  if (!AtEnd() && !Is(rwWHERE)) FailExpected(30222, ",");
  BuildQuery(head, whereToken);
}

void TORQSQLUpdate::ParseSubqueryForm() {
  Next();
  for (;;) {
    if (!IsName(true)) Fail(30219, "Field name expected, but '%s' found at line %d, column %d");
    SubqueryColumns.push_back(token_.Text);
    Next();
    if (!IsKind(tktComma)) break;
    Next();
  }
  ExpectKind(tktRightParenthesis, ")", 30494);
  if (!IsSymbol("=")) FailExpected(30495, "=");
  Next();
  const TToken start = token_;
  SubqueryLine = start.LineNum;
  SubqueryColumn = start.ColumnNum;
  Subquery = NewExpression();
  const bool parsed = Subquery->ParseValue(lexer_);
  // ParseValue read from the shared lexer, so this command catches up before checking the result.
  Resync();
  // A value that parses but is not a subquery is reported as expected SELECT at its first token.
  if (!parsed || !Subquery->Subquery())
    RaiseORQFmt(30496, "Token '%s' expected, but '%s' found at line %d, column %d", "SELECT", start.Text.c_str(),
                start.LineNum, start.ColumnNum);
}

void TORQSQLUpdate::ParseAssignments() {
  for (;;) {
    if (!IsName(true)) Fail(30219, "Field name expected, but '%s' found at line %d, column %d");
    TORQSQLAssignment a;
    a.Column = token_.Text;
    Next();
    // Only the part after the dot is kept; the qualifier is not checked against the table.
    if (IsKind(tktDot)) {  // table.column
      Next();
      if (!IsName(true)) Fail(30219, "Field name expected, but '%s' found at line %d, column %d");
      a.Column = token_.Text;
      Next();
    }
    if (!IsSymbol("=")) FailExpected(30221, "=");
    Next();
    const TToken start = token_;
    a.Value = NewExpression();
    const bool parsed = a.Value->ParseValue(lexer_);
    Resync();
    if (!parsed)
      RaiseORQFmt(30160, "Expression expected, but '%s' found at line %d, column %d", start.Text.c_str(),
                  start.LineNum, start.ColumnNum);
    Assignments.push_back(std::move(a));
    if (!IsKind(tktComma)) return;
    Next();
    // A trailing comma at the end of the statement fails here.
    if (AtEnd()) FailEnd(30223);
  }
}

void TORQSQLUpdate::BuildQuery(const TToken& head, int whereToken) {
  // An empty lexer with one command receives the generated tokens.
  QueryLexer = std::make_unique<TORQLexer>("");
  QueryLexer->AddCommand();
  QueryLexer->AddToken(MakeToken(tktReservedWord, "select", head, rwSELECT));
  QueryLexer->AddToken(MakeToken(tktString, "*", head));
  QueryLexer->AddToken(MakeToken(tktReservedWord, "from", head, rwFROM));
  // MEMORY, database, alias and password are copied so the internal query opens the same table the
  // UPDATE named.
  if (Table.InMemory) QueryLexer->AddToken(MakeToken(tktReservedWord, "MEMORY", head, rwMEMORY));
  if (!Table.DatabaseName.empty()) {
    QueryLexer->AddToken(MakeToken(tktQuotedString, Table.DatabaseName, head));
    QueryLexer->AddToken(MakeToken(tktDot, ".", head));
  }
  // Bracketed, so that no table name reads as a keyword or an alias.
  QueryLexer->AddToken(MakeToken(tktBracketedString, Table.TableName, head));
  if (!Table.Alias.empty()) QueryLexer->AddToken(MakeToken(tktBracketedString, Table.Alias, head));
  if (Table.HasPassword) {
    QueryLexer->AddToken(MakeToken(tktReservedWord, "PASSWORD", head, rwPASSWORD));
    QueryLexer->AddToken(MakeToken(tktQuotedString, Table.Password, head));
  }
  const TSQLCommand& statement = lexer_.Command(lexer_.CurrentCommandNo());
  // The WHERE clause, if any, is appended token by token unchanged.
  for (int i = whereToken; i < statement.NumTokens(); ++i) QueryLexer->AddToken(statement.Tokens[static_cast<size_t>(i)]);
  QueryLexer->SetCurrentTokenNo(0);
  Query = std::make_unique<TORQSQLUnion>(*QueryLexer);
  // The outer lexer skips to the command's end, since the internal query took the remaining
  // tokens.
  lexer_.SetCurrentTokenNo(statement.NumTokens());
  Resync();
}

}  // namespace duz
