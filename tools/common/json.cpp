/*
 * Represents JSON values as a tagged Json node and converts them to and from text. Strings and
 * numbers share the text field, and numbers keep their literal, so AsInt and AsDouble convert on
 * demand and writing reproduces the literal unchanged. Parser reads one value by recursive descent
 * over a borrowed string, moving a single offset that also appears in error messages. Write and
 * Quote turn a tree back into text, either compact or indented.
 */
#include "tools/common/json.h"

#include <charconv>
#include <cmath>

namespace duz::tools {

Json Json::MakeString(std::string s) {
  Json j;
  j.kind = String;
  j.text = std::move(s);
  return j;
}
Json Json::MakeNumber(std::string literal) {
  Json j;
  j.kind = Number;
  j.text = std::move(literal);
  return j;
}
Json Json::MakeBool(bool b) {
  Json j;
  j.kind = Bool;
  j.boolean = b;
  return j;
}
Json Json::MakeArray() {
  Json j;
  j.kind = Array;
  return j;
}
Json Json::MakeObject() {
  Json j;
  j.kind = Object;
  return j;
}

// Scans the members in insertion order, so when keys repeat the first match wins. Any kind other
// than Object gives nullptr.
const Json* Json::Find(const std::string& key) const {
  if (kind != Object) return nullptr;
  for (const auto& m : members)
    if (m.first == key) return &m.second;
  return nullptr;
}
// Neither the kind nor duplicate keys are checked. The returned reference lasts only until the
// next Add, since members may reallocate.
Json& Json::Add(const std::string& key, Json value) {
  members.emplace_back(key, std::move(value));
  return members.back().second;
}
// As with Add, the reference lasts only until the next push into items.
Json& Json::Push(Json value) {
  items.push_back(std::move(value));
  return items.back();
}

bool Json::IsInteger() const {
  // Any number literal without '.', 'e' or 'E' counts, so "-0" and "12" do but "1e3" does not.
  return kind == Number && text.find_first_of(".eE") == std::string::npos;
}
int64_t Json::AsInt() const {
  int64_t v = 0;
  if (!IsInteger()) throw JsonError("integer expected, found " + (kind == Number ? text : std::string("non-number")));
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole literal must convert. For example, 9223372036854775808 overflows int64_t and is
  // reported as out of range.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) throw JsonError("integer out of range: " + text);
  return v;
}
double Json::AsDouble() const {
  if (kind != Number) throw JsonError("number expected");
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc()) throw JsonError("bad number: " + text);
  return v;
}

namespace {

class Parser {
 public:
  // t_ refers to the caller's string, which must outlive the parser.
  explicit Parser(const std::string& t) : t_(t) {}
  // After the single top-level value, only whitespace may follow. Trailing characters such as the
  // "x" in "truex" are caught here.
  Json Document() {
    Json v = Value(0);
    Space();
    if (p_ != t_.size()) Fail("unexpected text after the value");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw JsonError("JSON error at offset " + std::to_string(p_) + ": " + what);
  }
  // Only space, tab, newline and carriage return count as whitespace.
  void Space() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
  }
  bool Eat(char c) {
    Space();
    if (p_ < t_.size() && t_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Eat(c)) Fail(std::string("'") + c + "' expected");
  }
  // Does not skip whitespace, because Value has already done so before calling it.
  bool Word(const char* w) {
    size_t n = std::char_traits<char>::length(w);
    if (t_.compare(p_, n, w) == 0) {
      p_ += n;
      return true;
    }
    return false;
  }
  Json Value(int depth) {
    // The depth cap bounds recursion, so deeply nested input fails with an error instead of
    // exhausting the stack.
    if (depth > 200) Fail("nesting too deep");
    Space();
    if (p_ >= t_.size()) Fail("value expected");
    char c = t_[p_];
    if (c == '{') {
      ++p_;
      Json o = Json::MakeObject();
      if (Eat('}')) return o;
      do {
        Space();
        if (p_ >= t_.size() || t_[p_] != '"') Fail("member name expected");
        std::string key = StringBody();
        Expect(':');
        o.Add(key, Value(depth + 1));
      } while (Eat(','));
      Expect('}');
      return o;
    }
    if (c == '[') {
      ++p_;
      Json a = Json::MakeArray();
      if (Eat(']')) return a;
      do a.Push(Value(depth + 1));
      while (Eat(','));
      Expect(']');
      return a;
    }
    if (c == '"') return Json::MakeString(StringBody());
    if (Word("true")) return Json::MakeBool(true);
    if (Word("false")) return Json::MakeBool(false);
    if (Word("null")) return Json();
    // The scan takes digits, '.', 'e', 'E', '+' and '-' greedily. from_chars must then consume all
    // of it, so "1-2" is scanned whole but fails as a bad number.
    if (c == '-' || (c >= '0' && c <= '9')) {
      size_t start = p_;
      if (t_[p_] == '-') ++p_;
      while (p_ < t_.size() && (std::isdigit(static_cast<unsigned char>(t_[p_])) || t_[p_] == '.' || t_[p_] == 'e' ||
                                t_[p_] == 'E' || t_[p_] == '+' || t_[p_] == '-'))
        ++p_;
      std::string lit = t_.substr(start, p_ - start);
      double d;
      auto r = std::from_chars(lit.data(), lit.data() + lit.size(), d);
      if (r.ec != std::errc() || r.ptr != lit.data() + lit.size()) Fail("bad number");
      return Json::MakeNumber(lit);
    }
    // Fail never returns, so this path needs no return value.
    Fail("value expected");
  }
  // Reads exactly four hex digits of either case, one nibble at a time.
  unsigned Hex4() {
    if (p_ + 4 > t_.size()) Fail("bad \\u escape");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      char h = t_[p_++];
      v <<= 4;
      if (h >= '0' && h <= '9') v |= unsigned(h - '0');
      else if (h >= 'a' && h <= 'f') v |= unsigned(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') v |= unsigned(h - 'A' + 10);
      else Fail("bad \\u escape");
    }
    return v;
  }
  // Chooses 1 to 4 bytes by code point range. For example, 0xE9 becomes 0xC0|3 = C3 followed by
  // 0x80|0x29 = A9.
  static void Utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | cp >> 6);
      out += char(0x80 | (cp & 63));
    } else if (cp < 0x10000) {
      out += char(0xE0 | cp >> 12);
      out += char(0x80 | (cp >> 6 & 63));
      out += char(0x80 | (cp & 63));
    } else {
      out += char(0xF0 | cp >> 18);
      out += char(0x80 | (cp >> 12 & 63));
      out += char(0x80 | (cp >> 6 & 63));
      out += char(0x80 | (cp & 63));
    }
  }
  // Entered with p_ on the opening quote. Returns with p_ just past the closing quote.
  std::string StringBody() {
    ++p_;  // opening quote
    std::string out;
    while (true) {
      if (p_ >= t_.size()) Fail("unterminated string");
      char c = t_[p_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (p_ >= t_.size()) Fail("unterminated string");
      char e = t_[p_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = Hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && t_.compare(p_, 2, "\\u") == 0) {
            p_ += 2;
            unsigned lo = Hex4();
            if (lo < 0xDC00 || lo > 0xDFFF) Fail("bad surrogate pair");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          Utf8(out, cp);
          break;
        }
        default: Fail("bad escape");
      }
    }
  }
  const std::string& t_;
  size_t p_ = 0;
};

void Quote(std::string& out, const std::string& s) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
}

// An indent of 0 or less writes compact text. Otherwise each element goes on its own line,
// indented indent × level spaces. For example, with an indent of 2, {"a":[1]} becomes {, then "a":
// [ at 2 spaces, 1 at 4, ] at 2, and } at 0. Empty arrays and objects stay [] and {}.
void Write(std::string& out, const Json& v, int indent, int level) {
  auto newline = [&](int l) {
    if (indent <= 0) return;
    out += '\n';
    out.append(size_t(indent * l), ' ');
  };
  switch (v.kind) {
    case Json::Null: out += "null"; break;
    case Json::Bool: out += v.boolean ? "true" : "false"; break;
    case Json::Number: out += v.text; break;
    case Json::String: Quote(out, v.text); break;
    case Json::Array:
      out += '[';
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (i) out += ',';
        newline(level + 1);
        Write(out, v.items[i], indent, level + 1);
      }
      if (!v.items.empty()) newline(level);
      out += ']';
      break;
    case Json::Object:
      out += '{';
      for (size_t i = 0; i < v.members.size(); ++i) {
        if (i) out += ',';
        newline(level + 1);
        Quote(out, v.members[i].first);
        out += indent > 0 ? ": " : ":";
        Write(out, v.members[i].second, indent, level + 1);
      }
      if (!v.members.empty()) newline(level);
      out += '}';
      break;
  }
}

}  // namespace

// The parser is used once per call, so each parse starts at offset 0.
Json ParseJson(const std::string& text) { return Parser(text).Document(); }

std::string WriteJson(const Json& value, int indent) {
  std::string out;
  Write(out, value, indent, 0);
  return out;
}

// Produces one quoted, escaped JSON string literal from the given bytes.
std::string JsonString(const std::string& utf8) {
  std::string out;
  Quote(out, utf8);
  return out;
}

}  // namespace duz::tools
