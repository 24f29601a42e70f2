/*
 * Starts a tool from the build's bin folder with posix_spawn, sending its stdout and stderr to
 * tool.out and tool.err in the test's TempDir. It then waits for the tool to end and returns its
 * exit code with both files read back. RunTool is RunToolIn with the child left in the current
 * folder.
 */
#include "support/tool_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace duz::test {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ToolResult RunTool(const std::string& binDir, const std::string& tool, const TempDir& dir,
                   std::vector<std::string> args) {
  return RunToolIn(binDir, tool, dir, "", std::move(args));
}

ToolResult RunToolIn(const std::string& binDir, const std::string& tool, const TempDir& dir,
                     const std::string& workDir, std::vector<std::string> args) {
  const std::string path = binDir + "/" + tool;
  const std::string out = dir / "tool.out", err = dir / "tool.err";
  // The tool's full path becomes the child's argv[0].
  args.insert(args.begin(), path);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_TRUNC replaces an earlier run's output; every call in the same TempDir writes the same two
  // files.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // An empty workDir leaves the child in the parent's current folder.
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  pid_t pid = -1;
  ToolResult r;
  // When the spawn fails, exit stays -1 and waitpid is not called.
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = ReadWholeFile(out);
  r.err = ReadWholeFile(err);
  return r;
}

}  // namespace duz::test
