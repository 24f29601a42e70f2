/*
 * Compiles a filter expression into a tree whose nodes carry a static result type, then evaluates
 * that tree against one record at a time. Parser is a recursive-descent parser with one token of
 * lookahead. It works down the levels OR, AND, NOT, comparison (including IN and LIKE), + and -, *
 * and /, and primaries, and it raises type mismatches while parsing rather than during evaluation.
 * TFilterParser::Parse keeps the root only when it is boolean. Evaluate walks the root with
 * Evaluator, which fetches field values through the caller's reader. In Evaluator, a comparison
 * with a null side is false, and null operands make arithmetic and function results null.
 */
#include "configstore/filter_parser.h"

#include <cctype>
#include <cmath>
#include <ctime>

#include "configstore/bytes.h"
#include "configstore/cove_error.h"
#include "configstore/field_text.h"
#include "configstore/store_layout.h"
#include "platform/error.h"
#include "platform/text.h"

namespace duz::cove {

namespace {
// The same millisecond scale that date-time slots use: day number times this constant plus the
// time of day.
constexpr int64_t kMsPerDay = 86400000;
// String constants longer than this are cut to this many characters.
constexpr size_t kMaxConstant = 256;

enum class Tok { End, Name, Field, Number, String, LParen, RParen, Comma, Op };
struct Token {
  Tok kind = Tok::End;
  std::string text;
};

// Used in parse error messages; the end of input reads as "nothing".
std::string Describe(const Token& t) { return t.kind == Tok::End ? "nothing" : "'" + t.text + "'"; }

bool IsDateKind(FilterValue::Kind k) {
  return k == FilterValue::Date || k == FilterValue::Time || k == FilterValue::DateTime;
}
bool IsNumeric(FilterValue::Kind k) { return k == FilterValue::Int || k == FilterValue::Float; }

// Date text of a filter: month/day/year, a short year completed from the
// current century; else the user's short date format (DD/MM/YYYY).
bool FilterDate(const std::string& text, int32_t& day) {
  // Month/day/year is tried first. sscanf returns exactly 3 only when nothing follows the year,
  // because any trailing character fills the %c.
  int m = 0, d = 0, y = 0;
  char extra;
  if (std::sscanf(text.c_str(), "%d/%d/%d%c", &m, &d, &y, &extra) == 3) {
    std::string ys = text.substr(text.rfind('/') + 1);
    // A year of one or two digits goes into the current century, or the previous one if that would
    // put it more than 50 years ahead. Example: in 2024, "1/2/80" gives 2080, which is past 2074,
    // so it becomes 1980.
    if (ys.size() <= 2) {
      std::time_t now = std::time(nullptr);
      std::tm tm{};
      localtime_r(&now, &tm);
      int year = tm.tm_year + 1900, century = year / 100 * 100;
      y += century;
      if (y > year + 50) y -= 100;  // two-digit window: 50 years ahead at most
    }
    day = DayNumber(y, m, d);
    if (day) return true;
  }
  // Text that is not a valid M/D/Y date falls back to D/M/Y. For example, "13/1/2024" has no month
  // 13 and so reads as 13 January.
  return ParseDate(text, day);
}

bool FilterTime(std::string text, int32_t& ms) {
  bool pm = false, am = false;
  auto trimmed = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  text = trimmed(text);
  // An AM or PM suffix is recognised in any letter case, but only when something comes before it.
  if (text.size() > 2) {
    std::string tail = AsciiUpperCase(text.substr(text.size() - 2));
    if (tail == "PM" || tail == "AM") {
      pm = tail == "PM";
      am = !pm;
      text = trimmed(text.substr(0, text.size() - 2));
    }
  }
  if (!ParseTime(text, ms)) return false;
  int h = ms / 3600000;
  // On the 12-hour clock the hour must be 1 to 12. "12:30 AM" becomes 00:30 and "1:00 PM" becomes
  // 13:00.
  if ((am || pm) && (h < 1 || h > 12)) return false;
  if (pm && h != 12) ms += 12 * 3600000;
  if (am && h == 12) ms -= 12 * 3600000;
  return true;
}
}  // namespace

// One expression node. op decides which members are used: kids hold operands or arguments, value
// is used only by Const, field only by FieldRef, and type is the result type fixed during parsing.
struct TFilterParser::Node {
  enum Op { Or, And, Not, Cmp, Like, In, Arith, Func, Const, FieldRef } op;
  std::string name;  // comparison / arithmetic operator, function name
  std::vector<std::shared_ptr<Node>> kids;
  FilterValue value;  // Const
  int field = -1;
  FilterValue::Kind type = FilterValue::Null;  // static result type
  bool wildcard = false;                       // a string constant with '*'
};

using NodeP = std::shared_ptr<TFilterParser::Node>;

namespace {

// Keeps references to the text and the lookup, so both must outlive the parser. The constructor
// reads the first token, so tok_ always holds the current lookahead.
class Parser {
 public:
  Parser(const std::string& text, const TFilterParser::FieldLookup& lookup) : t_(text), lookup_(lookup) { Next(); }

  NodeP Run() {
    NodeP n = Expression();
    // A valid prefix followed by more text fails here, for example the second "=" of "a = b = c".
    if (tok_.kind != Tok::End) DatabaseError("Filter expression incorrectly terminated");
    return n;
  }

 private:
  using Node = TFilterParser::Node;
  [[noreturn]] void Mismatch() { DatabaseError("Type mismatch in expression"); }

  void SkipBlanks() {
    while (p_ < t_.size()) {
      if (std::isspace(static_cast<unsigned char>(t_[p_]))) {
        ++p_;
      } else if (t_.compare(p_, 2, "/*") == 0) {
        size_t e = t_.find("*/", p_ + 2);
        p_ = e == std::string::npos ? t_.size() : e + 2;
      } else {
        break;
      }
    }
  }

  // A '-' right after an operand subtracts; elsewhere it starts a number.
  bool AfterOperand() const {
    // Example: in "x-1" the '-' follows a name and is an operator, while in "x = -1" or "(-1" it
    // begins the number "-1".
    return prev_ == Tok::Name || prev_ == Tok::Field || prev_ == Tok::Number || prev_ == Tok::String ||
           prev_ == Tok::RParen;
  }

  void Next() {
    // Remembers the previous token kind before lexing, because AfterOperand needs it to classify a
    // '-'.
    prev_ = tok_.kind;
    SkipBlanks();
    tok_ = Token{};
    if (p_ >= t_.size()) return;
    char c = t_[p_];
    auto isNameChar = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || (ch & 0x80); };
    // Names start with a letter, an underscore or any byte with the high bit set, so non-ASCII
    // names lex as names.
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80)) {
      size_t s = p_;
      while (p_ < t_.size() && isNameChar(t_[p_])) ++p_;
      tok_ = {Tok::Name, t_.substr(s, p_ - s)};
    } else if (c == '[') {
      size_t e = t_.find(']', p_ + 1);
      if (e == std::string::npos) DatabaseError("Unterminated field name");
      tok_ = {Tok::Field, t_.substr(p_ + 1, e - p_ - 1)};
      p_ = e + 1;
    } else if (c == '\'') {
      std::string s;
      ++p_;
      while (true) {
        if (p_ >= t_.size()) DatabaseError("Unterminated string constant");
        if (t_[p_] == '\'') {
          // A doubled quote stands for one quote: 'O''Brien' yields O'Brien.
          if (p_ + 1 < t_.size() && t_[p_ + 1] == '\'') {
            s += '\'';
            p_ += 2;
            continue;
          }
          ++p_;
          break;
        }
        s += t_[p_++];
      }
      if (s.size() > kMaxConstant) s.resize(kMaxConstant);
      tok_ = {Tok::String, s};
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' ||
               (c == '-' && !AfterOperand() && p_ + 1 < t_.size() &&
                (std::isdigit(static_cast<unsigned char>(t_[p_ + 1])) || t_[p_ + 1] == '.'))) {
      // Number lexing is loose: any mix of digits and dots, plus an optional signed exponent.
      // Primary checks the text later, so "1.2.3" fails there.
      size_t s = p_++;
      while (p_ < t_.size()) {
        char d = t_[p_];
        if (std::isdigit(static_cast<unsigned char>(d)) || d == '.') {
          ++p_;
        } else if ((d == 'e' || d == 'E') && p_ + 1 < t_.size()) {
          ++p_;
          if (t_[p_] == '+' || t_[p_] == '-') ++p_;
        } else {
          break;
        }
      }
      tok_ = {Tok::Number, t_.substr(s, p_ - s)};
    } else if (c == '(') {
      tok_ = {Tok::LParen, "("};
      ++p_;
    } else if (c == ')') {
      tok_ = {Tok::RParen, ")"};
      ++p_;
    } else if (c == ',') {
      tok_ = {Tok::Comma, ","};
      ++p_;
    } else if (t_.compare(p_, 2, "<>") == 0 || t_.compare(p_, 2, "<=") == 0 || t_.compare(p_, 2, ">=") == 0) {
      tok_ = {Tok::Op, t_.substr(p_, 2)};
      p_ += 2;
    } else if (std::string("=<>+-*/").find(c) != std::string::npos) {
      tok_ = {Tok::Op, std::string(1, c)};
      ++p_;
    } else {
      DatabaseError(Format("Invalid filter expression character: '%c'", c));
    }
  }

  bool IsWord(const char* w) const { return tok_.kind == Tok::Name && SameText(tok_.text, w); }
  bool IsOp(const char* o) const { return tok_.kind == Tok::Op && tok_.text == o; }

  static NodeP Make(Node::Op op, FilterValue::Kind type, std::vector<NodeP> kids = {}, std::string name = "") {
    auto n = std::make_shared<Node>();
    n->op = op;
    n->type = type;
    n->kids = std::move(kids);
    n->name = std::move(name);
    return n;
  }

  NodeP Expression() {
    NodeP left = AndTerm();
    // OR has the lowest precedence and groups from the left; both sides must be boolean.
    while (IsWord("OR")) {
      Next();
      NodeP right = AndTerm();
      if (left->type != FilterValue::Bool || right->type != FilterValue::Bool) Mismatch();
      left = Make(Node::Or, FilterValue::Bool, {left, right});
    }
    return left;
  }

  NodeP AndTerm() {
    NodeP left = Factor();
    while (IsWord("AND")) {
      Next();
      NodeP right = Factor();
      if (left->type != FilterValue::Bool || right->type != FilterValue::Bool) Mismatch();
      left = Make(Node::And, FilterValue::Bool, {left, right});
    }
    return left;
  }

  NodeP Factor() {
    // NOT takes a single comparison, so "NOT a = 1 AND b = 2" means (NOT a = 1) AND b = 2.
    if (IsWord("NOT")) {
      Next();
      NodeP n = Comparison();
      if (n->type != FilterValue::Bool) Mismatch();
      return Make(Node::Not, FilterValue::Bool, {n});
    }
    return Comparison();
  }

  // A string constant meeting a date, time or date-time operand becomes one.
  void Coerce(NodeP& a, NodeP& b) {
    // Only string constants are converted. A string that does not parse as the target type is a
    // type mismatch, and the wildcard flag is cleared because the value is no longer text.
    // Example: [Born] > '1/2/2020' turns the constant into a Date.
    auto conv = [&](NodeP& c, FilterValue::Kind to) {
      if (c->op != Node::Const || c->type != FilterValue::Str) return;
      FilterValue v;
      v.kind = to;
      int32_t d = 0, ms = 0;
      bool ok = false;
      if (to == FilterValue::Date) {
        ok = FilterDate(c->value.s, d);
        v.i = d;
      } else if (to == FilterValue::Time) {
        ok = FilterTime(c->value.s, ms);
        v.i = ms;
      } else {
        // Date-time text is split at the first space into date and time; with no space it is a
        // date at midnight.
        size_t sp = c->value.s.find(' ');
        ok = sp == std::string::npos ? FilterDate(c->value.s, d)
                                     : FilterDate(c->value.s.substr(0, sp), d) && FilterTime(c->value.s.substr(sp + 1), ms);
        v.f = double(int64_t(d) * kMsPerDay + ms);
      }
      if (!ok) Mismatch();
      c->value = v;
      c->type = to;
      c->wildcard = false;
    };
    if (IsDateKind(a->type)) conv(b, a->type);
    if (IsDateKind(b->type)) conv(a, b->type);
  }

  void CheckComparable(NodeP& a, NodeP& b) {
    Coerce(a, b);
    auto x = a->type, y = b->type;
    // Comparable pairs are identical types, any two numbers, or Date with DateTime; Time only
    // compares with Time.
    if (x == y) return;
    if (IsNumeric(x) && IsNumeric(y)) return;
    if (IsDateKind(x) && IsDateKind(y) && x != FilterValue::Time && y != FilterValue::Time) return;
    Mismatch();
  }

  NodeP Comparison() {
    NodeP left = Sum();
    // IN keeps the left operand as kids[0] and each list item after it. Every item is a full
    // expression checked against the left side, and an empty list is refused.
    if (IsWord("IN")) {
      Next();
      if (tok_.kind != Tok::LParen) DatabaseError("'(' expected but " + Describe(tok_) + " found");
      Next();
      if (tok_.kind == Tok::RParen) DatabaseError("IN predicate list may not be empty");
      std::vector<NodeP> kids{left};
      while (true) {
        NodeP item = Expression();
        CheckComparable(kids[0], item);
        kids.push_back(item);
        if (tok_.kind == Tok::Comma) {
          Next();
          continue;
        }
        if (tok_.kind != Tok::RParen) DatabaseError("')' or ',' expected but " + Describe(tok_) + " found");
        Next();
        break;
      }
      return Make(Node::In, FilterValue::Bool, kids);
    }
    static const char* kOps[] = {"=", "<>", "<", ">", "<=", ">="};
    // The tokenizer has already produced whole operators and IsOp compares the entire text, so the
    // order of this list does not matter. Only one comparison is taken at this level.
    for (const char* op : kOps)
      if (IsOp(op)) {
        Next();
        NodeP right = Sum();
        CheckComparable(left, right);
        return Make(Node::Cmp, FilterValue::Bool, {left, right}, op);
      }
    if (IsWord("LIKE")) {
      Next();
      NodeP right = Sum();
      if (left->type != FilterValue::Str || right->type != FilterValue::Str) Mismatch();
      return Make(Node::Like, FilterValue::Bool, {left, right});
    }
    return left;
  }

  NodeP Arith(NodeP a, NodeP b, const std::string& op) {
    auto x = a->type, y = b->type;
    FilterValue::Kind r;
    // Result types: two Ints give Int, but '/' always gives Float, so 7 / 2 is 3.5. Date or Time
    // plus or minus a number keeps its type. Date minus Date and Time minus Time give Int, and
    // DateTime minus DateTime gives Float days. A number on the left of a date, or * and / on
    // dates, is a mismatch.
    if (IsNumeric(x) && IsNumeric(y))
      r = (x == FilterValue::Float || y == FilterValue::Float || op == "/") ? FilterValue::Float : FilterValue::Int;
    else if ((op == "+" || op == "-") && IsDateKind(x) && IsNumeric(y))
      r = x;  // a date moved by days, a time by milliseconds
    else if (op == "-" && x == y && IsDateKind(x))
      r = x == FilterValue::DateTime ? FilterValue::Float : FilterValue::Int;
    else
      Mismatch();
    return Make(Node::Arith, r, {a, b}, op);
  }

  NodeP Sum() {
    NodeP left = Term();
    // + and - bind more loosely than * and /, because Term is parsed for each operand; both group
    // from the left.
    while (IsOp("+") || IsOp("-")) {
      std::string op = tok_.text;
      Next();
      left = Arith(left, Term(), op);
    }
    return left;
  }

  NodeP Term() {
    NodeP left = Primary();
    while (IsOp("*") || IsOp("/")) {
      std::string op = tok_.text;
      Next();
      left = Arith(left, Primary(), op);
    }
    return left;
  }

  NodeP FieldNode(const std::string& name) {
    int f;
    uint8_t type;
    // The lookup supplies the field index and slot type code. Memo and CLOB types compare as
    // strings, and any unlisted type is a mismatch.
    if (!lookup_(name, f, type)) DatabaseError(Format("Field '%s' not found", name.c_str()));
    FilterValue::Kind k;
    switch (type) {
      case cftString:
      case cftFixedChar:
      case cftMemo:
      case cftFmtMemo:
      case cftOraClob: k = FilterValue::Str; break;
      case cftBoolean: k = FilterValue::Bool; break;
      case cftFloat:
      case cftCurrency: k = FilterValue::Float; break;
      case cftDate: k = FilterValue::Date; break;
      case cftTime: k = FilterValue::Time; break;
      case cftDateTime: k = FilterValue::DateTime; break;
      case cftSmallint:
      case cftWord:
      case cftInteger:
      case cftAutoInc:
      case cftLargeint: k = FilterValue::Int; break;
      default: Mismatch();
    }
    NodeP n = Make(Node::FieldRef, k);
    n->field = f;
    return n;
  }

  NodeP Function(const std::string& fn) {
    // Called with '(' as the current token. Arguments are full expressions separated by commas,
    // and an empty list is allowed.
    Next();  // past '('
    std::vector<NodeP> args;
    if (tok_.kind != Tok::RParen) {
      while (true) {
        args.push_back(Expression());
        if (tok_.kind == Tok::Comma) {
          Next();
          continue;
        }
        if (tok_.kind != Tok::RParen) DatabaseError("')' or ',' expected but " + Describe(tok_) + " found");
        break;
      }
    }
    Next();  // past ')'
    auto need = [&](size_t n) {
      if (args.size() != n) Mismatch();
    };
    FilterValue::Kind r;
    if (fn == "UPPER" || fn == "LOWER" || fn == "TRIM" || fn == "TRIMLEFT" || fn == "TRIMRIGHT") {
      need(1);
      if (args[0]->type != FilterValue::Str) Mismatch();
      r = FilterValue::Str;
    } else if (fn == "SUBSTRING") {
      if (args.size() != 2 && args.size() != 3) Mismatch();
      if (args[0]->type != FilterValue::Str || args[1]->type != FilterValue::Int ||
          (args.size() == 3 && args[2]->type != FilterValue::Int))
        Mismatch();
      r = FilterValue::Str;
    } else if (fn == "YEAR" || fn == "MONTH" || fn == "DAY") {
      need(1);
      if (args[0]->type != FilterValue::Date && args[0]->type != FilterValue::DateTime) Mismatch();
      r = FilterValue::Int;
    } else if (fn == "HOUR" || fn == "MINUTE" || fn == "SECOND") {
      need(1);
      if (args[0]->type != FilterValue::Time && args[0]->type != FilterValue::DateTime) Mismatch();
      r = FilterValue::Int;
    } else {  // GETDATE
      need(0);
      r = FilterValue::DateTime;
    }
    return Make(Node::Func, r, args, fn);
  }

  NodeP Primary() {
    Token t = tok_;
    switch (t.kind) {
      case Tok::Name: {
        static const char* kFns[] = {"UPPER", "LOWER", "SUBSTRING", "TRIM",   "TRIMLEFT", "TRIMRIGHT", "YEAR",
                                     "MONTH", "DAY",   "HOUR",      "MINUTE", "SECOND",   "GETDATE"};
        std::string up = AsciiUpperCase(t.text);
        // A listed name followed by '(' is a function call. Otherwise the name is TRUE, FALSE or a
        // field, so "YEAR" without parentheses is looked up as a field.
        Next();
        if (tok_.kind == Tok::LParen)
          for (const char* f : kFns)
            if (up == f) return Function(up);
        if (up == "TRUE" || up == "FALSE") {
          NodeP n = Make(Node::Const, FilterValue::Bool);
          n->value.kind = FilterValue::Bool;
          n->value.i = up == "TRUE";
          return n;
        }
        return FieldNode(t.text);
      }
      case Tok::Field:
        Next();
        return FieldNode(t.text);
      case Tok::Number: {
        Next();
        NodeP n = Make(Node::Const, FilterValue::Int);
        bool isFloat = t.text.find_first_of(".eE") != std::string::npos;
        int64_t iv;
        double dv;
        // Text without '.', 'e' or 'E' is an Int when it fits 64 bits. Otherwise it is a Float, so
        // "99999999999999999999" becomes a double.
        if (!isFloat && ParseInt64(t.text, iv)) {
          n->value.kind = FilterValue::Int;
          n->value.i = iv;
        } else if (ParseDouble(t.text, dv)) {
          n->type = n->value.kind = FilterValue::Float;
          n->value.f = dv;
        } else {
          DatabaseError("Expression expected but '" + t.text + "' found");
        }
        return n;
      }
      case Tok::String: {
        Next();
        NodeP n = Make(Node::Const, FilterValue::Str);
        n->value.kind = FilterValue::Str;
        n->value.s = t.text;
        // A '*' anywhere in the constant enables the partial string comparison in CompareStr.
        n->wildcard = t.text.find('*') != std::string::npos;
        return n;
      }
      case Tok::LParen: {
        Next();
        NodeP n = Expression();
        if (tok_.kind != Tok::RParen) DatabaseError("')' expected but " + Describe(tok_) + " found");
        Next();
        return n;
      }
      default: DatabaseError("Expression expected but " + Describe(t) + " found");
    }
  }

  const std::string& t_;
  const TFilterParser::FieldLookup& lookup_;
  size_t p_ = 0;
  Token tok_;
  Tok prev_ = Tok::End;
};

// ---- evaluation

struct Evaluator {
  // read returns a field's value by the index stored in FieldRef nodes; opts carries the case and
  // partial-compare switches.
  const TFilterParser::FieldReader& read;
  TFilterOptions opts;

  static double Num(const FilterValue& v) {
    return v.kind == FilterValue::Float || v.kind == FilterValue::DateTime ? v.f : double(v.i);
  }
  // Date and date-time compare on one scale.
  static double Moment(const FilterValue& v) {
    // A Date's day number is scaled to milliseconds so it meets DateTime on the same scale; day 2
    // equals a DateTime of 2*86400000.
    return v.kind == FilterValue::Date ? double(v.i) * kMsPerDay : Num(v);
  }

  int CompareStr(const std::string& a, const TFilterParser::Node& an, const std::string& b,
                 const TFilterParser::Node& bn) const {
    std::string x = a, y = b;
    if (!opts.NoPartialCompare) {
      // A constant containing '*' compares only its part before the first '*' with an equally long
      // prefix of the other side. So [Name] = 'Sm*' matches "Smith", and any text after the '*' is
      // ignored.
      if (bn.op == TFilterParser::Node::Const && bn.wildcard) {
        y = y.substr(0, y.find('*'));
        x = x.substr(0, y.size());
      } else if (an.op == TFilterParser::Node::Const && an.wildcard) {
        x = x.substr(0, x.find('*'));
        y = y.substr(0, x.size());
      }
    }
    return LocaleCompare(x, y, opts.CaseInsensitive);
  }

  // -2 when either side is null.
  int Compare(const TFilterParser::Node& an, const FilterValue& a, const TFilterParser::Node& bn,
              const FilterValue& b) const {
    // -2 makes every comparison false, "<>" included. In IN it never equals 0, so a null side
    // never matches the list.
    if (a.kind == FilterValue::Null || b.kind == FilterValue::Null) return -2;
    auto sign = [](double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); };
    if (a.kind == FilterValue::Str) {
      int r = CompareStr(a.s, an, b.s, bn);
      return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    if (IsDateKind(a.kind) && a.kind != FilterValue::Time) return sign(Moment(a) - Moment(b));
    // Two Ints compare exactly, without going through double, which would round values above 2^53.
    if (a.kind == FilterValue::Int && b.kind == FilterValue::Int) return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
    return sign(Num(a) - Num(b));
  }

  // '%' matches any run of characters by trying each split point in turn, '_' matches one
  // character, and the whole string must be consumed. Example: "abc" LIKE 'a%c' is true.
  static bool Like(const std::string& s, const std::string& p, size_t i, size_t j) {
    while (j < p.size()) {
      if (p[j] == '%') {
        for (size_t k = i; k <= s.size(); ++k)
          if (Like(s, p, k, j + 1)) return true;
        return false;
      }
      if (i >= s.size() || (p[j] != '_' && p[j] != s[i])) return false;
      ++i;
      ++j;
    }
    return i == s.size();
  }

  static std::string TrimBy(const std::string& s, bool left, bool right) {
    size_t b = 0, e = s.size();
    if (left)
      while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    if (right)
      while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
  }

  FilterValue Eval(const TFilterParser::Node& n) const {
    using N = TFilterParser::Node;
    FilterValue r;
    auto boolean = [](bool b) {
      FilterValue v;
      v.kind = FilterValue::Bool;
      v.i = b;
      return v;
    };
    switch (n.op) {
      case N::Const: return n.value;
      case N::FieldRef: return read(n.field);
      // C++ || and && skip the right operand once the left decides the result.
      case N::Or: return boolean(Eval(*n.kids[0]).i || Eval(*n.kids[1]).i);
      case N::And: return boolean(Eval(*n.kids[0]).i && Eval(*n.kids[1]).i);
      case N::Not: return boolean(!Eval(*n.kids[0]).i);
      case N::Cmp: {
        int c = Compare(*n.kids[0], Eval(*n.kids[0]), *n.kids[1], Eval(*n.kids[1]));
        if (c == -2) return boolean(false);
        const std::string& o = n.name;
        return boolean(o == "=" ? c == 0 : o == "<>" ? c != 0 : o == "<" ? c < 0 : o == ">" ? c > 0 : o == "<=" ? c <= 0 : c >= 0);
      }
      case N::In: {
        FilterValue a = Eval(*n.kids[0]);
        for (size_t k = 1; k < n.kids.size(); ++k)
          if (Compare(*n.kids[0], a, *n.kids[k], Eval(*n.kids[k])) == 0) return boolean(true);
        return boolean(false);
      }
      case N::Like: {
        std::string s = Eval(*n.kids[0]).s, p = Eval(*n.kids[1]).s;
        // Case-insensitive matching upper-cases both sides with the locale-aware AnsiUpperCase
        // before matching.
        if (opts.CaseInsensitive) {
          s = AnsiUpperCase(s);
          p = AnsiUpperCase(p);
        }
        return boolean(Like(s, p, 0, 0));
      }
      case N::Arith: {
        FilterValue a = Eval(*n.kids[0]), b = Eval(*n.kids[1]);
        if (a.kind == FilterValue::Null || b.kind == FilterValue::Null) return r;
        r.kind = n.type;
        const std::string& o = n.name;
        // DateTime moves by whole or fractional days in milliseconds. Date and Time add the
        // truncated number to i, which counts days for a Date and milliseconds for a Time, so Date
        // 738000 + 2.7 gives 738002.
        if (IsDateKind(a.kind) && IsNumeric(b.kind)) {  // date +/- days
          double delta = (o == "+" ? 1 : -1) * Num(b);
          if (a.kind == FilterValue::DateTime) r.f = a.f + delta * kMsPerDay;
          else r.i = a.i + int64_t(delta);
          return r;
        }
        if (IsDateKind(a.kind)) {  // difference of two dates
          // A DateTime difference comes out in fractional days; Date and Time differences stay in
          // days or milliseconds.
          if (n.type == FilterValue::Float) r.f = (a.f - b.f) / kMsPerDay;
          else r.i = a.i - b.i;
          return r;
        }
        // Int results never involve '/', since division was typed Float during parsing. In the
        // Float branch a zero divisor gives NaN.
        if (n.type == FilterValue::Int) {
          r.i = o == "+" ? a.i + b.i : o == "-" ? a.i - b.i : a.i * b.i;
        } else {
          double x = Num(a), y = Num(b);
          r.f = o == "+" ? x + y : o == "-" ? x - y : o == "*" ? x * y : (y == 0 ? NAN : x / y);
        }
        return r;
      }
      case N::Func: {
        std::vector<FilterValue> a;
        for (const auto& k : n.kids) a.push_back(Eval(*k));
        for (const auto& v : a)
          if (v.kind == FilterValue::Null) return r;
        const std::string& f = n.name;
        r.kind = n.type;
        if (f == "UPPER") r.s = AsciiUpperCase(a[0].s);
        else if (f == "LOWER") r.s = AsciiLowerCase(a[0].s);
        else if (f == "TRIM") r.s = TrimBy(a[0].s, true, true);
        else if (f == "TRIMLEFT") r.s = TrimBy(a[0].s, true, false);
        else if (f == "TRIMRIGHT") r.s = TrimBy(a[0].s, false, true);
        else if (f == "SUBSTRING") {
          // Positions are 1-based and a start below 1 counts as 1. Without a length the rest of
          // the string is taken, and a start past the end gives "". Example: SUBSTRING('abcdef',
          // 2, 3) is "bcd".
          int64_t start = std::max<int64_t>(1, a[1].i);
          int64_t len = a.size() > 2 ? std::max<int64_t>(0, a[2].i) : int64_t(a[0].s.size());
          r.s = size_t(start - 1) < a[0].s.size() ? a[0].s.substr(size_t(start - 1), size_t(len)) : "";
        } else if (f == "GETDATE") {
          std::time_t now = std::time(nullptr);
          std::tm tm{};
          localtime_r(&now, &tm);
          // The current local time to the second, on the same day-number and millisecond scale as
          // date-time slots.
          r.f = double(int64_t(DayNumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)) * kMsPerDay +
                       ((tm.tm_hour * 60 + tm.tm_min) * 60 + tm.tm_sec) * 1000);
        } else {
          // A Date supplies the day directly, a Time the milliseconds directly, and a DateTime is
          // split into both. Parsing only lets YEAR, MONTH and DAY see Date or DateTime, and HOUR,
          // MINUTE and SECOND see Time or DateTime.
          int64_t day = a[0].kind == FilterValue::Date ? a[0].i : int64_t(a[0].f) / kMsPerDay;
          int64_t ms = a[0].kind == FilterValue::Time ? a[0].i : int64_t(a[0].f) % kMsPerDay;
          int y = 0, m = 0, d = 0;
          DayNumberToDate(int32_t(day), y, m, d);
          r.i = f == "YEAR" ? y : f == "MONTH" ? m : f == "DAY" ? d : f == "HOUR" ? ms / 3600000
                : f == "MINUTE" ? ms / 60000 % 60 : ms / 1000 % 60;
        }
        return r;
      }
    }
    return r;
  }
};

}  // namespace

TFilterParser::TFilterParser() = default;
TFilterParser::~TFilterParser() = default;

void TFilterParser::Parse(const std::string& text, const FieldLookup& lookup) {
  std::string trimmed = text;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.pop_back();
  // Text that is empty or only whitespace clears the filter, so every record passes.
  if (trimmed.find_first_not_of(" \t\r\n") == std::string::npos) {
    root_.reset();
    return;
  }
  // root_ is replaced only after the whole text parses and its result is boolean.
  NodeP n = Parser(text, lookup).Run();
  if (n->type != FilterValue::Bool) DatabaseError("Type mismatch in expression");
  root_ = n;
}

void TFilterParser::Clear() { root_.reset(); }

bool TFilterParser::Evaluate(const FieldReader& read, TFilterOptions options) const {
  // With no filter set, every record passes.
  if (!root_) return true;
  Evaluator e{read, options};
  return e.Eval(*root_).i != 0;
}

FilterValue SlotToFilterValue(uint8_t type, const uint8_t* slot, size_t size) {
  FilterValue v;
  switch (type) {
    case cftString:
    case cftFixedChar:
      v.kind = FilterValue::Str;
      v.s = GetText(slot, size);
      break;
    case cftBoolean:
      v.kind = FilterValue::Bool;
      // Any nonzero stored word reads as true (1).
      v.i = GetU16(slot) != 0;
      break;
    case cftSmallint: v.kind = FilterValue::Int; v.i = GetI16(slot); break;
    case cftWord: v.kind = FilterValue::Int; v.i = GetU16(slot); break;
    case cftInteger:
    case cftAutoInc: v.kind = FilterValue::Int; v.i = GetI32(slot); break;
    case cftLargeint: v.kind = FilterValue::Int; v.i = GetI64(slot); break;
    case cftFloat:
    case cftCurrency: v.kind = FilterValue::Float; v.f = GetF64(slot); break;
    case cftDate: v.kind = FilterValue::Date; v.i = GetI32(slot); break;
    case cftTime: v.kind = FilterValue::Time; v.i = GetI32(slot); break;
    case cftDateTime: v.kind = FilterValue::DateTime; v.f = GetF64(slot); break;
    // Types without a case here, memos among them, return the default-constructed value.
    default: break;
  }
  return v;
}

}  // namespace duz::cove
