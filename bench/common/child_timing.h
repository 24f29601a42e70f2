// What a benchmark child process cost: wall time, CPU time (user + system,
// what a busy machine does not inflate), peak resident memory, exit status.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>

namespace duz::bench {

struct ChildTiming {
  double seconds = 0;
  double cpuSeconds = 0;
  long maxRssKb = 0;
  int status = -1;  // exit code, -1 when the child did not exit normally
};

// Waits for `pid`, started at `start`, and reads its resource usage.
inline ChildTiming WaitForChild(pid_t pid, std::chrono::steady_clock::time_point start) {
  ChildTiming t;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  t.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  t.maxRssKb = usage.ru_maxrss;
  t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return t;
}

}  // namespace duz::bench
