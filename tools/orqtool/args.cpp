/*
 * Args splits a command's words into positionals and "--name value" options, with each option name
 * checked against the command's known list. The accessors File, Option, Number, Password and
 * Cipher read these, and they throw UsageError on missing, repeated or out-of-range input.
 * JsonText turns Windows-1252 text into a JSON string literal.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "orq_command.h"
#include "tools/common/json.h"
#include "platform/text.h"

namespace duz::orqtool {

// Every "--x" takes the next word as its value, even one starting with "--": "--password --table"
// sets password to "--table".
Args::Args(const std::vector<std::string>& words, const std::vector<std::string>& known) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.rfind("--", 0) != 0) {
      positional_.push_back(w);
      continue;
    }
    const std::string name = w.substr(2);
    if (std::find(known.begin(), known.end(), name) == known.end()) throw UsageError("unknown option " + w);
    if (i + 1 >= words.size()) throw UsageError("option " + w + " needs a value");
    if (options_.count(name)) throw UsageError("option " + w + " given twice");
    options_[name] = words[++i];
  }
}

const std::string& Args::File() const {
  if (positional_.size() != 1) throw UsageError("expected one database file");
  return positional_.front();
}

std::optional<std::string> Args::Option(const std::string& name) const {
  auto it = options_.find(name);
  if (it == options_.end()) return std::nullopt;
  return it->second;
}

// fallback is returned only when the option is absent. A present option that is empty, non-numeric
// or out of [low, high] throws: for example, --cipher 8 gives "--cipher must be a number from 0 to
// 7".
int64_t Args::Number(const std::string& name, int64_t fallback, int64_t low, int64_t high) const {
  auto text = Option(name);
  if (!text) return fallback;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text->c_str(), &end, 10);
  if (text->empty() || *end != '\0' || errno != 0 || v < low || v > high)
    throw UsageError("--" + name + " must be a number from " + std::to_string(low) + " to " + std::to_string(high));
  return v;
}

std::string Args::Password() const { return Option("password").value_or(""); }

int Args::Cipher() const { return static_cast<int>(Number("cipher", 0, 0, 7)); }

std::string JsonText(const std::string& cp1252) { return tools::JsonString(Cp1252ToUtf8(cp1252)); }

}  // namespace duz::orqtool
