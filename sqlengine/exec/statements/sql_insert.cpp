/*
 * Parses INSERT INTO: a target table without alias, an optional column list, then either VALUES
 * rows or a query, and RequireEnd makes sure nothing follows. Rows are parsed as expressions and
 * each is checked against the column count before it is stored. The query form is a union parser
 * reading the same lexer, so token_ is resynced after it.
 */
#include "sqlengine/exec/statements/sql_insert.h"

#include "sqlengine/exec/statements/sql_union.h"
#include "sqlengine/orq_raise.h"

namespace duz {

TORQSQLInsert::~TORQSQLInsert() = default;

TORQSQLInsert::TORQSQLInsert(TORQLexer& lexer) : TORQSQLCommand(lexer) {
  // Codes 30204 and 30203 distinguish a blank statement from one ending after INSERT.
  RequireToken(30204);
  Next();
  ExpectWord(rwINTO, 30206, 30203);
  TORQNamedTableCodes codes;
  codes.Name = 30207;
  codes.SecondName = 30208;
  codes.AfterMemory = 30209;
  codes.Empty = 30493;
  codes.Password = 30210;
  codes.AliasAllowed = false;
  ParseNamedTable(Table, codes);
  if (IsKind(tktLeftParenthesis)) {
    // A "(" followed by SELECT is a parenthesised query rather than a column list; Peek keeps both
    // readings open.
    if (IsReservedWord(Peek(), rwSELECT)) {
      ParseQuery();
      RequireEnd();
      return;
    }
    Next();
    // Open is 0 because Next has already taken the "(".
    Columns = ParseNameList({0, 2156, 30212, 30213});
  }
  if (Is(rwVALUES)) {
    ParseRows();
  } else if (Is(rwSELECT) || IsKind(tktLeftParenthesis)) {
    ParseQuery();
  } else {
    FailExpected(30211, "VALUES", 30203);
  }
  RequireEnd();
}

void TORQSQLInsert::ParseRows() {
  Next();
  for (;;) {
    if (!IsKind(tktLeftParenthesis)) Fail(30214, "'(' symbol expected, but '%s' found at line %d, column %d", 30203);
    // The opening "(" is kept so a count mismatch points at the start of the row.
    const TToken open = token_;
    Next();
    std::vector<std::unique_ptr<TORQExpression>> row;
    for (;;) {
      if (AtEnd()) FailEnd(30203);
      const TToken start = token_;
      auto e = NewExpression();
      const bool parsed = e->ParseValue(lexer_);
      // ParseValue moves lexer_ itself, so token_ is refreshed before the "," or ")" test.
      Resync();
      if (!parsed)
        RaiseORQFmt(30357, "Error parsing parameter '%s' at line %d, column %d", start.Text.c_str(), start.LineNum,
                    start.ColumnNum);
      row.push_back(std::move(e));
      if (IsKind(tktComma)) {
        Next();
        continue;
      }
      if (IsKind(tktRightParenthesis)) break;
      if (AtEnd()) FailEnd(30203);
      RaiseORQFmt(30357, "Error parsing parameter '%s' at line %d, column %d", token_.Text.c_str(), Line(), Column());
    }
    Next();
    // Every row is checked before anything is written, so a row that does not
    // fit the column list cannot land in the wrong columns.
    if (!Columns.empty() && Columns.size() != row.size())
      RaiseORQFmt(20259,
                  "Number of field names does not equal the number of field values: %d <> %d. Found at line %d, column "
                  "%d",
                  static_cast<int>(Columns.size()), static_cast<int>(row.size()), open.LineNum, open.ColumnNum);
    Rows.push_back(std::move(row));
    // A "," after the row's ")" starts another row; anything else ends the list and the
    // constructor's RequireEnd judges it.
    if (!IsKind(tktComma)) return;
    Next();
  }
}

void TORQSQLInsert::ParseQuery() {
  if (IsKind(tktLeftParenthesis)) {
    const TToken open = token_;
    Next();
    Query = std::make_unique<TORQSQLUnion>(lexer_, true);
    Resync();
    // The error names the line and column of the "(" whose closing bracket is missing.
    if (!IsKind(tktRightParenthesis))
      RaiseORQFmt(20256, "Missing symbol ')' at line %d, column %d", open.LineNum, open.ColumnNum);
    Next();
    return;
  }
  Query = std::make_unique<TORQSQLUnion>(lexer_, true);
  Resync();
}

}  // namespace duz
