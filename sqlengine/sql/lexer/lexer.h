// The SQL lexer: splits a whole SQL text into statements of tokens at
// construction, binding every parameter reference to its value, and then
// serves the tokens to the parser through a cursor.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/sql/lexer/token.h"

namespace duz {

class TORQSQLParams;

class TORQLexer {
 public:
  // Tokenises `sql` completely. With `noParams` set, ':' and '?' words stay
  // plain tktString tokens and nothing is bound (test-parsing of expressions).
  // `params` may be null. Raises EORQException on a lexical error.
  explicit TORQLexer(std::string_view sql, bool noParams = false, const TORQSQLParams* params = nullptr);

  // Statements; 0 when the text held no token at all.
  int CommandCount() const { return static_cast<int>(commands_.size()); }
  const TSQLCommand& Command(int index) const { return commands_.at(static_cast<size_t>(index)); }
  int CurrentCommandNo() const { return current_; }

  // Makes the next statement current; false when there is none.
  bool GetNextCommand();
  // The current token of the current statement; false and a tktNone token past the end.
  bool GetCurrentToken(TToken& token) const;
  // The token after the current one (tktNone past the end); advances in every case.
  bool GetNextToken(TToken& token);
  // As GetNextToken without advancing.
  bool LookNextToken(TToken& token) const;
  int GetCurrentTokenNo() const;
  // Moves to token `n` and returns it as GetCurrentToken does.
  bool SetCurrentTokenNo(int n, TToken& token);
  // Moves to token `n`; true when `n` lies inside the statement.
  bool SetCurrentTokenNo(int n);

  // Appends an empty statement and makes it current.
  void AddCommand();
  // Appends a copy of `token` to the current statement and makes it current.
  void AddToken(const TToken& token);

 private:
  TSQLCommand* Current();
  const TSQLCommand* Current() const;
  bool TokenAt(int n, TToken& token) const;

  std::string sql_;
  bool noParams_;
  const TORQSQLParams* params_;
  std::vector<TSQLCommand> commands_;
  int current_ = -1;
};

}  // namespace duz
