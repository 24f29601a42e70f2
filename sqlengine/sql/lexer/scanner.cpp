/*
 * Splits SQL text into statements of tokens in one left-to-right pass. Run ends the pending token
 * at comments, semicolons and white space, extends it with a character StartsNewToken accepts, and
 * otherwise starts a new one. Complete classifies a finished token, binding parameters and marking
 * reserved words, and appends it to the last statement in out_, which BeginToken creates only on a
 * statement's first token. EndStatement runs at each ';' and at the end of the text, raising on
 * unbalanced parentheses or an unterminated quote.
 */
#include "sqlengine/sql/lexer/scanner.h"

#include <string>

#include "sqlengine/sql/lexer/ascii.h"
#include "sqlengine/sql/lexer/sql_params.h"
#include "sqlengine/orq_raise.h"

namespace duz {
namespace {

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Scanner {
 public:
  Scanner(std::string_view text, bool noParams, const TORQSQLParams* params, std::vector<TSQLCommand>& out)
      : text_(text), noParams_(noParams), params_(params), out_(out) {}

  void Run() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '-' && Peek(1) == '-') {
        // Each branch that leaves a token calls Complete first, so "a--x" still yields the word a
        // before the comment.
        Complete();
        SkipLineComment();
      } else if (c == '/' && Peek(1) == '*') {
        Complete();
        SkipBlockComment();
      } else if (c == ';') {
        Complete();
        Advance();
        EndStatement();
      } else if (IsWhite(c)) {
        Complete();
        Advance();
      } else if (inToken_ && !StartsNewToken(c)) {
        Append(c);
      } else {
        Complete();
        StartToken(c);
      }
    }
    Complete();
    EndStatement();
  }

 private:
  // The character `ahead` positions after the current one; NUL past the end
  // (a NUL inside the text never forms a two-character symbol either).
  char Peek(size_t ahead) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

  // Consumes one character: a line feed starts a new line, a carriage return
  // moves nothing, everything else (tab included) moves one column.
  void Advance() {
    char c = text_[pos_++];
    if (c == '\n') {
      ++line_;
      col_ = 1;
    } else if (c != '\r') {
      ++col_;
    }
  }

  void SkipLineComment() {
    // The line is counted when the comment starts; its line feed goes with it.
    ++line_;
    col_ = 1;
    while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    // The line feed is consumed without Advance, which would count the line a second time.
    if (pos_ < text_.size()) ++pos_;
  }

  void SkipBlockComment() {
    Advance();
    Advance();
    while (pos_ < text_.size()) {
      if (text_[pos_] == '*' && Peek(1) == '/') {
        Advance();
        Advance();
        return;
      }
      Advance();
    }
  }

  bool StartsNewToken(char c) const {
    switch (c) {
      case '>': case '<': case '=': case '(': case ')': case ',':
      case '/': case '*': case ':': case '?': case '|':
        return true;
      default:
        break;
    }
    const TTokenType kind = token_.TokenType;
    // After a lone '.', only a digit continues it, turning ".5" into a number; "t.a" splits into
    // t, "." and a.
    if (kind == tktDot) return !IsDigit(c);
    if (c == '.') return kind != tktInt;
    if (c == '+' || c == '-') {
      if (kind == tktString) return true;
      if (kind == tktInt) {
        char prev = token_.Text.empty() ? '\0' : token_.Text.back();
        // A sign splits a word, as in "a-b", and splits a number unless it follows an exponent
        // letter: "1e-5" stays one token, "1-5" gives three.
        return prev != 'E' && prev != 'e';
      }
    }
    return false;
  }

  void Append(char c) {
    if (token_.TokenType == tktInt) {
      bool allowed = IsDigit(c) || c == '.' || c == 'E' || c == 'e' || c == '+' || c == '-';
      // Digits, a point, an exponent letter and signs are the only characters a number may take:
      // "12x" raises 30062 at the x.
      if (!allowed)
        RaiseORQFmt(30062, "Invalid numeric symbol '%s' at line %d, column %d", std::string(1, c).c_str(), line_,
                    col_);
    } else if (token_.TokenType == tktDot) {
      token_.TokenType = tktInt;  // ".5": a number that starts with its point
    }
    token_.Text += c;
    Advance();
  }

  // A statement comes into being with its first token.
  void BeginToken() {
    if (inStatement_) return;
    out_.emplace_back();
    inStatement_ = true;
    depth_ = 0;
    openLine_ = openCol_ = closeLine_ = closeCol_ = 0;
  }

  void StartToken(char c) {
    BeginToken();
    token_ = TToken();
    token_.LineNum = line_;
    token_.ColumnNum = col_;
    token_.Text.assign(1, c);
    inToken_ = true;
    backQuoted_ = false;
    switch (c) {
      case '\'': case '"':
        // Quotes are not kept in Text, and both quote characters give tktQuotedString.
        if (ReadQuoted(c, false, tktQuotedString)) Complete();
        return;
      case '[':
        if (ReadQuoted(']', false, tktBracketedString)) Complete();
        return;
      case '`':
        // Back-quoted names are tktString but skip ClassifyWord in Complete, so `select` or `:x`
        // stays a plain name.
        backQuoted_ = true;
        if (ReadQuoted('`', true, tktString)) Complete();
        return;
      case ':': {
        // A quoted parameter name: the word ":name", bound when completed.
        char q = Peek(1);
        if (q == '"' || q == '\'' || q == '[') {
          // Advance skips the ':' so ReadQuoted starts at the quote; the ':' is put back so that
          // ClassifyWord binds :"my name" as parameter my name.
          Advance();
          if (ReadQuoted(q == '[' ? ']' : q, false, tktString)) {
            token_.Text.insert(0, 1, ':');
            Complete();
          }
          return;
        }
        // The following name characters join this word, while ':' itself splits, so "a:b" gives a
        // and :b.
        token_.TokenType = tktString;
        Advance();
        return;
      }
      case '(':
        // openLine_ and closeLine_ keep the last '(' and ')' seen, the positions EndStatement
        // reports.
        ++depth_;
        openLine_ = line_;
        openCol_ = col_;
        Single(tktLeftParenthesis);
        return;
      case ')':
        --depth_;
        closeLine_ = line_;
        closeCol_ = col_;
        Single(tktRightParenthesis);
        return;
      case ',':
        Single(tktComma);
        return;
      case '.':
        token_.TokenType = tktDot;
        Advance();
        return;
      case '-': case '+': case '*': case '/': case '=':
        // A sign before a number is a token of its own: "-5" gives "-" and "5".
        Single(tktString);
        return;
      case '|':
        // A second character is taken only for "||", "<=", "<>" and ">="; Peek has already shown
        // that text_[pos_] exists.
        Operator(Peek(1) == '|');
        return;
      case '<':
        Operator(Peek(1) == '=' || Peek(1) == '>');
        return;
      case '>':
        Operator(Peek(1) == '=');
        return;
      default:
        // Any other character, '?' included, starts a word, and a digit starts a number.
        token_.TokenType = IsDigit(c) ? tktInt : tktString;
        Advance();
        return;
    }
  }

  void Single(TTokenType kind) {
    token_.TokenType = kind;
    Advance();
    Complete();
  }

  void Operator(bool twoCharacters) {
    token_.TokenType = tktString;
    Advance();
    if (twoCharacters) {
      token_.Text += text_[pos_];
      Advance();
    }
    Complete();
  }

  // Reads from the opening character to the matching `close`; a doubled
  // closer stands for one; in back-quoted names a backslash escapes the next
  // character. Line ends are part of the text. Left open, the rest of the
  // text is swallowed and the statement check reports it (returns false).
  bool ReadQuoted(char close, bool backslashEscapes, TTokenType kind) {
    token_.TokenType = kind;
    token_.Text.clear();
    int quoteLine = line_, quoteCol = col_;
    Advance();
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      // A backslash that ends the text has nothing to escape and is kept as an ordinary character.
      if (backslashEscapes && c == '\\' && pos_ + 1 < text_.size()) {
        Advance();
        token_.Text += text_[pos_];
        Advance();
      } else if (c == close) {
        Advance();
        if (pos_ < text_.size() && text_[pos_] == close) {
          token_.Text += close;
          Advance();
        } else {
          return true;
        }
      } else {
        token_.Text += c;
        Advance();
      }
    }
    // The rest of the text, any ';' included, has been swallowed, so the check at the end of the
    // text raises 30061 with the opening quote's position.
    unterminated_ = true;
    quoteLine_ = quoteLine;
    quoteCol_ = quoteCol;
    inToken_ = false;  // the partial token is never used
    return false;
  }

  void Complete() {
    if (!inToken_) return;
    inToken_ = false;
    if (token_.TokenType == tktInt) {
      // Any point or exponent letter makes a number tktFloat: "12" stays tktInt, while "1.5" and
      // "1e5" become tktFloat.
      for (char c : token_.Text)
        if (c == '.' || c == 'E' || c == 'e') token_.TokenType = tktFloat;
    } else if (token_.TokenType == tktString && !backQuoted_) {
      ClassifyWord();
    }
    // out_ is non-empty because StartToken called BeginToken first; token_ is reset since a
    // moved-from string's content is unspecified.
    out_.back().Tokens.push_back(std::move(token_));
    token_ = TToken();
  }

  void ClassifyWord() {
    const std::string& text = token_.Text;
    // With noParams, ':' and '?' words fall through to the reserved-word lookup, find nothing and
    // stay tktString.
    if (!noParams_ && (text[0] == ':' || text[0] == '?')) {
      BindParameter();
      return;
    }
    TReservedWord word = FindReservedWord(AsciiUpperCopy(text));
    if (word != rwAny) {
      token_.TokenType = tktReservedWord;
      token_.ReservedWord = word;
    }
  }

  void BindParameter() {
    const TORQSQLParam* param = nullptr;
    std::string name;
    if (token_.Text[0] == ':') {
      name = token_.Text.substr(1);
      if (params_) param = params_->FindParam(name);
    } else {
      int index = positional_++;
      // Positional marks are numbered across the whole text, since positional_ is never reset: the
      // first '?' takes index 0 and the name Param1.
      name = "Param" + std::to_string(positional_);
      if (params_ && index < params_->Count()) param = &(*params_)[index];
    }
    // A parameter that cannot be found raises 30358, and so does every parameter when params_ is
    // null.
    if (!param) RaiseORQFmt(30358, "Value for parameter '%s' not found", name.c_str());
    token_.TokenType = tktParameter;
    token_.Text = name;
    // Every occurrence gets its own copy of the value.
    token_.ParamValue = std::make_shared<TORQParamUse>(*param);
  }

  // Checks run at every ";" and at the end of the text.
  void EndStatement() {
    // Parenthesis errors are checked before an unterminated quote, so when both occur the
    // parenthesis is reported.
    if (depth_ > 0) RaiseORQFmt(30059, "Missing symbol ')' at line %d, column %d", openLine_, openCol_);
    if (depth_ < 0) RaiseORQFmt(30060, "Unexpected symbol ')' found at line %d, column %d", closeLine_, closeCol_);
    if (unterminated_) RaiseORQFmt(30061, "Unterminated string at line %d, column %d", quoteLine_, quoteCol_);
    inStatement_ = false;
    depth_ = 0;
  }

  std::string_view text_;
  bool noParams_;
  const TORQSQLParams* params_;
  std::vector<TSQLCommand>& out_;

  size_t pos_ = 0;
  int line_ = 1;
  int col_ = 1;

  bool inToken_ = false;
  bool backQuoted_ = false;
  TToken token_;

  bool inStatement_ = false;
  int depth_ = 0;
  int openLine_ = 0, openCol_ = 0, closeLine_ = 0, closeCol_ = 0;

  bool unterminated_ = false;
  int quoteLine_ = 0, quoteCol_ = 0;

  int positional_ = 0;
};

}  // namespace

void ScanSql(std::string_view text, bool noParams, const TORQSQLParams* params, std::vector<TSQLCommand>& out) {
  // The scanner keeps only a view of text, which must stay alive until Run returns; tokens are
  // appended straight to out.
  Scanner(text, noParams, params, out).Run();
}

}  // namespace duz
