/*
 * Spawns and reaps the child programs of the trials. Start launches a program with stdin from
 * /dev/null and its stdout and stderr written to out.txt and err.txt in a given folder. Collect
 * waits for the child and reads those two files, while KillAfter waits for a set time and then
 * kills the child. Every Start truncates both files, so Collect returns the output of the latest
 * child started with that folder.
 */
#include "child_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace crash {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

pid_t Start(const fs::path& program, const std::vector<std::string>& args, const fs::path& dir, const fs::path& cwd) {
  std::vector<std::string> all{program.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, (dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, (dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The child's working folder, changed around the spawn (one thread here).
  const fs::path here = fs::current_path();
  // The working folder is process-wide, so it is switched only for the spawn and restored right
  // after.
  if (!cwd.empty()) fs::current_path(cwd);
  pid_t pid = -1;
  // A failed spawn gives -1, and Collect then reads the files without waiting.
  if (posix_spawn(&pid, all[0].c_str(), &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  if (!cwd.empty()) fs::current_path(here);
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

Run Collect(pid_t pid, const fs::path& dir) {
  Run r;
  int status = 0;
  // exit is set only for a normal exit, so a child ended by a signal leaves Run's initial value.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exit = WEXITSTATUS(status);
  r.out = ReadFile(dir / "out.txt");
  r.err = ReadFile(dir / "err.txt");
  return r;
}

bool KillAfter(pid_t pid, double ms) {
  using Clock = std::chrono::steady_clock;
  // ms is converted to microseconds, so 1.5 ms becomes 1500 µs.
  const auto until = Clock::now() + std::chrono::microseconds(static_cast<long>(ms * 1000));
  int status = 0;
  while (Clock::now() < until) {
    // Polls every 200 µs. A child that ends before the deadline is reaped and counts as not
    // killed.
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  // True only when SIGKILL ended the child, not when it exited by itself between the last poll and
  // the kill.
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace crash
