/*
 * Builds a small installation in a temporary folder and a package file in a second folder. It
 * points the view and the engine doubles' call log at the installation, seeds the product record,
 * and routes the environment's package lookup and process check back into the fixture. After a
 * handler or run, Count and Messages read back what the doubles recorded, and FolderTree lets a
 * test compare a folder before and after.
 */
#include "install_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/text.h"

namespace duz::test {

// Parent folders are created first, so nested names such as "Common/WrkData.FDB" can be written in
// one call; binary mode writes the bytes unchanged.
void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::map<std::string, std::string> FolderTree(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    if (e.is_directory()) {
      // A folder gets its own key ending in "/" with an empty value, so an added or removed empty
      // folder still makes two trees differ.
      out[rel + "/"] = "";
      continue;
    }
    // A file counts as read-only when the owner write bit is clear; the suffix makes a lost or
    // gained read-only flag show up as a different value.
    const bool readOnly = (fs::status(e.path()).permissions() & fs::perms::owner_write) == fs::perms::none;
    out[rel] = ReadFile(e.path()) + (readOnly ? " (read-only)" : "");
  }
  return out;
}

InstallFixture::InstallFixture() {
  // The last argument 1 overwrites any existing value, so pointers that runs leave in the state
  // folder land in this fixture's temporary folder.
  setenv("XDG_STATE_HOME", state.str().c_str(), 1);
  WriteFile(install / "scg.fnc", "store");
  WriteFile(install / "Quorvel.exe", "old program");
  WriteFile(install / "ssn.prm", "settings");
  WriteFile(install / "Common/WrkData.FDB", "work");
  WriteFile(install / "Ex_Data/Important.txt", "marker");
  WriteFile(install / "Ex_Data/DBEX_2019.FDB", std::string(4096, 'y'));
  WriteFile(Package(), "package");
  view.folder = install.str();
  factory.log.pathPrefix = install.str();
  factory.db->record = {{"Product_Name", std::string("Quorvel")},
                        {"Product_Type", std::string("Pro")},
                        {"Version", std::string("5.6")},
                        {"Build", std::string("(Build 3)")}};
  factory.databases["EXDB_Name"]->cipherId = 3;
  factory.tables["DBCTable"]->rows = {Record{{"App_Type", std::string("Pro")}}};
  // Both lambdas capture this, so env is only usable while this fixture is alive.
  env.PackagePath = [this] { return Package(); };
  // Each queried name is recorded, and the answer is whatever applicationRunning holds at the
  // moment of the call.
  env.IsProcessRunning = [this](const std::string& exe) {
    processQueries.push_back(exe);
    return applicationRunning;
  };
}

int InstallFixture::Count(const std::string& call) const {
  return static_cast<int>(std::count(factory.log.calls.begin(), factory.log.calls.end(), call));
}

std::vector<std::string> InstallFixture::Messages() const {
  std::vector<std::string> out;
  // Only prompts of kind "message" are kept; caption and text pass through Cp1252ToUtf8, so tests
  // can compare them with UTF-8 literals.
  for (const Prompt& p : dialogs.Prompts())
    if (p.kind == "message") out.push_back(Cp1252ToUtf8(p.caption) + ": " + Cp1252ToUtf8(p.text));
  return out;
}

}  // namespace duz::test
