// A Quorvel installation on disk (empty stand-in files), its package folder,
// engine doubles with a product record, and the recording window.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "app/engine/main_components.h"
#include "app/update/update_run.h"
#include "engine_doubles.h"
#include "recording_view.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace duz::test {

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
// Every file and folder below root ("name/" for a folder): the bytes of each
// file, followed by " (read-only)" for a read-only one.
std::map<std::string, std::string> FolderTree(const std::filesystem::path& root);

class InstallFixture {
 public:
  InstallFixture();

  TempDir install;
  TempDir work;
  TempDir state;  // the user's state folder, where runs leave a pointer to their copies
  FakeEngineFactory factory;
  app::MainComponents components{factory};
  RecordingView view;
  ScriptedDialogs dialogs;
  app::UpdateEnvironment env;
  std::vector<std::string> processQueries;
  bool applicationRunning = false;

  std::string Package() const { return work / "swfnbfp.fip"; }
  void SetVersion(const std::string& v) { factory.db->record["Version"] = v; }
  app::RunOutcome Run() { return app::RunUpdate(view, components, env); }
  // Calls logged since the last call of Clear.
  std::vector<std::string> Calls() const { return factory.log.calls; }
  int Count(const std::string& call) const;
  std::vector<std::string> Messages() const;  // "caption: text" of every message box
};

}  // namespace duz::test
