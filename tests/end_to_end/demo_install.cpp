/*
 * Helpers for end-to-end tests. DemoInstall builds a demo installation in its own folder with the
 * make-demo-install tool and runs the batch program and other tools against it. It parses orqtool
 * JSON dumps into tables. The free functions snapshot a folder's files, fetch JSON members, map a
 * row to its field names, and run shell commands.
 */
#include "demo_install.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace duz::test {

// setenv overwrites the variable for this process, so every child started later inherits it. A
// failed build throws with the tool's stderr.
DemoInstall::DemoInstall(int documents, int seed) {
  // Runs leave a pointer to their copies in the user's state folder: the
  // children get one of their own.
  setenv("XDG_STATE_HOME", (dir_.path() / "state").c_str(), 1);
  ToolResult made = RunTool(DUZ_BIN_DIR, "make-demo-install", dir_,
                            {Root().string(), "--docs", std::to_string(documents), "--seed", std::to_string(seed)});
  if (made.exit != 0) throw std::runtime_error("make-demo-install failed: " + made.err);
}

// Empty arguments default to the installation folder and to the root as working folder.
ToolResult DemoInstall::Batch(const std::string& installFolder, const std::string& workDir) const {
  return RunToolIn(DUZ_BIN_DIR, "duzired-batch", dir_, workDir.empty() ? Root().string() : workDir,
                   {installFolder.empty() ? Install().string() : installFolder});
}

// The installation folder always goes first, ahead of the caller's arguments.
ToolResult DemoInstall::BatchArgs(std::vector<std::string> args) const {
  args.insert(args.begin(), Install().string());
  return RunToolIn(DUZ_BIN_DIR, "duzired-batch", dir_, Root().string(), std::move(args));
}

// A nonzero exit throws with the code, stderr and stdout. Otherwise stdout is returned.
std::string DemoInstall::Tool(const std::string& tool, std::vector<std::string> args) const {
  ToolResult r = RunTool(DUZ_BIN_DIR, tool, dir_, std::move(args));
  if (r.exit != 0) throw std::runtime_error(tool + " failed (" + std::to_string(r.exit) + "): " + r.err + r.out);
  return r.out;
}

Json DemoInstall::ToolJson(const std::string& tool, std::vector<std::string> args) const {
  return tools::ParseJson(Tool(tool, std::move(args)));
}

// The dump must hold exactly one table, otherwise this throws.
Json DemoInstall::Table(const std::string& relative, const std::string& password, const std::string& table) const {
  Json dump = ToolJson("orqtool", {"dump", In(relative), "--password", password, "--table", table});
  const Json& tables = Member(dump, "tables");
  if (tables.items.size() != 1) throw std::runtime_error("no table " + table + " in " + relative);
  return tables.items[0];
}

// Keys are paths relative to root, so snapshots of the same tree taken at different times compare
// directly.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = ReadWholeFile(e.path().string());
  return files;
}

// A missing key records a nonfatal test failure and returns a static empty Json, so the test keeps
// running.
const Json& Member(const Json& object, const std::string& key) {
  static const Json none;
  const Json* j = object.Find(key);
  if (!j) {
    ADD_FAILURE() << "no member " << key;
    return none;
  }
  return *j;
}

std::vector<std::string> FieldNames(const Json& table) {
  std::vector<std::string> names;
  for (const Json& f : Member(table, "fields").items) names.push_back(Member(f, "name").text);
  return names;
}

// Pairing stops at the shorter of the field list and the row.
std::map<std::string, Json> RowByName(const Json& table, const Json& row) {
  std::map<std::string, Json> out;
  const std::vector<std::string> names = FieldNames(table);
  for (size_t i = 0; i < names.size() && i < row.items.size(); ++i) out[names[i]] = row.items[i];
  return out;
}

// Output is read until the pipe ends. The code is -1 when the command did not exit normally, and
// is skipped if code is null.
std::string Shell(const std::string& command, int* code) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) throw std::runtime_error("cannot run " + command);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

}  // namespace duz::test
