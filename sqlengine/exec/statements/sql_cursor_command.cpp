/*
 * Parses "ORDER BY item [ASC|DESC], ..." into OrderBy, where an item is an integer, a parameter, a
 * column or a qualified column.
 */
#include "sqlengine/exec/statements/sql_cursor_command.h"

namespace duz {

void TORQSQLCursorCommand::ParseOrderBy() {
  Next();
  ExpectWord(rwBY, 30188);
  for (bool first = true;; first = false) {
    TORQSortSpecification item;
    // An integer or parameter item is stored as its text in Column.
    if (IsKind(tktInt) || IsKind(tktParameter)) {
      item.Column = NameText(token_);
    } else if (IsName(false)) {
      item.Column = token_.Text;
      // Peek checks for the dot without moving, so "t.c" gives Qualifier "t" and Column "c" while
      // a lone "c" leaves Qualifier empty.
      if (Peek().TokenType == tktDot) {
        Next();
        Next();
        if (!IsName(true)) Fail(30187, "Field name expected, but '%s' found at line %d, column %d");
        item.Qualifier = item.Column;
        item.Column = token_.Text;
      }
    } else {
      Fail(first ? 30190 : 30191, "Sort specification expected, but '%s' found at line %d, column %d");
    }
    Next();
    bool direction = false;
    if (Is(rwASC) || Is(rwDESC)) {
      item.Descending = Is(rwDESC);
      direction = true;
      Next();
    }
    OrderBy.push_back(item);
    if (IsKind(tktComma)) {
      Next();
      continue;
    }
    // The clause ends where the statement, a bracket or the next keyword does.
    if (AtEnd() || IsKind(tktRightParenthesis) || IsKind(tktReservedWord)) return;
    // The error code tells whether the stray token came after a direction word or straight after
    // the column.
    FailUnexpected(direction ? 30189 : 30186);
  }
}

}  // namespace duz
