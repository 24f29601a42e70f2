/*
 * Parses SQL search conditions and value expressions by recursive descent over the lexer's tokens,
 * building expression-node trees. Conditions descend through OR, AND, NOT and IS tests to
 * predicates (comparison, LIKE, BETWEEN, IN, IS NULL, EXISTS); values descend through
 * concatenation, addition, multiplication and sign to primaries such as literals, columns,
 * functions and sub-queries. The current token sits in tok_, and Mark and Restore rewind the lexer
 * to try another reading. Some constants are rewritten while parsing (negated literals, a trailing
 * '*', 'ab%' patterns), and a per-thread depth counter bounds the recursion.
 */
#include "sqlengine/sql/expr/expr_parser.h"

#include "sqlengine/sql/expr/expr_node_aggregated.h"
#include "sqlengine/sql/expr/expr_node_arithmetic.h"
#include "sqlengine/sql/expr/expr_node_blob.h"
#include "sqlengine/sql/expr/expr_node_boolean.h"
#include "sqlengine/sql/expr/expr_node_case.h"
#include "sqlengine/sql/expr/expr_node_cast.h"
#include "sqlengine/sql/expr/expr_node_comparison.h"
#include "sqlengine/sql/expr/expr_node_const.h"
#include "sqlengine/sql/expr/expr_node_date_function.h"
#include "sqlengine/sql/expr/expr_node_field.h"
#include "sqlengine/sql/expr/expr_node_string_function.h"
#include "sqlengine/sql/expr/expr_node_subquery.h"
#include "sqlengine/sql/expr/expr_node_system.h"
#include "sqlengine/sql/expr/expr_errors.h"
#include "sqlengine/storage/records/field_type_catalogue.h"
#include "sqlengine/sql/expr/round.h"
#include "sqlengine/sql/value/number_text.h"
#include "sqlengine/orq_raise.h"

namespace duz {
namespace {

template <class T, class... Args>
std::unique_ptr<T> Make(Args&&... args) {
  return std::make_unique<T>(std::forward<Args>(args)...);
}

// Currency counts as numeric, so a negated currency literal is folded too.
bool IsNumericType(uint8_t t) { return IsIntegerType(t) || IsFloatType(t) || t == bftCurrency; }

// Negation of a number written as a literal is folded into the constant.
TORQExprNodePtr Negated(TORQExprNodePtr node) {
  // A parameter keeps a negate node because its value can later be replaced through its reference;
  // NULL and non-numeric constants keep it too. For example -5 becomes the constant -5.
  if (auto* c = dynamic_cast<TORQExprNodeConst*>(node.get());
      c && !c->FromParameter && !c->Value.IsNull() && IsNumericType(c->Value.Type())) {
    c->Value.Negate();
    return node;
  }
  auto neg = Make<TORQExprNodeArithmetic>(opNegate);
  neg->Add(std::move(node));
  return neg;
}

bool AllDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  // An empty run does not count as all digits.
  return !s.empty();
}

int Digits(std::string_view s) {
  int v = 0;
  // Callers pass only runs of two or four characters already checked by AllDigits.
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// "YYYY-MM-DD" to a day number; false when malformed or no such date.
bool ParseIsoDate(std::string_view s, int32_t& day) {
  // Only the exact shape gets this far; a thirteenth month passes the shape checks and then fails
  // in TryEncodeDate.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  if (!AllDigits(s.substr(0, 4)) || !AllDigits(s.substr(5, 2)) || !AllDigits(s.substr(8, 2))) return false;
  return orq::TryEncodeDate(Digits(s.substr(0, 4)), Digits(s.substr(5, 2)), Digits(s.substr(8, 2)), day);
}

// "HH:MM:SS" to milliseconds; false when malformed or out of range.
bool ParseIsoTime(std::string_view s, int32_t& ms) {
  if (s.size() != 8 || s[2] != ':' || s[5] != ':') return false;
  if (!AllDigits(s.substr(0, 2)) || !AllDigits(s.substr(3, 2)) || !AllDigits(s.substr(6, 2))) return false;
  int h = Digits(s.substr(0, 2)), m = Digits(s.substr(3, 2)), sec = Digits(s.substr(6, 2));
  if (h > 23 || m > 59 || sec > 59) return false;
  // For example 01:02:03 gives ((1 * 60 + 2) * 60 + 3) * 1000 = 3723000.
  ms = ((h * 60 + m) * 60 + sec) * 1000;
  return true;
}

int ComparisonOperator(const std::string& text) {
  if (text == "=") return opEqual;
  if (text == "<>") return opNotEqual;
  if (text == ">") return opGreater;
  if (text == "<") return opLess;
  if (text == ">=") return opGreaterEqual;
  if (text == "<=") return opLessEqual;
  // opNone tells callers the text is no comparison operator.
  return opNone;
}

// Operator words that never start an operand.
bool IsOperatorText(const std::string& text) {
  // Primary returns nullptr for these texts, so a missing operand becomes an error in the caller
  // instead of a column named '+'.
  static const char* const kOps[] = {"+", "-", "*", "/", "=", "<", ">", "<=", ">=", "<>", "|", "||"};
  for (const char* op : kOps)
    if (text == op) return true;
  return false;
}

}  // namespace

// Being static and thread_local, the depth counts every parser active on a thread, not just one
// instance.
thread_local int TORQExprParser::depth_ = 0;

class TORQExprParser::NestingGuard {
 public:
  static constexpr int kMaxDepth = 256;
  // Raises once more than 256 guards are live, undoing its own increment first because the
  // destructor of a guard whose constructor threw never runs.
  explicit NestingGuard(TORQExprParser& p) : p_(p) {
    if (++p_.depth_ > kMaxDepth) {
      --p_.depth_;
      p_.RaiseUnexpected(30064);
    }
  }
  ~NestingGuard() { --p_.depth_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  TORQExprParser& p_;
};

TORQExprParser::TORQExprParser(TORQLexer& lexer, const TORQExprParseOptions& options)
    : lexer_(lexer), options_(options) {
  lexer_.GetCurrentToken(tok_);
  // The position of the last real token is kept so that errors at end of input can still cite a
  // line and column.
  if (!AtEnd()) {
    lastLine_ = tok_.LineNum;
    lastColumn_ = tok_.ColumnNum;
  }
}

// ---- token cursor and errors ----

void TORQExprParser::Next() {
  lexer_.GetNextToken(tok_);
  if (!AtEnd()) {
    lastLine_ = tok_.LineNum;
    lastColumn_ = tok_.ColumnNum;
  }
}

// A mark is the lexer's token number; Restore rewinds to it and reloads tok_.
int TORQExprParser::Mark() const { return lexer_.GetCurrentTokenNo(); }

void TORQExprParser::Restore(int mark) {
  lexer_.SetCurrentTokenNo(mark, tok_);
  if (!AtEnd()) {
    lastLine_ = tok_.LineNum;
    lastColumn_ = tok_.ColumnNum;
  }
}

bool TORQExprParser::IsSymbol(const char* text) const {
  // Operators arrive as plain string tokens, so a quoted '=' never matches.
  return tok_.TokenType == tktString && tok_.Text == text;
}

bool TORQExprParser::IsComparisonOperator() const {
  return tok_.TokenType == tktString && ComparisonOperator(tok_.Text) != opNone;
}

bool TORQExprParser::NextIsSelect() const {
  TToken next;
  // Looks one token ahead without consuming it, which tells '(' followed by SELECT apart from a
  // parenthesised value.
  return lexer_.LookNextToken(next) && IsReservedWord(next, rwSELECT);
}

std::string TORQExprParser::TokenText() const { return tok_.Text; }
// At end of input the position of the last real token is reported.
int TORQExprParser::Line() const { return AtEnd() ? lastLine_ : tok_.LineNum; }
int TORQExprParser::Column() const { return AtEnd() ? lastColumn_ : tok_.ColumnNum; }

void TORQExprParser::RaiseExpected(int code, const char* expected) {
  // Any premature end raises code 30063, whatever code the caller passed.
  if (AtEnd()) RaiseORQFmt(30063, "Unexpected end of SQL command found at line %d, column %d", Line(), Column());
  RaiseORQFmt(code, "Token '%s' expected, but '%s' found at line %d, column %d", expected, TokenText().c_str(),
              Line(), Column());
}

void TORQExprParser::RaiseUnexpected(int code) {
  if (AtEnd()) RaiseORQFmt(30063, "Unexpected end of SQL command found at line %d, column %d", Line(), Column());
  RaiseORQFmt(code, "Unexpected token '%s' found at line %d, column %d", TokenText().c_str(), Line(), Column());
}

void TORQExprParser::RaiseArgumentExpected(int code, const char* function) {
  RaiseORQFmt(code, "Argument expected for function '%s' at line %d, column %d", function, Line(), Column());
}

void TORQExprParser::Expect(TTokenType type, const char* text, int code) {
  // For tktString the text must match as well; for other token types only the type is checked. The
  // token is consumed after the check.
  bool ok = type == tktString ? IsSymbol(text) : tok_.TokenType == type;
  if (!ok) RaiseExpected(code, text);
  Next();
}

TORQExprNodePtr TORQExprParser::Argument(const char* function, int code) {
  // A null result means no operand starts here, which becomes an argument-expected error naming
  // the function.
  TORQExprNodePtr arg = ValueExpression();
  if (!arg) RaiseArgumentExpected(code, function);
  return arg;
}

// ---- entry points ----

TORQExprNodePtr TORQExprParser::SearchCondition(int emptyError) {
  if (AtEnd()) RaiseORQFmt(emptyError, "Unexpected end of SQL command found at line %d, column %d", Line(), Column());
  // The first token and its position are kept so a non-boolean result is reported where the
  // condition began.
  const std::string first = TokenText();
  const int line = Line(), column = Column();
  TORQExprNodePtr node = OrCondition();
  if (!node->IsBoolean())
    RaiseORQFmt(30066, "Boolean expression expected, but '%s' found at line %d, column %d", first.c_str(), line,
                column);
  return node;
}

TORQExprNodePtr TORQExprParser::Value(int emptyError) {
  if (AtEnd()) RaiseORQFmt(emptyError, "Unexpected end of SQL command found at line %d, column %d", Line(), Column());
  // The result may be nullptr when the first token starts no operand; no boolean check is made.
  return ValueExpression();
}

// ---- search conditions ----

TORQExprNodePtr TORQExprParser::OrCondition() {
  // Parenthesised conditions come back through here, so each level of them counts against the
  // depth limit.
  NestingGuard guard(*this);
  // Text and position of the current term are tracked so a non-boolean term is reported at its own
  // start.
  std::string text = TokenText();
  int line = Line(), column = Column();
  TORQExprNodePtr first = AndCondition();
  // A lone term is returned without checking that it is boolean.
  if (!IsWord(rwOR)) return first;
  // One OR node over all terms: the same outcome as nesting them to the
  // left, without a tree as deep as the list is long.
  auto node = Make<TORQExprNodeBoolean>(opOr);
  auto append = [&](TORQExprNodePtr term) {
    if (!term->IsBoolean())
      RaiseORQFmt(30070, "Boolean expression expected, but '%s' found at line %d, column %d", text.c_str(), line,
                  column);
    node->Add(std::move(term));
  };
  append(std::move(first));
  while (IsWord(rwOR)) {
    Next();
    text = TokenText();
    line = Line();
    column = Column();
    append(AndCondition());
  }
  return node;
}

TORQExprNodePtr TORQExprParser::AndCondition() {
  std::string text = TokenText();
  int line = Line(), column = Column();
  TORQExprNodePtr first = Factor();
  if (!IsWord(rwAND)) return first;
  auto node = Make<TORQExprNodeBoolean>(opAnd);
  // Nested ANDs are flattened into this one.
  auto append = [&](TORQExprNodePtr factor) {
    if (!factor->IsBoolean())
      RaiseORQFmt(30070, "Boolean expression expected, but '%s' found at line %d, column %d", text.c_str(), line,
                  column);
    // Only a real AND node is flattened: x AND (a AND b) gives one AND over x, a and b.
    if (factor->Op == opAnd && dynamic_cast<TORQExprNodeBoolean*>(factor.get())) {
      for (auto& f : factor->Operands) node->Add(std::move(f));
    } else {
      node->Add(std::move(factor));
    }
  };
  append(std::move(first));
  while (IsWord(rwAND)) {
    Next();
    text = TokenText();
    line = Line();
    column = Column();
    append(Factor());
  }
  return node;
}

TORQExprNodePtr TORQExprParser::Factor() {
  // NOT covers a single test, so NOT a AND b means (NOT a) AND b.
  if (!IsWord(rwNOT)) return Test();
  Next();
  const std::string text = TokenText();
  const int line = Line(), column = Column();
  TORQExprNodePtr operand = Test();
  if (!operand->IsBoolean())
    RaiseORQFmt(30069, "Boolean expression expected, but '%s' found at line %d, column %d", text.c_str(), line,
                column);
  auto node = Make<TORQExprNodeBoolean>(opNot);
  node->Add(std::move(operand));
  return node;
}

TORQExprNodePtr TORQExprParser::Test() {
  TORQExprNodePtr predicate = Predicate();
  // Predicate has already taken IS [NOT] NULL, so only IS [NOT] TRUE, FALSE or UNKNOWN reach this
  // point.
  if (!IsWord(rwIS)) return predicate;
  Next();
  bool negated = false;
  if (IsWord(rwNOT)) {
    negated = true;
    Next();
  }
  TORQExprNodePtr node;
  if (IsWord(rwUNKNOWN)) {
    // IS UNKNOWN is read as IS NULL, and IS NOT UNKNOWN as IS NOT NULL.
    node = Make<TORQExprNodeBoolean>(negated ? opIsNotNull : opIsNull);
    node->Add(std::move(predicate));
    Next();
    return node;
  }
  if (!IsWord(rwTRUE) && !IsWord(rwFALSE)) RaiseExpected(30465, "TRUE, FALSE or UNKNOWN");
  // p IS TRUE: p = TRUE, where an unknown p is not true.
  TORQVariant truth(bftBoolean);
  truth.SetAsBoolean(IsWord(rwTRUE));
  Next();
  node = Make<TORQExprNodeComparison>(opEqual, std::move(predicate), Make<TORQExprNodeConst>(truth));
  // IS NOT TRUE wraps that comparison in NOT, so an unknown p, whose comparison is false, counts
  // as not true.
  if (negated) {
    auto n = Make<TORQExprNodeBoolean>(opNot);
    n->Add(std::move(node));
    node = std::move(n);
  }
  return node;
}

TORQExprNodePtr TORQExprParser::ParenthesizedCondition() {
  Expect(tktLeftParenthesis, "(", 30073);
  TORQExprNodePtr node = OrCondition();
  Expect(tktRightParenthesis, ")", 30073);
  return node;
}

TORQExprNodePtr TORQExprParser::Predicate() {
  // EXISTS requires the parenthesis but leaves it, and any further ones, for Subquery to consume.
  if (IsWord(rwEXISTS)) {
    Next();
    if (tok_.TokenType != tktLeftParenthesis) RaiseExpected(30073, "(");
    auto node = Make<TORQExprNodeBoolean>(opExists);
    node->Add(Subquery());
    return node;
  }
  const int mark = Mark();
  TORQExprNodePtr value;
  if (tok_.TokenType == tktLeftParenthesis && !NextIsSelect()) {
    // A parenthesis opens either a value or a whole condition: try the value
    // first, and the condition when the value does not parse.
    try {
      value = ValueExpression();
    } catch (const Exception&) {
      Restore(mark);
      return ParenthesizedCondition();
    }
  } else {
    value = ValueExpression();
  }
  // Also reached when the token starts no value at all, such as an operator or an unhandled
  // reserved word.
  if (!value) RaiseUnexpected(30064);
  if (IsComparisonOperator()) return ComparisonRest(std::move(value));
  // The position before NOT is kept so that a NOT not followed by LIKE, BETWEEN or IN is given
  // back.
  const int beforeNot = Mark();
  bool negated = false;
  if (IsWord(rwNOT)) {
    negated = true;
    Next();
  }
  if (IsWord(rwLIKE)) return LikeRest(std::move(value), negated);
  if (IsWord(rwBETWEEN)) return BetweenRest(std::move(value), negated);
  if (IsWord(rwIN)) return InRest(std::move(value), negated);
  if (negated) Restore(beforeNot);
  if (IsWord(rwIS)) {
    const int beforeIs = Mark();
    Next();
    bool isNot = false;
    if (IsWord(rwNOT)) {
      isNot = true;
      Next();
    }
    if (IsWord(rwNULL)) {
      Next();
      auto node = Make<TORQExprNodeBoolean>(isNot ? opIsNotNull : opIsNull);
      node->Add(std::move(value));
      return node;
    }
    Restore(beforeIs);  // IS TRUE / FALSE / UNKNOWN belongs to the test
  }
  return value;
}

TORQExprNodePtr TORQExprParser::ComparisonRest(TORQExprNodePtr left) {
  const int op = ComparisonOperator(tok_.Text);
  Next();
  // SOME is parsed as ANY.
  if (IsWord(rwALL) || IsWord(rwANY) || IsWord(rwSOME)) {
    TQuantifier q = IsWord(rwALL) ? TQuantifier::All : TQuantifier::Any;
    Next();
    if (tok_.TokenType != tktLeftParenthesis) RaiseExpected(30073, "(");
    auto node = Make<TORQExprNodeComparison>(op, std::move(left), Subquery());
    node->Quantifier = q;
    // A quantified comparison gets neither Partial nor NullsOrdered, so a NULL on either side
    // makes each row's test false.
    node->CaseInsensitive = options_.CaseInsensitive;
    return node;
  }
  TORQExprNodePtr right = ValueExpression();
  if (!right) RaiseUnexpected(30064);

  // Only direct constants and columns count below; an expression such as UPPER(a) matches neither.
  auto* lc = dynamic_cast<TORQExprNodeConst*>(left.get());
  auto* rc = dynamic_cast<TORQExprNodeConst*>(right.get());
  auto* lf = dynamic_cast<TORQExprNodeField*>(left.get());
  auto* rf = dynamic_cast<TORQExprNodeField*>(right.get());

  // A column against a NULL text or date parameter: = is IS NULL, <> IS NOT NULL.
  auto nullTypedParam = [](TORQExprNodeConst* c) {
    return c && c->FromParameter && c->Value.IsNull() && (c->IsString() || c->IsDateTime());
  };
  // For example a column = a NULL text parameter becomes column IS NULL, while a NULL numeric
  // parameter keeps the comparison.
  if ((op == opEqual || op == opNotEqual) && ((lf && nullTypedParam(rc)) || (rf && nullTypedParam(lc)))) {
    auto node = Make<TORQExprNodeBoolean>(op == opEqual ? opIsNull : opIsNotNull);
    // Exactly one side is the column here; that side is kept and the parameter dropped.
    node->Add(lf ? std::move(left) : std::move(right));
    return node;
  }

  bool partial = false;
  // Only the right-hand constant is examined: with the option on, NAME = 'ab*' compares the first
  // two characters of NAME with 'ab'.
  if (options_.Partial && rc && rc->IsString() && !rc->Value.IsNull()) {
    std::string text = rc->Value.AsString();
    if (!text.empty() && text.back() == '*') {
      text.pop_back();
      // Marks a parameter whose value decided the rewrite; for a literal this does nothing.
      rc->ValueShapesStatement();
      rc->Value.SetAsString(text);
      partial = true;
    }
  }
  // NULL sorts below every value when one side is a text constant, or a
  // column meets a date/time or NULL constant; otherwise NULL fails the test.
  auto orderedAgainst = [](TORQExprNodeField* f, TORQExprNodeConst* c) {
    return f && c && (c->IsDateTime() || c->Value.IsNull());
  };
  const bool nullsOrdered =
      (lc && lc->IsString()) || (rc && rc->IsString()) || orderedAgainst(lf, rc) || orderedAgainst(rf, lc);
  // For example A < 'x' and D >= a DATE literal are null-ordered, while A = 5 is not.
  auto node = Make<TORQExprNodeComparison>(op, std::move(left), std::move(right));
  node->CaseInsensitive = options_.CaseInsensitive;
  node->Partial = partial;
  node->NullsOrdered = nullsOrdered;
  return node;
}

TORQExprNodePtr TORQExprParser::LikeRest(TORQExprNodePtr value, bool negated) {
  Next();
  TORQExprNodePtr pattern = Argument("LIKE", 30094);
  int escape = -1;
  bool hasEscape = false;
  if (IsWord(rwESCAPE)) {
    Next();
    const int line = Line(), column = Column();
    TORQExprNodePtr esc = Argument("ESCAPE", 30094);
    auto* c = dynamic_cast<TORQExprNodeConst*>(esc.get());
    // The escape must be a constant, and reading its value marks a parameter.
    if (c) c->ValueShapesStatement();
    if (!c || c->Value.IsNull() || c->Value.AsString().size() != 1)
      RaiseORQFmt(20294, "Invalid escape character length (should be a single character) at line %d, column %d",
                  line, column);
    // Stored as an unsigned byte so characters above 127 stay positive; -1 stands for no escape.
    escape = static_cast<unsigned char>(c->Value.AsString()[0]);
    hasEscape = true;
  }
  // A constant prefix pattern ('abc%') is an equality on the first characters.
  if (auto* pc = dynamic_cast<TORQExprNodeConst*>(pattern.get());
      !hasEscape && pc && pc->IsString() && !pc->Value.IsNull()) {
    pc->ValueShapesStatement();
    std::string text = pc->Value.AsString();
    // The only '%' must be the last character with something before it: 'ab%' qualifies, while '%'
    // and 'a%b%' do not.
    if (text.size() >= 2 && text.find('%') == text.size() - 1) {
      text.pop_back();
      pc->Value.SetAsString(text);
      // With NullsOrdered a NULL value compares below 'ab', so it fails LIKE 'ab%' and passes NOT
      // LIKE 'ab%'.
      auto node = Make<TORQExprNodeComparison>(negated ? opNotEqual : opEqual, std::move(value), std::move(pattern));
      node->Partial = true;
      node->NullsOrdered = true;
      node->CaseInsensitive = options_.CaseInsensitive;
      return node;
    }
  }
  auto node = Make<TORQExprNodeBoolean>(negated ? opNotLike : opLike);
  node->CaseInsensitive = options_.CaseInsensitive;
  node->Escape = escape;
  node->Add(std::move(value));
  node->Add(std::move(pattern));
  return node;
}

TORQExprNodePtr TORQExprParser::BetweenRest(TORQExprNodePtr value, bool negated) {
  Next();
  TORQExprNodePtr low = Argument("BETWEEN", 30094);
  // This AND belongs to BETWEEN; ValueExpression does not consume AND, so the low bound ends
  // before it.
  if (!IsWord(rwAND)) RaiseExpected(30334, "AND");
  Next();
  TORQExprNodePtr high = Argument("BETWEEN", 30094);
  auto node = Make<TORQExprNodeBoolean>(negated ? opNotBetween : opBetween);
  node->CaseInsensitive = options_.CaseInsensitive;
  node->Add(std::move(value));
  node->Add(std::move(low));
  node->Add(std::move(high));
  return node;
}

TORQExprNodePtr TORQExprParser::InRest(TORQExprNodePtr value, bool negated) {
  Next();
  if (tok_.TokenType != tktLeftParenthesis) RaiseExpected(30103, "(");
  auto node = Make<TORQExprNodeBoolean>(negated ? opNotIn : opIn);
  node->CaseInsensitive = options_.CaseInsensitive;
  node->Add(std::move(value));
  // The parenthesis is still current: a sub-query consumes it itself, while a value list skips it
  // first.
  if (NextIsSelect()) {
    node->Add(Subquery());
    return node;
  }
  Next();
  node->Add(Argument("IN", 30094));
  // The list needs at least one value, so IN () fails in Argument.
  while (tok_.TokenType == tktComma) {
    Next();
    node->Add(Argument("IN", 30094));
  }
  Expect(tktRightParenthesis, ")", 30073);
  return node;
}

// ---- value expressions ----

TORQExprNodePtr TORQExprParser::ValueExpression() {
  NestingGuard guard(*this);
  TORQExprNodePtr left = Additive();
  // Concatenation binds loosest of the value operators, so a || b + c is a || (b + c), and a chain
  // forms one node.
  if (!left || !IsSymbol("||")) return left;
  auto node = Make<TORQExprNodeStringFunction>(opConcat);
  node->Add(std::move(left));
  while (IsSymbol("||")) {
    Next();
    node->Add(Argument("||", 30094));
  }
  return node;
}

TORQExprNodePtr TORQExprParser::Additive() {
  TORQExprNodePtr first = Multiplicative();
  // A run of + and - forms one sum node with each subtracted term negated: a - b + 3 - 2 becomes a
  // sum over a, -b, 3 and -2, with -2 folded into the literal.
  if (!first || !(IsSymbol("+") || IsSymbol("-"))) return first;
  auto sum = Make<TORQExprNodeArithmetic>(opSum);
  sum->Add(std::move(first));
  while (IsSymbol("+") || IsSymbol("-")) {
    const bool minus = IsSymbol("-");
    Next();
    TORQExprNodePtr term = Multiplicative();
    if (!term) RaiseUnexpected(30064);
    sum->Add(minus ? Negated(std::move(term)) : std::move(term));
  }
  return sum;
}

TORQExprNodePtr TORQExprParser::Multiplicative() {
  TORQExprNodePtr left = Unary();
  // Unlike addition, * and / nest to the left, so a / b * c is (a / b) * c.
  while (left && (IsSymbol("*") || IsSymbol("/"))) {
    auto node = Make<TORQExprNodeArithmetic>(IsSymbol("*") ? opMultiply : opDivide);
    Next();
    TORQExprNodePtr right = Unary();
    if (!right) RaiseUnexpected(30064);
    node->Add(std::move(left));
    node->Add(std::move(right));
    left = std::move(node);
  }
  return left;
}

TORQExprNodePtr TORQExprParser::Unary() {
  if (IsSymbol("+") || IsSymbol("-")) {
    // Each sign adds a nesting level, so a long run of signs is bounded by the depth limit.
    NestingGuard guard(*this);
    const bool minus = IsSymbol("-");
    Next();
    // A sign binds tighter than * and /, and a '+' just returns its operand.
    TORQExprNodePtr operand = Unary();
    if (!operand) RaiseUnexpected(30064);
    return minus ? Negated(std::move(operand)) : std::move(operand);
  }
  return Primary();
}

TORQExprNodePtr TORQExprParser::Primary() {
  switch (tok_.TokenType) {
    case tktInt:
    case tktFloat:
      return NumberLiteral();
    case tktParameter: {
      // A parameter token without a value gives an empty constant, flagged as a parameter but with
      // no reference to keep it current.
      auto node = tok_.ParamValue ? Make<TORQExprNodeConst>(tok_.ParamValue) : Make<TORQExprNodeConst>();
      node->FromParameter = true;
      Next();
      return node;
    }
    case tktQuotedString: {
      auto node = Make<TORQExprNodeConst>();
      node->Value.Clear(bftVarchar);
      node->Value.SetAsString(tok_.Text);
      Next();
      return node;
    }
    case tktString:
      if (IsOperatorText(tok_.Text)) return nullptr;
      return ColumnReference();
    case tktBracketedString:
      return ColumnReference();
    case tktReservedWord:
      return ReservedPrimary();
    case tktLeftParenthesis: {
      // A parenthesis opening a SELECT is a scalar sub-query.
      if (NextIsSelect()) return Subquery();
      Next();
      TORQExprNodePtr inner = ValueExpression();
      if (!inner) RaiseUnexpected(30064);
      Expect(tktRightParenthesis, ")", 30073);
      return inner;
    }
    default:
      return nullptr;
  }
}

TORQExprNodePtr TORQExprParser::NumberLiteral() {
  auto node = Make<TORQExprNodeConst>();
  int64_t i = 0;
  long double f = 0;
  // An integer token too large for 64 bits fails TryTextToInt64 and is then read as a double if
  // TryTextToFloat accepts it.
  if (tok_.TokenType == tktInt && TryTextToInt64(tok_.Text, i)) {
    // Below 2^31 - 1 in magnitude a 32-bit integer, else 64 bits.
    if (i < 2147483647 && i > -2147483647) {
      // For example 5 gives a 32-bit value and 3000000000 a 64-bit one.
      node->Value.Clear(bftSignedInt32);
      node->Value.SetAsInt32(static_cast<int32_t>(i));
    } else {
      node->Value.Clear(bftSignedInt64);
      node->Value.SetAsInt64(i);
    }
  } else if (TryTextToFloat(tok_.Text, f)) {
    node->Value.Clear(bftDouble);
    node->Value.SetAsDouble(static_cast<double>(f));
  } else {
    RaiseUnexpected(30064);
  }
  Next();
  return node;
}

TORQExprNodePtr TORQExprParser::ColumnReference() {
  std::string name = tok_.Text;
  const int mark = Mark();
  Next();
  if (tok_.TokenType == tktLeftParenthesis) {
    // A name followed by "(" calls a function, and no such function exists.
    Restore(mark);
    // Rewinding first puts the error position on the name.
    RaiseUnexpected(30064);
  }
  std::string qualifier;
  // Only one dot is taken, so the pair is qualifier and column, as in T.NAME.
  if (tok_.TokenType == tktDot) {
    Next();
    // After the qualifier any kind of name token names the column.
    switch (tok_.TokenType) {
      case tktString: case tktQuotedString: case tktBracketedString: case tktReservedWord:
        break;
      default:
        RaiseExpected(30064, "field name");
    }
    qualifier = std::move(name);
    name = tok_.Text;
    Next();
  }
  return Make<TORQExprNodeField>(std::move(qualifier), std::move(name));
}

TORQExprNodePtr TORQExprParser::TypedLiteral(uint8_t type, int missingError) {
  // Reads DATE, TIME or TIMESTAMP followed by a quoted literal of ISO shape; missingError is
  // raised when no string follows.
  Next();
  if (tok_.TokenType != tktQuotedString) RaiseExpected(missingError, "string");
  const std::string text = tok_.Text;
  auto node = Make<TORQExprNodeConst>();
  node->Value.Clear(type);
  int32_t day = 0, ms = 0;
  if (type == bftDate) {
    if (!ParseIsoDate(text, day))
      RaiseORQFmt(20283, "Date string expected \"YYYY-MM-DD\", but found \"%s\" at line %d, column %d", text.c_str(),
                  Line(), Column());
    node->Value.SetAsDate(day);
  } else if (type == bftTime) {
    if (!ParseIsoTime(text, ms))
      RaiseORQFmt(20285, "Time string expected \"HH:MM:SS\", but found \"%s\" at line %d, column %d", text.c_str(),
                  Line(), Column());
    node->Value.SetAsTime(ms);
  } else {
    // A timestamp must be exactly the date and time shapes joined by one space, 19 characters in
    // all.
    if (text.size() != 19 || text[10] != ' ' || !ParseIsoDate(text.substr(0, 10), day) ||
        !ParseIsoTime(text.substr(11), ms))
      RaiseORQFmt(20287, "Time string expected \"HH:MM:SS\", but found \"%s\" at line %d, column %d", text.c_str(),
                  Line(), Column());
    node->Value.SetAsTimeStamp(TORQTimeStamp{day, ms});
  }
  Next();
  return node;
}

TORQExprNodePtr TORQExprParser::ReservedPrimary() {
  switch (tok_.ReservedWord) {
    case rwNULL: {
      auto node = Make<TORQExprNodeConst>();
      // A NULL literal is a null 32-bit integer, so A = NULL stays a null-ordered comparison in
      // ComparisonRest and does not become IS NULL.
      node->Value.Clear(bftSignedInt32);
      Next();
      return node;
    }
    case rwTRUE:
    case rwFALSE: {
      auto node = Make<TORQExprNodeConst>();
      node->Value.Clear(bftBoolean);
      node->Value.SetAsBoolean(tok_.ReservedWord == rwTRUE);
      Next();
      return node;
    }
    case rwDATE: return TypedLiteral(bftDate, 20284);
    case rwTIME: return TypedLiteral(bftTime, 20286);
    case rwTIMESTAMP: return TypedLiteral(bftDateTime, 20288);
    case rwSUM: return Aggregate(opAggSum);
    case rwAVG: return Aggregate(opAggAvg);
    case rwMIN: return Aggregate(opAggMin);
    case rwMAX: return Aggregate(opAggMax);
    case rwCOUNT: return Aggregate(opAggCount);
    case rwCASE: return CaseExpression();
    case rwCOALESCE: return Coalesce();
    case rwCAST: return Cast();
    case rwUPPER: return StringFunction(opUpper);
    case rwLOWER: return StringFunction(opLower);
    case rwTRIM: return StringFunction(opTrim);
    case rwLTRIM: return StringFunction(opLTrim);
    case rwRTRIM: return StringFunction(opRTrim);
    case rwLENGTH: return StringFunction(opLength);
    case rwSUBSTRING: return Substring();
    case rwPOSITION: return Position(true);
    case rwPOS: return Position(false);
    case rwEXTRACT: return Extract();
    case rwTODATE: return DateFunction(opToDate);
    case rwTOSTRING: return DateFunction(opToString);
    case rwSYSDATE: case rwNOW: case rwCURRENT_TIMESTAMP: case rwCURRENT_DATE: case rwCURRENT_TIME: {
      // SYSDATE, NOW and CURRENT_TIMESTAMP all give the timestamp operator.
      int op = tok_.ReservedWord == rwCURRENT_DATE   ? opCurrentDate
               : tok_.ReservedWord == rwCURRENT_TIME ? opCurrentTime
                                                     : opCurrentTimestamp;
      Next();
      // An empty argument list may follow.
      TToken after;
      if (tok_.TokenType == tktLeftParenthesis && lexer_.LookNextToken(after) &&
          after.TokenType == tktRightParenthesis) {
        Next();
        Next();
      }
      // The host is stored unchecked; TORQExprNodeSystem checks it only for ROWNUM and
      // LASTAUTOINC.
      return Make<TORQExprNodeSystem>(op, options_.Host);
    }
    case rwLASTAUTOINC: return LastAutoInc();
    case rwROWNUM:
      Next();
      return Make<TORQExprNodeSystem>(opRowNum, options_.Host);
    case rwMIMETOBIN: return MimeToBin();
    case rwABS: return MathFunction(opAbs);
    case rwACOS: return MathFunction(opAcos);
    case rwASIN: return MathFunction(opAsin);
    case rwATAN: return MathFunction(opAtan);
    case rwCEIL: return MathFunction(opCeil);
    case rwCOS: return MathFunction(opCos);
    case rwEXP: return MathFunction(opExp);
    case rwFLOOR: return MathFunction(opFloor);
    case rwLOG: return MathFunction(opLog);
    case rwPOWER: return MathFunction(opPower);
    case rwRAND: return MathFunction(opRand);
    case rwSIGN: return MathFunction(opSign);
    case rwSIN: return MathFunction(opSin);
    case rwSQR: return MathFunction(opSqr);
    case rwSQRT: return MathFunction(opSqrt);
    case rwROUND: return Round();
    default:
      return nullptr;
  }
}

TORQExprNodePtr TORQExprParser::Aggregate(int op) {
  const std::string name = OperatorName(op);
  Next();
  bool distinct = false;
  if (IsWord(rwDISTINCT)) {
    distinct = true;
    Next();
  }
  Expect(tktLeftParenthesis, "(", 30502);
  TORQExprNodePtr arg;
  // Only COUNT(*) without DISTINCT becomes count-all with no operand; COUNT(DISTINCT *) goes on to
  // Argument and fails there.
  if (op == opAggCount && IsSymbol("*") && !distinct) {
    op = opAggCountAll;
    Next();
  } else {
    arg = Argument(name.c_str(), 30503);
  }
  Expect(tktRightParenthesis, ")", 30506);
  auto node = Make<TORQExprNodeAggregated>(op);
  node->Distinct = distinct;
  if (arg) node->Add(std::move(arg));
  return node;
}

TORQExprNodePtr TORQExprParser::CaseExpression() {
  Next();
  // CASE followed by WHEN is the searched form; anything else is first read as the operand of the
  // simple form.
  const bool simple = !IsWord(rwWHEN);
  std::vector<TORQExprNodePtr> parts;
  if (simple) parts.push_back(Argument("CASE", 30099));
  if (!IsWord(rwWHEN)) RaiseExpected(30086, "WHEN");
  while (IsWord(rwWHEN)) {
    Next();
    if (simple) {
      parts.push_back(Argument("CASE", 30099));
    } else {
      parts.push_back(OrCondition());
    }
    if (!IsWord(rwTHEN)) RaiseExpected(30086, "THEN");
    Next();
    parts.push_back(Argument("CASE", 30099));
  }
  bool hasElse = false;
  if (IsWord(rwELSE)) {
    Next();
    parts.push_back(Argument("CASE", 30099));
    hasElse = true;
  }
  if (!IsWord(rwEND)) RaiseExpected(30089, "END");
  Next();
  auto node = Make<TORQExprNodeCase>(simple ? TORQExprNodeCase::Form::Simple : TORQExprNodeCase::Form::Searched,
                                     hasElse);
  // The operands lie flat: the simple form's operand first, then WHEN and THEN values in pairs,
  // then the ELSE value when hasElse is set, so CASE x WHEN 1 THEN 'a' ELSE 'b' END gives x, 1,
  // 'a', 'b'.
  for (auto& p : parts) node->Add(std::move(p));
  return node;
}

TORQExprNodePtr TORQExprParser::Coalesce() {
  Next();
  Expect(tktLeftParenthesis, "(", 20275);
  // An empty list gets its own error in place of an argument-expected one.
  if (tok_.TokenType == tktRightParenthesis)
    RaiseORQFmt(20276, "COALESCE arguments are missing at line %d, column %d", Line(), Column());
  auto node = Make<TORQExprNodeCase>(TORQExprNodeCase::Form::Coalesce, false);
  node->Add(Argument("COALESCE", 30101));
  while (tok_.TokenType == tktComma) {
    Next();
    node->Add(Argument("COALESCE", 30101));
  }
  Expect(tktRightParenthesis, ")", 30093);
  return node;
}

TORQExprNodePtr TORQExprParser::Cast() {
  Next();
  Expect(tktLeftParenthesis, "(", 30074);
  TORQExprNodePtr value = Argument("CAST", 30094);
  // A comma is accepted in place of AS.
  if (!IsWord(rwAS) && tok_.TokenType != tktComma) RaiseExpected(30076, "AS");
  Next();
  TAdvancedFieldType target = aftUnknown;
  // The type is looked up by the token's text, so plain words and reserved words both work; any
  // other token leaves aftUnknown and is refused below.
  if (tok_.TokenType == tktString || tok_.TokenType == tktReservedWord) target = SQLNameToAdvancedType(tok_.Text);
  // Binary types have no conversion from the other types.
  switch (target) {
    case aftUnknown: case aftBytes: case aftVarBytes: case aftBlob: case aftGraphic:
      RaiseORQFmt(30077, "Cannot convert an expression to specified type: '%s'", TokenText().c_str());
    default:
      break;
  }
  Next();
  int32_t size = 0;
  // An optional (n) must hold an integer from 0 to INT32_MAX and is followed by CAST's own closing
  // parenthesis.
  if (tok_.TokenType == tktLeftParenthesis) {
    Next();
    int64_t n = 0;
    if (tok_.TokenType != tktInt || !TryTextToInt64(tok_.Text, n) || n < 0 || n > INT32_MAX)
      RaiseExpected(30093, "size");
    size = static_cast<int32_t>(n);
    Next();
    Expect(tktRightParenthesis, ")", 30093);
  }
  Expect(tktRightParenthesis, ")", 30093);
  return Make<TORQExprNodeCast>(std::move(value), target, size);
}

TORQExprNodePtr TORQExprParser::StringFunction(int op) {
  const std::string name = OperatorName(op);
  Next();
  Expect(tktLeftParenthesis, "(", 30074);
  auto node = Make<TORQExprNodeStringFunction>(op);
  node->Add(Argument(name.c_str(), 30094));
  Expect(tktRightParenthesis, ")", 30093);
  return node;
}

TORQExprNodePtr TORQExprParser::Substring() {
  Next();
  Expect(tktLeftParenthesis, "(", 30074);
  auto node = Make<TORQExprNodeStringFunction>(opSubstring);
  const int line = Line(), column = Column();
  TORQExprNodePtr text = Argument("SUBSTRING", 30094);
  // Only a constant can be checked while parsing: a non-string, non-NULL literal such as
  // SUBSTRING(5 FROM 1) is refused here, and other expressions pass unchecked.
  if (auto* c = dynamic_cast<TORQExprNodeConst*>(text.get()); c && !c->IsString() && !c->Value.IsNull())
    RaiseORQFmt(kErrStringArgument, "String argument expected for function '%s', but '%s' found at line %d, column %d",
                "SUBSTRING", c->Value.AsString().c_str(), line, column);
  node->Add(std::move(text));
  // The FROM ... FOR form and the comma form are both accepted, each with an optional length,
  // giving two or three operands.
  if (IsWord(rwFROM)) {
    Next();
    node->Add(Argument("SUBSTRING", 30094));
    if (IsWord(rwFOR)) {
      Next();
      node->Add(Argument("SUBSTRING", 30094));
    }
  } else if (tok_.TokenType == tktComma) {
    Next();
    node->Add(Argument("SUBSTRING", 30094));
    if (tok_.TokenType == tktComma) {
      Next();
      node->Add(Argument("SUBSTRING", 30094));
    }
  } else {
    RaiseExpected(20279, "FROM");
  }
  Expect(tktRightParenthesis, ")", 30093);
  return node;
}

TORQExprNodePtr TORQExprParser::Position(bool sqlForm) {
  const char* name = sqlForm ? "POSITION" : "POS";
  Next();
  Expect(tktLeftParenthesis, "(", 30074);
  auto node = Make<TORQExprNodeStringFunction>(opPos);
  node->Add(Argument(name, 30094));
  // IN and comma are accepted after either name; only the error text differs, and the operands
  // keep their written order.
  if (IsWord(rwIN) || tok_.TokenType == tktComma) {
    Next();
  } else {
    RaiseExpected(30093, sqlForm ? "IN" : ",");
  }
  node->Add(Argument(name, 30094));
  Expect(tktRightParenthesis, ")", 30093);
  return node;
}

TORQExprNodePtr TORQExprParser::Extract() {
  Next();
  Expect(tktLeftParenthesis, "(", 30074);
  // A non-reserved token maps to rwAny, so it falls into the error branch.
  switch (tok_.TokenType == tktReservedWord ? tok_.ReservedWord : static_cast<uint16_t>(rwAny)) {
    case rwYEAR: case rwMONTH: case rwDAY: case rwHOUR: case rwMINUTE: case rwSECOND:
      break;
    default:
      RaiseExpected(30095, "YEAR, MONTH, DAY, HOUR, MINUTE or SECOND");
  }
  // The part word reaches the library as text, spelled as its reserved word.
  const std::string part(ReservedWordText(tok_.ReservedWord));
  Next();
  // A comma is accepted in place of FROM.
  if (!IsWord(rwFROM) && tok_.TokenType != tktComma) RaiseExpected(30095, "FROM");
  Next();
  TORQExprNodePtr value = Argument("EXTRACT", 30094);
  Expect(tktRightParenthesis, ")", 30093);
  return Make<TORQExprNodeDateFunction>(part, std::move(value));
}

TORQExprNodePtr TORQExprParser::DateFunction(int op) {
  const std::string name = OperatorName(op);
  Next();
  Expect(tktLeftParenthesis, "(", 30074);
  TORQExprNodePtr value = Argument(name.c_str(), 30094);
  Expect(tktComma, ",", 30097);
  // The picture must be a quoted literal, because its text is stored at parse time and fixes
  // TOSTRING's result size.
  if (tok_.TokenType != tktQuotedString) {
    if (op == opToString)
      RaiseORQFmt(kErrStringArgument,
                  "String argument expected for function '%s', but '%s' found at line %d, column %d", "TOSTRING",
                  TokenText().c_str(), Line(), Column());
    RaiseORQFmt(kErrConstDateFormat, "Const DateFormat string expected, but '%s' found at line %d, column %d",
                TokenText().c_str(), Line(), Column());
  }
  const std::string picture = tok_.Text;
  Next();
  Expect(tktRightParenthesis, ")", 30098);
  return Make<TORQExprNodeDateFunction>(op, std::move(value), picture);
}

TORQExprNodePtr TORQExprParser::LastAutoInc() {
  Next();
  Expect(tktLeftParenthesis, "(", 30074);
  auto node = Make<TORQExprNodeSystem>(opLastAutoInc, options_.Host);
  auto isName = [&] {
    return tok_.TokenType == tktString || tok_.TokenType == tktQuotedString ||
           tok_.TokenType == tktBracketedString;
  };
  // Table and field may be plain, quoted or bracketed names; only their text is kept.
  if (!isName()) RaiseArgumentExpected(30099, "LASTAUTOINC");
  node->TableName = tok_.Text;
  Next();
  // An optional MEMORY after the table name sets MemoryTable.
  if (IsWord(rwMEMORY)) {
    node->MemoryTable = true;
    Next();
  }
  Expect(tktComma, ",", 30100);
  if (!isName()) RaiseArgumentExpected(30101, "LASTAUTOINC");
  node->FieldName = tok_.Text;
  Next();
  Expect(tktRightParenthesis, ")", 30093);
  return node;
}

TORQExprNodePtr TORQExprParser::MimeToBin() {
  Next();
  Expect(tktLeftParenthesis, "(", 30074);
  const int line = Line(), column = Column();
  // The token text is captured before the argument is parsed so the error can quote it as written.
  const std::string found = TokenText();
  TORQExprNodePtr text = Argument("MimeToBin", 30094);
  auto* c = dynamic_cast<TORQExprNodeConst*>(text.get());
  if (c && !c->IsString() && !c->Value.IsNull())
    RaiseORQFmt(kErrStringArgument, "String argument expected for function '%s', but '%s' found at line %d, column %d",
                "MimeToBin", found.c_str(), line, column);
  Expect(tktRightParenthesis, ")", 30093);
  return Make<TORQExprNodeBlob>(std::move(text));
}

TORQExprNodePtr TORQExprParser::MathFunction(int op) {
  const std::string name = OperatorName(op);
  Next();
  Expect(tktLeftParenthesis, "(", 30074);
  auto node = Make<TORQExprNodeArithmetic>(op);
  node->Add(Argument(name.c_str(), 30094));
  // Only POWER takes a second argument; every other function parsed here takes exactly one.
  if (op == opPower) {
    if (tok_.TokenType != tktComma)
      RaiseORQFmt(kErrCommaExpected, "comma (\",\") expected but not found at line %d, column %d", Line(), Column());
    Next();
    node->Add(Argument(name.c_str(), 30094));
  }
  Expect(tktRightParenthesis, ")", 30093);
  return node;
}

TORQExprNodePtr TORQExprParser::Round() {
  Next();
  Expect(tktLeftParenthesis, "(", 30074);
  auto node = Make<TORQExprNodeArithmetic>(opRound);
  node->Add(Argument("ROUND", 30094));
  // ROUND takes the value, an optional second argument and, after that, an optional mode word.
  if (tok_.TokenType == tktComma) {
    Next();
    node->Add(Argument("ROUND", 30094));
    if (tok_.TokenType == tktComma) {
      Next();
      // The mode words are the last nine reserved words, HALFEVEN .. RNDUP.
      if (tok_.TokenType != tktReservedWord || tok_.ReservedWord < rwHALFEVEN || tok_.ReservedWord > rwRNDUP)
        RaiseExpected(30093, "HALFEVEN, HALFPOS, HALFNEG, HALFDOWN, HALFUP, RNDNEG, RNDPOS, RNDDOWN or RNDUP");
      // The mode comes from the reserved word's offset, so the reserved words and the mode values
      // must keep the same order.
      node->RoundMode = tok_.ReservedWord - rwHALFEVEN + rmHalfEven;
      Next();
    }
  }
  Expect(tktRightParenthesis, ")", 30093);
  return node;
}

TORQExprNodePtr TORQExprParser::Subquery() {
  // Positioned on "(": any number of parentheses may surround the SELECT.
  std::vector<std::pair<int, int>> opened;
  // Each '(' records its position so that a missing ')' is reported where its partner opened.
  while (tok_.TokenType == tktLeftParenthesis) {
    opened.emplace_back(Line(), Column());
    Next();
  }
  if (!IsWord(rwSELECT)) RaiseExpected(30073, "SELECT");
  // Without a host the SELECT cannot be parsed, so it is raised as an unexpected token.
  if (!options_.Host) RaiseUnexpected(30064);
  std::unique_ptr<IORQSubquery> query = options_.Host->ParseSubquery(lexer_);
  // The host parses with the same lexer, so tok_ is reloaded from wherever it stopped.
  lexer_.GetCurrentToken(tok_);
  // Closing parentheses are matched innermost first: in ((SELECT ...) with one ')' the inner one
  // matches, and the error cites the outer '(' position.
  for (size_t i = opened.size(); i-- > 0;) {
    if (tok_.TokenType != tktRightParenthesis)
      RaiseORQFmt(30492, "Missing symbol ')' at line %d, column %d", opened[i].first, opened[i].second);
    Next();
  }
  return Make<TORQExprNodeSubquery>(std::move(query));
}

}  // namespace duz
