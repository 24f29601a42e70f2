// A demo installation written by make-demo-install into a fresh folder, the
// update run on it by duzired-batch from the folder holding the package, and
// what the tests read back through the tools.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tool_run.h"
#include "tools/common/json.h"

namespace duz::test {

using tools::Json;

inline constexpr const char* kWorkPassword = "wexplorin";
inline constexpr const char* kSettingsPassword = "dunoq";

class DemoInstall {
 public:
  DemoInstall(int documents, int seed);

  // dir/demo holds the package and install/, dir itself the tools' output.
  std::filesystem::path Root() const { return dir_.path() / "demo"; }
  std::filesystem::path Install() const { return Root() / "install"; }
  std::filesystem::path Package() const { return Root() / "swfnbfp.fip"; }
  std::string In(const std::string& relative) const { return (Install() / relative).string(); }

  // duzired-batch on installFolder (default the demo's) started in workDir
  // (default the folder holding the package).
  ToolResult Batch(const std::string& installFolder = "", const std::string& workDir = "") const;
  // duzired-batch on the demo's installation with more arguments.
  ToolResult BatchArgs(std::vector<std::string> args) const;
  // The user's state folder the children use.
  std::filesystem::path State() const { return dir_.path() / "state"; }
  // A tool of the build; its exit status must be 0.
  std::string Tool(const std::string& tool, std::vector<std::string> args) const;
  Json ToolJson(const std::string& tool, std::vector<std::string> args) const;
  // The rows of one table, as orqtool dump gives them.
  Json Table(const std::string& relative, const std::string& password, const std::string& table) const;

 private:
  TempDir dir_;
};

// Every file below root with its bytes, by path relative to root.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root);

// The member named key of an object (a failed expectation and Null when absent).
const Json& Member(const Json& object, const std::string& key);
// The table's field names in order; a row as {field: value}.
std::vector<std::string> FieldNames(const Json& table);
std::map<std::string, Json> RowByName(const Json& table, const Json& row);

// Standard output of a shell command (unzip, for instance); exit status in *code.
std::string Shell(const std::string& command, int* code = nullptr);

}  // namespace duz::test
