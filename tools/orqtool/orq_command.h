// What every orqtool subcommand shares: parsed arguments, the usage error
// (exit 2) and the JSON text helpers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>


namespace duz::orqtool {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Bad command line: printed with the usage text, exit 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "--name value" options and positional words of one subcommand.
class Args {
 public:
  // Options not listed in `known` are usage errors.
  Args(const std::vector<std::string>& words, const std::vector<std::string>& known);

  const std::vector<std::string>& Positional() const { return positional_; }
  // The only positional word (the database file).
  const std::string& File() const;
  std::optional<std::string> Option(const std::string& name) const;
  // An integer option within [low, high]; `fallback` when absent.
  int64_t Number(const std::string& name, int64_t fallback, int64_t low, int64_t high) const;
  // --password and --cipher (0 when absent).
  std::string Password() const;
  int Cipher() const;

 private:
  std::vector<std::string> positional_;
  std::map<std::string, std::string> options_;
};

// Text for a JSON string value: Windows-1252 converted to UTF-8, quoted, escaped.
std::string JsonText(const std::string& cp1252);

int RunCreate(const Args& args);
int RunInfo(const Args& args);
int RunCheck(const Args& args);
int RunLoad(const Args& args);
int RunDump(const Args& args);
int RunRebuild(const Args& args);
int RunRepair(const Args& args);
int RunTruncate(const Args& args);
int RunSql(const Args& args);

}  // namespace duz::orqtool
