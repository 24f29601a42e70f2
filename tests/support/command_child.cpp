/*
 * Runs the test binary again as a child process whose stdin and stdout are pipes, so a test can
 * send one command line and read back one answer line. The constructor spawns /proc/self/exe with
 * one extra environment setting. Send writes a line, Answer gathers bytes in buffered_ until a
 * newline or a deadline, and Call chains the two. Wait closes the child's input and reaps or kills
 * it, and the destructor calls Wait before closing the read end.
 */
#include "support/command_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <iostream>
#include <thread>
#include <stdexcept>
#include <vector>

#include "platform/file.h"
#include "platform/system.h"

extern char** environ;

namespace duz::test {

CommandChild::CommandChild(const std::string& flag, const std::string& argv0, int timeoutMs)
    : timeoutMs_(timeoutMs) {
  int toChild[2], fromChild[2];
  // O_CLOEXEC keeps every pipe end out of the child except the copies dup2 places on descriptors 0
  // and 1, since dup2 clears that flag on the copy.
  if (::pipe2(toChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // If the second pipe fails, the first pair is closed before throwing so no descriptor leaks.
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  std::string self = "/proc/self/exe";
  std::string arg0 = argv0;
  char* argv[] = {arg0.data(), nullptr};
  std::vector<char*> env;
  // The child inherits the whole environment, with flag=1 appended after it.
  for (char** e = environ; *e; ++e) env.push_back(*e);
  std::string setting = flag + "=1";
  env.push_back(setting.data());
  env.push_back(nullptr);
  int rc = posix_spawn(&pid_, self.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  if (rc != 0) {
    pid_ = -1;
    ::close(in_);
    ::close(out_);
    throw std::runtime_error("posix_spawn failed");
  }
}

int CommandChild::Wait() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
  int result = -1;
  if (pid_ > 0) {
    int status = 0;
    // Polls in 10 ms steps, so a 5000 ms timeout allows up to 500 checks.
    for (int waited = 0; waited < timeoutMs_ && pid_ > 0; waited += 10) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      } else {
        duz::os::Sleep(10);
      }
    }
    // Still running after the timeout: it is killed and reaped, and the result stays -1.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }
  return result;
}

CommandChild::~CommandChild() {
  Wait();
  if (out_ >= 0) ::close(out_);
}

std::string CommandChild::Call(const std::string& command) { return Send(command) ? Answer() : "eof"; }

bool CommandChild::Send(const std::string& command) {
  std::string line = command + "\n";
  // A short write counts as failure, as does an input already closed by Wait.
  return in_ >= 0 && ::write(in_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

std::string CommandChild::Answer(int timeoutMs) {
  // A negative timeoutMs falls back to the child's own timeout.
  const uint64_t deadline = duz::os::TickCount() + static_cast<uint64_t>(timeoutMs < 0 ? timeoutMs_ : timeoutMs);
  for (;;) {
    // One read may bring several lines; they are returned one at a time before reading again.
    size_t nl = buffered_.find('\n');
    if (nl != std::string::npos) {
      std::string answer = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return answer;
    }
    uint64_t now = duz::os::TickCount();
    if (now >= deadline) return "timeout";
    pollfd p{out_, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(deadline - now));
    // An interrupted poll is retried with the remaining time computed afresh.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return "timeout";
    char buf[256];
    ssize_t n = ::read(out_, buf, sizeof buf);
    // A read of 0 means the child closed its stdout.
    if (n <= 0) return "eof";
    buffered_.append(buf, static_cast<size_t>(n));
  }
}

int ServeCommandLines(const std::function<std::string(std::istringstream& line)>& run) {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string answer;
    try {
      answer = run(in);
    } catch (const std::exception& e) {
      answer = std::string("error ") + e.what();
    }
    // std::endl flushes, so the parent sees each answer at once rather than when the buffer fills.
    std::cout << answer << std::endl;
  }
  return 0;
}

std::string AwaitFile(const std::string& file, int timeoutMs) {
  const uint64_t deadline = os::TickCount() + static_cast<uint64_t>(timeoutMs);
  while (!os::FileExists(file)) {
    if (os::TickCount() > deadline) return "timeout";
    std::this_thread::yield();
  }
  return "ok";
}

}  // namespace duz::test
