/*
 * Wraps the scanned statements in a cursor: current_ picks the statement, and each statement's
 * CurrentToken picks the token within it. The whole text is scanned in the constructor, which
 * leaves current_ at -1, so GetNextCommand must be called before any token can be read. AddCommand
 * and AddToken build statements by hand on the same cursor.
 */
#include "sqlengine/sql/lexer/lexer.h"

#include "sqlengine/sql/lexer/scanner.h"

namespace duz {

TORQLexer::TORQLexer(std::string_view sql, bool noParams, const TORQSQLParams* params)
    : sql_(sql), noParams_(noParams), params_(params) {
  ScanSql(sql_, noParams_, params_, commands_);
}

TSQLCommand* TORQLexer::Current() {
  return current_ >= 0 && current_ < CommandCount() ? &commands_[static_cast<size_t>(current_)] : nullptr;
}

const TSQLCommand* TORQLexer::Current() const {
  return current_ >= 0 && current_ < CommandCount() ? &commands_[static_cast<size_t>(current_)] : nullptr;
}

bool TORQLexer::GetNextCommand() {
  // current_ stops at CommandCount, so further calls past the last statement keep returning false.
  if (current_ < CommandCount()) ++current_;
  return current_ < CommandCount();
}

bool TORQLexer::TokenAt(int n, TToken& token) const {
  const TSQLCommand* cmd = Current();
  // Any position outside the statement, negative ones included, yields a default token and false.
  if (cmd && n >= 0 && n < cmd->NumTokens()) {
    token = cmd->Tokens[static_cast<size_t>(n)];
    return true;
  }
  token = TToken();
  return false;
}

bool TORQLexer::GetCurrentToken(TToken& token) const {
  const TSQLCommand* cmd = Current();
  return TokenAt(cmd ? cmd->CurrentToken : -1, token);
}

bool TORQLexer::GetNextToken(TToken& token) {
  TSQLCommand* cmd = Current();
  if (!cmd) {
    token = TToken();
    return false;
  }
  bool found = TokenAt(cmd->CurrentToken + 1, token);
  // The position moves even past the end, so a further GetNextToken still reports false until
  // SetCurrentTokenNo moves it back.
  ++cmd->CurrentToken;
  return found;
}

bool TORQLexer::LookNextToken(TToken& token) const {
  const TSQLCommand* cmd = Current();
  return TokenAt(cmd ? cmd->CurrentToken + 1 : -1, token);
}

int TORQLexer::GetCurrentTokenNo() const {
  const TSQLCommand* cmd = Current();
  return cmd ? cmd->CurrentToken : 0;
}

bool TORQLexer::SetCurrentTokenNo(int n, TToken& token) {
  SetCurrentTokenNo(n);
  return GetCurrentToken(token);
}

bool TORQLexer::SetCurrentTokenNo(int n) {
  TSQLCommand* cmd = Current();
  if (!cmd) return false;
  // An out-of-range n is stored as given; later reads fail until the position is moved back.
  cmd->CurrentToken = n;
  return n >= 0 && n < cmd->NumTokens();
}

void TORQLexer::AddCommand() {
  commands_.emplace_back();
  current_ = CommandCount() - 1;
}

void TORQLexer::AddToken(const TToken& token) {
  // With no current statement, for example right after construction, a new statement is started
  // first.
  if (!Current()) AddCommand();
  TSQLCommand* cmd = Current();
  cmd->Tokens.push_back(token);
  cmd->CurrentToken = cmd->NumTokens() - 1;
}

}  // namespace duz
