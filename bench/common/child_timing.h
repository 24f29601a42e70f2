// What a benchmark child process cost: wall time, CPU time (user + system,
// what a busy machine does not inflate), peak resident memory, exit status.
#pragma once

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

namespace duz::bench {

struct ChildTiming {
  double seconds = 0;
  double cpuSeconds = 0;
  long maxRssKb = 0;
  int status = -1;  // exit code, -1 when the child did not exit normally
};

namespace detail {

inline void SetFromUsage(ChildTiming& t, int status, const rusage& usage,
                         std::chrono::steady_clock::time_point start) {
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  t.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  t.maxRssKb = usage.ru_maxrss;
  t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The peak resident size of pid's current program ("VmHWM"), -1 when it
// cannot be read.
inline long PeakResidentKb(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!f) return -1;
  long kb = -1;
  char line[256];
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  std::fclose(f);
  return kb;
}

}  // namespace detail

// Waits for `pid`, started at `start`, and reads its resource usage. Its
// peak memory is at least the peak of the process that forked it (see
// below).
inline ChildTiming WaitForChild(pid_t pid, std::chrono::steady_clock::time_point start) {
  ChildTiming t;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  detail::SetFromUsage(t, status, usage, start);
  return t;
}

// As WaitForChild for a child that called ptrace(PTRACE_TRACEME) before its
// exec (or for any child: without that call it is WaitForChild). The kernel carries a process's largest resident size over fork and
// exec, so ru_maxrss of a spawned program is at least the spawner's own
// peak; the child is instead stopped as it exits and the peak of its own
// program is read then. The wall time starts when the child is let go after
// its exec: the stop there waits for this process to be scheduled.
inline ChildTiming WaitForTracedChild(pid_t pid, std::chrono::steady_clock::time_point start) {
  ChildTiming t;
  long peakKb = -1;
  bool traced = false;
  int status = 0;
  rusage usage{};
  for (;;) {
    if (wait4(pid, &status, 0, &usage) < 0) {
      if (errno == EINTR) continue;
      return t;
    }
    if (!WIFSTOPPED(status)) break;
    int deliver = 0;
    if (WSTOPSIG(status) == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXIT) {
      peakKb = detail::PeakResidentKb(pid);
    } else if (WSTOPSIG(status) == SIGTRAP && !traced) {
      // The stop right after the exec.
      traced = true;
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
      start = std::chrono::steady_clock::now();
    } else {
      deliver = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, pid, nullptr, deliver);
  }
  detail::SetFromUsage(t, status, usage, start);
  if (peakKb >= 0) t.maxRssKb = peakKb;
  return t;
}

}  // namespace duz::bench
