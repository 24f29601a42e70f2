/*
 * Holds the parsing state shared by SQL statements: the current token, read from the lexer, and
 * the line and column of the last real token. At the end of input, errors still point to where the
 * command stopped. Helpers test, expect and consume tokens, and they raise native-numbered errors
 * whose end-of-input variant takes a separate code. The constructor loads the current token before
 * any parse method reads it. NestingGuard caps statement nesting per thread.
 */
#include "sqlengine/exec/statements/sql_command.h"

#include "sqlengine/sql/value/orq_variant.h"
#include "sqlengine/orq_raise.h"

namespace duz {

TORQSQLCommand::TORQSQLCommand(TORQLexer& lexer) : lexer_(lexer) { Resync(); }

void TORQSQLCommand::Execute(TORQSQLExecution&) {
  // Statements are parsed here; running them needs the engine sessions and
  // cursors they act through.
  RaiseORQ(30999, "SQL statement execution is not available");
}

// The position is kept only for real tokens, so Line and Column at the end report the last one
// seen.
bool TORQSQLCommand::Next() {
  const bool more = lexer_.GetNextToken(token_);
  if (!AtEnd()) {
    lastLine_ = token_.LineNum;
    lastColumn_ = token_.ColumnNum;
  }
  return more;
}

// Rewinds the lexer to a saved token number and reloads token_ and the position from it.
void TORQSQLCommand::Restore(int mark) {
  lexer_.SetCurrentTokenNo(mark);
  Resync();
}

void TORQSQLCommand::Resync() {
  lexer_.GetCurrentToken(token_);
  if (!AtEnd()) {
    lastLine_ = token_.LineNum;
    lastColumn_ = token_.ColumnNum;
  }
}

// Looks one token ahead without moving token_ or the saved position.
TToken TORQSQLCommand::Peek() const {
  TToken next;
  lexer_.LookNextToken(next);
  return next;
}

bool TORQSQLCommand::IsName(bool reservedAllowed) const {
  switch (token_.TokenType) {
    case tktString:
      // Operators arrive as tktString too; every other word is a name.
      for (const char* op : {"-", "+", "*", "/", "=", "<", ">", "<=", "<>", ">=", "||", "|"})
        if (token_.Text == op) return false;
      // An empty word is not a name.
      return !token_.Text.empty();
    case tktQuotedString:
    case tktBracketedString:
      return true;
    case tktReservedWord:
      return reservedAllowed;
    default:
      return false;
  }
}

int TORQSQLCommand::Line() const { return AtEnd() ? lastLine_ : token_.LineNum; }
int TORQSQLCommand::Column() const { return AtEnd() ? lastColumn_ : token_.ColumnNum; }

void TORQSQLCommand::FailEnd(int code) const {
  RaiseORQFmt(code, "Unexpected end of SQL command found at line %d, column %d", Line(), Column());
}

// At the end of input the end code and message replace the given ones. The format must take the
// token text, the line and the column, in that order.
void TORQSQLCommand::Fail(int code, const char* fmt, int endCode) const {
  if (AtEnd()) FailEnd(endCode);
  RaiseORQFmt(code, fmt, token_.Text.c_str(), Line(), Column());
}

void TORQSQLCommand::FailExpected(int code, const char* expected, int endCode) const {
  if (AtEnd()) FailEnd(endCode);
  RaiseORQFmt(code, "Token '%s' expected, but '%s' found at line %d, column %d", expected, token_.Text.c_str(), Line(),
              Column());
}

void TORQSQLCommand::FailUnexpected(int code, int endCode) const {
  Fail(code, "Unexpected token '%s' found at line %d, column %d", endCode);
}

void TORQSQLCommand::RequireToken(int blankCode) const {
  if (AtEnd()) RaiseORQ(blankCode, "Blank SQL command");
}

void TORQSQLCommand::RequireEnd() const {
  if (!AtEnd())
    RaiseORQFmt(20260, "End of SQL command expected, but '%s' found at line %d, column %d", token_.Text.c_str(), Line(),
                Column());
}

// A comma is consumed and the list goes on, a right parenthesis is consumed and the list ends, and
// anything else fails with code.
bool TORQSQLCommand::ListContinues(int code, const char* fmt, int endCode) {
  if (IsKind(tktComma)) {
    Next();
    return true;
  }
  if (!IsKind(tktRightParenthesis)) Fail(code, fmt, endCode);
  Next();
  return false;
}

void TORQSQLCommand::ExpectWord(uint16_t word, int code, int endCode) {
  if (!Is(word)) FailExpected(code, std::string(ReservedWordText(word)).c_str(), endCode);
  Next();
}

void TORQSQLCommand::ExpectKind(TTokenType kind, const char* text, int code, int endCode) {
  if (!IsKind(kind)) FailExpected(code, text, endCode);
  Next();
}

// A built token takes the line and column of `at`, so errors about it point there.
TToken MakeToken(TTokenType type, std::string text, const TToken& at, uint16_t word) {
  TToken t;
  t.TokenType = type;
  t.ReservedWord = word;
  t.Text = std::move(text);
  t.LineNum = at.LineNum;
  t.ColumnNum = at.ColumnNum;
  return t;
}

std::string NameText(const TToken& token) {
  // A parameter used as a name gives its value's text and is marked as shaping the statement.
  if (token.TokenType == tktParameter && token.ParamValue) {
    token.ParamValue->ShapesStatement = true;
    return token.ParamValue->AsString();
  }
  return token.Text;
}

}  // namespace duz

namespace duz {
namespace {
// Each thread counts its own depth.
thread_local int statementDepth = 0;
constexpr int kMaxStatementDepth = 64;
}  // namespace

TORQSQLCommand::NestingGuard::NestingGuard(const TORQSQLCommand& command) {
  if (++statementDepth > kMaxStatementDepth) {
    // The count is undone here because the destructor does not run when the constructor throws.
    --statementDepth;
    RaiseORQFmt(30997, "SQL command nested too deeply at line %d, column %d", command.Line(), command.Column());
  }
}

TORQSQLCommand::NestingGuard::~NestingGuard() { --statementDepth; }

std::vector<std::string> TORQSQLCommand::ParseNameList(const TORQNameListCodes& codes) {
  // An Open code of zero means no opening parenthesis is expected.
  if (codes.Open) ExpectKind(tktLeftParenthesis, "(", codes.Open, codes.End);
  std::vector<std::string> names;
  for (;;) {
    // The list needs at least one name, so "()" fails with codes.Name.
    if (!IsName(true)) Fail(codes.Name, "Field name expected, but '%s' found at line %d, column %d", codes.End);
    names.push_back(token_.Text);
    Next();
    if (!ListContinues(codes.Separator, "')' or ',' symbol expected, but '%s' found at line %d, column %d", codes.End))
      return names;
  }
}

}  // namespace duz
