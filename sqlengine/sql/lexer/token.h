// Tokens and statements produced by the SQL lexer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/sql/lexer/reserved_words.h"
#include "sqlengine/sql/lexer/sql_params.h"

namespace duz {

enum TTokenType : uint8_t {
  tktNone = 0,             // no token (past the end of a statement)
  tktString = 1,           // unquoted word, operator, or back-quoted name
  tktQuotedString = 2,     // text in single or double quotes
  tktBracketedString = 3,  // name in square brackets
  tktInt = 4,              // number without decimal point or exponent
  tktFloat = 5,            // number with a decimal point or an exponent
  tktReservedWord = 6,     // word of the reserved-word table
  tktParameter = 7,        // :name, :"name" or ?
  tktLeftParenthesis = 8,
  tktRightParenthesis = 9,
  tktComma = 10,
  tktDot = 11,
};

// Name of a token kind for diagnostics ("tktInt"); "unknown" outside the range.
std::string_view TokenTypeName(int type);

struct TToken {
  TTokenType TokenType = tktNone;
  // Identity of the reserved word (1..291), rwAny for every other token.
  uint16_t ReservedWord = rwAny;
  // Quoted and bracketed text without its quotes; a parameter's name.
  std::string Text;
  // For a parameter: this occurrence's own copy of the bound value.
  std::shared_ptr<TORQParamUse> ParamValue;
  // 1-based position of the first character (the opening quote if quoted).
  int32_t LineNum = 0;
  int32_t ColumnNum = 0;
};

// True when the token is a reserved word with the given identity, or any
// reserved word when `word` is rwAny.
inline bool IsReservedWord(const TToken& token, uint16_t word) {
  return token.TokenType == tktReservedWord && (word == rwAny || token.ReservedWord == word);
}

// One statement of a script: its tokens and a cursor over them.
struct TSQLCommand {
  std::vector<TToken> Tokens;
  int CurrentToken = 0;
  int NumTokens() const { return static_cast<int>(Tokens.size()); }
};

}  // namespace duz
