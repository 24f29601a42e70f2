/*
 * Parses the grammar pieces that several commands share: a named table with optional MEMORY,
 * database, alias and password; an index column list; and the condition after WHERE, HAVING or ON.
 * Each parser starts on the current token and leaves token_ on the first token after what it took.
 * A condition is read by an expression that moves lexer_ itself, so Resync must follow it before
 * token_ is trusted again.
 */
#include "sqlengine/exec/statements/sql_command.h"

namespace duz {

// Example: "MEMORY db.t AS x PASSWORD 'p'" gives InMemory true, DatabaseName "db", TableName "t",
// Alias "x" and Password "p".
void TORQSQLCommand::ParseNamedTable(TORQNamedTable& table, const TORQNamedTableCodes& codes) {
  if (Is(rwMEMORY)) {
    table.InMemory = true;
    Next();
  }
  // After MEMORY the error can carry its own code; a zero AfterMemory falls back to the plain name
  // code.
  const int nameCode = table.InMemory && codes.AfterMemory ? codes.AfterMemory : codes.Name;
  if (!IsName(true) && !IsKind(tktParameter)) Fail(nameCode, "Table name expected, but '%s' found at line %d, column %d");
  table.TableName = NameText(token_);
  // A table has a name: "" or a parameter without a value names none.
  if (table.TableName.empty()) Fail(codes.Empty ? codes.Empty : nameCode, "Table name expected, but '%s' found at line %d, column %d");
  Next();
  // With a dot, the first name moves to DatabaseName and the second becomes the table, so "a.b"
  // gives database "a" and table "b".
  if (IsKind(tktDot)) {
    Next();
    if (!IsName(true) && !IsKind(tktParameter))
      Fail(codes.SecondName, "Table name expected, but '%s' found at line %d, column %d");
    table.DatabaseName = table.TableName;
    table.TableName = NameText(token_);
    Next();
  }
  if (codes.AliasAllowed) {
    if (Is(rwAS)) {
      Next();
      if (!IsName(false) && !IsKind(tktParameter))
        Fail(codes.Alias, "Field pseudonym expected, but '%s' found at line %d, column %d");
      table.Alias = NameText(token_);
      Next();
    } else if ((IsKind(tktString) && IsName(false)) || IsKind(tktBracketedString) || IsKind(tktParameter)) {
      table.Alias = NameText(token_);
      Next();
    }
  }
  if (Is(rwPASSWORD)) {
    Next();
    if (!IsKind(tktQuotedString) && !IsKind(tktParameter))
      Fail(codes.Password,
           "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d");
    table.Password = NameText(token_);
    // HasPassword records that the clause was given, whatever the password text is.
    table.HasPassword = true;
    Next();
  }
}

// Called on the "(", which the first Next skips; PASSWORD may stand among the columns only when
// passwordAllowed is true.
void TORQSQLCommand::ParseIndexColumns(TORQIndex& index, bool passwordAllowed, int endCode) {
  Next();
  for (;;) {
    if (passwordAllowed && Is(rwPASSWORD)) {
      Next();
      if (!IsKind(tktQuotedString) && !IsKind(tktParameter))
        Fail(30275, "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d",
             endCode);
      index.Password = NameText(token_);
      Next();
    } else {
      if (!IsName(true)) Fail(30274, "Field name expected, but '%s' found at line %d, column %d", endCode);
      TORQSQLIndexField field;
      field.Name = token_.Text;
      Next();
      // Any number of modifiers may follow a column, and the last of each pair wins: "a DESC ASC"
      // ends ascending.
      for (;; Next()) {
        if (Is(rwASC))
          field.Descending = false;
        else if (Is(rwDESC))
          field.Descending = true;
        else if (Is(rwCASE))
          field.CaseInsensitive = false;
        else if (Is(rwNOCASE))
          field.CaseInsensitive = true;
        else
          break;
      }
      index.Fields.push_back(field);
    }
    // ListContinues takes the "," and loops, or takes the ")" and returns with token_ past the
    // list.
    if (!ListContinues(30276, "')' or ',' symbol expected, but '%s' found at line %d, column %d", endCode)) return;
  }
}

// Setting Host makes sub-queries inside the expression run through this command's host_.
std::unique_ptr<TORQExpression> TORQSQLCommand::NewExpression() {
  TORQExpressionOptions options;
  options.Host = &host_;
  return std::make_unique<TORQExpression>(options);
}

std::unique_ptr<TORQExpression> TORQSQLCommand::ParseCondition() {
  Next();  // the keyword
  auto e = NewExpression();
  e->ParseSearchCondition(lexer_);
  // Without Resync token_ would still hold the keyword's successor, not the token after the
  // condition.
  Resync();
  return e;
}

}  // namespace duz
