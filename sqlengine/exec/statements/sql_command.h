// Base of every SQL command: the statement's tokens through the lexer, a copy
// of the current token, the parse helpers every command shares, and the
// entry point by which the processor runs the command.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sqlengine/exec/statements/sql_field_defs.h"
#include "sqlengine/exec/statements/subquery_host.h"
#include "sqlengine/exec/statements/named_table.h"
#include "sqlengine/sql/expr/expression.h"
#include "sqlengine/session/cursor.h"
#include "sqlengine/sql/lexer/lexer.h"

namespace duz {

class TORQCursor;
class TORQLocalSession;

// What the processor hands a command when it runs it, and what the command
// reports back.
struct TORQSQLExecution {
  TORQLocalSession* Session = nullptr;  // the query's database
  bool ExclusiveDatabase = false;       // the database is open exclusively
  bool OpenResult = false;      // the query component wants a result set
  bool LiveRequested = false;   // an editable view of a single table
  bool InMemory = false;        // the query component works in memory
  bool ReadOnlyResult = false;  // out: the result cannot be edited
  std::unique_ptr<TORQCursor> ResultCursor;  // out: the last query's result
};

class TORQSQLCommand {
 public:
  explicit TORQSQLCommand(TORQLexer& lexer);
  virtual ~TORQSQLCommand() = default;
  TORQSQLCommand(const TORQSQLCommand&) = delete;
  TORQSQLCommand& operator=(const TORQSQLCommand&) = delete;

  // Runs the parsed statement and sets RowsAffected.
  virtual void Execute(TORQSQLExecution& execution);
  // Rows changed by the last Execute.
  int32_t RowsAffected() const { return rowsAffected_; }
  // Query commands give a result; the others none.
  virtual bool HasResult() const { return false; }
  // Where the sub-queries of this command's expressions find their runner.
  TORQSQLSubqueryHost& SubqueryHost() { return host_; }

 protected:
  // ---- token cursor ----
  // Advances to the next token; false at the end of the statement.
  bool Next();
  bool AtEnd() const { return token_.TokenType == tktNone; }
  bool Is(uint16_t word) const { return IsReservedWord(token_, word); }
  bool IsKind(TTokenType kind) const { return token_.TokenType == kind; }
  bool IsSymbol(const char* text) const { return token_.TokenType == tktString && token_.Text == text; }
  // An identifier, quoted or bracketed name (and a reserved word when allowed).
  bool IsName(bool reservedAllowed) const;
  int Mark() const { return lexer_.GetCurrentTokenNo(); }
  void Restore(int mark);
  // Re-reads the current token after another parser moved the lexer.
  void Resync();
  // The token after the current one, without moving.
  TToken Peek() const;

  // ---- errors at the current token ----
  // "Unexpected end of SQL command found at line %d, column %d".
  [[noreturn]] void FailEnd(int code) const;
  // A message of the form "... '%s' found at line %d, column %d" with the
  // current token; at the end of the statement the end message with `endCode`.
  [[noreturn]] void Fail(int code, const char* fmt, int endCode = 30161) const;
  // "Token '%s' expected, but '%s' found at line %d, column %d".
  [[noreturn]] void FailExpected(int code, const char* expected, int endCode = 30161) const;
  // "Unexpected token '%s' found at line %d, column %d".
  [[noreturn]] void FailUnexpected(int code, int endCode = 30161) const;
  // "Blank SQL command" when the statement has no token at all.
  void RequireToken(int blankCode) const;
  // "End of SQL command expected, but '%s' found ..." unless at the end.
  void RequireEnd() const;
  // After an item of a parenthesised list: true on "," (taken), false on
  // ")" (taken); anything else fails with the message and code given.
  bool ListContinues(int code, const char* fmt, int endCode = 30161);
  // Takes the word and moves on, or fails with the token-expected message.
  void ExpectWord(uint16_t word, int code, int endCode = 30161);
  void ExpectKind(TTokenType kind, const char* text, int code, int endCode = 30161);

  int Line() const;
  int Column() const;

  // ---- shared grammar ----
  // [MEMORY] name [. name] [[AS] alias] [PASSWORD 'text'].
  void ParseNamedTable(TORQNamedTable& table, const TORQNamedTableCodes& codes);
  // "( column [ASC|DESC|CASE|NOCASE], ... )" on the "(".
  void ParseIndexColumns(TORQIndex& index, bool passwordAllowed, int endCode);
  // An expression whose sub-queries are parsed by this statement.
  std::unique_ptr<TORQExpression> NewExpression();
  // WHERE, HAVING, ON: the condition after the current token's keyword.
  std::unique_ptr<TORQExpression> ParseCondition();

  // Codes of a parenthesised name list "( name, name, ... )".
  struct TORQNameListCodes {
    int Open;           // token-expected "(" (0: the caller has taken the "(")
    int Name;           // "Field name expected ..."
    int Separator;      // "')' or ',' symbol expected ..."
    int End = 30161;    // the statement ends inside the list
  };
  // Names are identifiers, quoted, bracketed names or reserved words.
  std::vector<std::string> ParseNameList(const TORQNameListCodes& codes);

  // Bounds the nesting of queries and parenthesised parts, so that a hostile
  // text ends in an error instead of exhausting the stack.
  class NestingGuard {
   public:
    explicit NestingGuard(const TORQSQLCommand& command);
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
  };

  TORQSQLSubqueryHost host_;

  TORQLexer& lexer_;
  TToken token_;
  int32_t rowsAffected_ = 0;

 private:
  int lastLine_ = 1;
  int lastColumn_ = 1;
};

// Text of a name token: a parameter gives its value as text.
std::string NameText(const TToken& token);

// A token made by a statement for a query of its own, placed at `at`.
TToken MakeToken(TTokenType type, std::string text, const TToken& at, uint16_t word = rwAny);

}  // namespace duz
