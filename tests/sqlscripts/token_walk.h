// Token walking over one lexed statement: where each select list, its items
// and the WHERE condition begin, found by keywords at parenthesis depth 0.
#pragma once

#include <string>
#include <vector>

#include "sqlengine/sql/lexer/lexer.h"

namespace duz::test {

inline std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Token numbers of every depth-0 reserved word `word` in `cmd` at or after `from`.
inline std::vector<int> TopLevelWords(const TSQLCommand& cmd, uint16_t word, int from = 0, int to = -1) {
  std::vector<int> found;
  int depth = 0;
  if (to < 0) to = cmd.NumTokens();
  for (int i = from; i < to; ++i) {
    const TToken& t = cmd.Tokens[static_cast<size_t>(i)];
    if (t.TokenType == tktLeftParenthesis) ++depth;
    if (t.TokenType == tktRightParenthesis) --depth;
    if (depth == 0 && IsReservedWord(t, word)) found.push_back(i);
  }
  return found;
}

// Start token of each item between `first` and `end` separated by depth-0 commas.
inline std::vector<int> ItemStarts(const TSQLCommand& cmd, int first, int end) {
  std::vector<int> starts{first};
  int depth = 0;
  for (int i = first; i < end; ++i) {
    const TToken& t = cmd.Tokens[static_cast<size_t>(i)];
    if (t.TokenType == tktLeftParenthesis) ++depth;
    if (t.TokenType == tktRightParenthesis) --depth;
    if (depth == 0 && t.TokenType == tktComma) starts.push_back(i + 1);
  }
  return starts;
}

}  // namespace duz::test
