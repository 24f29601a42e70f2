/*
 * Parses CREATE [UNIQUE] INDEX and DROP INDEX inside the constructors, filling the command's table
 * and index fields; RequireEnd then rejects any trailing tokens. CREATE INDEX copies an index
 * password onto the table name so the table can be opened with it. DROP INDEX reads a dotted name
 * of two or three parts, of which the last is the index.
 */
#include "sqlengine/exec/statements/ddl_index.h"

#include "sqlengine/orq_raise.h"

namespace duz {


TORQDDLCreateIndex::TORQDDLCreateIndex(TORQLexer& lexer) : TORQSQLCommand(lexer) {
  constexpr int kEnd = 30277;
  Next();  // CREATE
  if (Is(rwUNIQUE)) {
    Index.Unique = true;
    Next();
    // UNIQUE must be followed by INDEX. Without UNIQUE, the INDEX token is skipped by the next
    // Next without a check.
    if (!Is(rwINDEX)) Fail(30268, "'INDEX' keyword expected, but '%s' found at line %d, column %d", kEnd);
  }
  Next();  // INDEX
  if (!IsName(true)) Fail(30269, "index name expected, but '%s' found at line %d, column %d", kEnd);
  Index.Name = token_.Text;
  Next();
  if (!Is(rwON))
    Fail(IsKind(tktReservedWord) ? 30270 : 30271, "'ON' keyword expected, but '%s' found at line %d, column %d", kEnd);
  Next();
  ParseNamedTable(Table, DDLNamedTableCodes());
  if (!IsKind(tktLeftParenthesis)) Fail(30273, "'(' symbol expected, but '%s' found at line %d, column %d", 30278);
  ParseIndexColumns(Index, true, 30278);
  if (!Index.Password.empty()) {
    Table.Password = Index.Password;
    Table.HasPassword = true;
  }
  RequireEnd();
}

TORQDDLDropIndex::TORQDDLDropIndex(TORQLexer& lexer) : TORQSQLCommand(lexer) {
  constexpr int kEnd = 30281;
  Next();  // DROP
  Next();  // INDEX
  std::vector<TToken> names;
  for (;;) {
    if (!IsName(true)) Fail(30498, "Table name expected, but '%s' found at line %d, column %d", kEnd);
    names.push_back(token_);
    Next();
    // At most three parts are read. For example, db.orders.ix gives database db, table orders and
    // index ix, while a single name raises 30498 because no table was given.
    if (names.size() == 3 || !IsKind(tktDot)) break;
    Next();
  }
  if (names.size() == 1)
    RaiseORQFmt(30498, "Table name expected, but '%s' found at line %d, column %d", names[0].Text.c_str(),
                names[0].LineNum, names[0].ColumnNum);
  IndexName = names.back().Text;
  Table.TableName = names[names.size() - 2].Text;
  if (names.size() == 3) Table.DatabaseName = names[0].Text;
  if (Is(rwPASSWORD)) {
    Next();
    if (!IsKind(tktQuotedString) && !IsKind(tktParameter))
      Fail(30282, "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d",
           kEnd);
    Table.Password = NameText(token_);
    Table.HasPassword = true;
    Next();
  }
  RequireEnd();
}

}  // namespace duz
