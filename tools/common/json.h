// A small JSON value with a reader and a writer: enough for the tools' dump
// output and the table descriptions they load (no packaged library has one).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace duz::tools {

class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Json {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  std::string text;  // String: UTF-8 content; Number: the literal as written
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;  // in document order

  static Json MakeString(std::string s);
  static Json MakeNumber(std::string literal);
  static Json MakeBool(bool b);
  static Json MakeArray();
  static Json MakeObject();

  const Json* Find(const std::string& key) const;  // nullptr when absent
  Json& Add(const std::string& key, Json value);   // object member
  Json& Push(Json value);                          // array item

  bool IsInteger() const;  // a Number without fraction or exponent
  int64_t AsInt() const;   // JsonError unless an integral Number
  double AsDouble() const;
};

// Throws JsonError with the offset of the fault.
Json ParseJson(const std::string& text);
std::string WriteJson(const Json& value, int indent = 2);
// A JSON string literal (quotes included) of UTF-8 text.
std::string JsonString(const std::string& utf8);

}  // namespace duz::tools
