// Child processes of the crash trials: started with their output in files,
// killed or waited for.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace crash {

struct Run {
  int exit = -1;  // -1: ended by a signal
  std::string out, err;
};

std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& text);

// Starts program with the arguments in folder cwd (empty: this process's),
// stdout and stderr into out.txt and err.txt of dir; -1 when it cannot start.
pid_t Start(const std::filesystem::path& program, const std::vector<std::string>& args,
            const std::filesystem::path& dir, const std::filesystem::path& cwd = {});
// Waits for the child and reads its output files.
Run Collect(pid_t pid, const std::filesystem::path& dir);
// Lets the child run for ms milliseconds, then kills it with SIGKILL unless
// it ended first; true when the kill ended it.
bool KillAfter(pid_t pid, double ms);

}  // namespace crash
