// A second process for multi-process tests: the test binary itself, run again
// with an environment flag that makes it serve one-line commands on stdin
// (each answered by one line on stdout) instead of running the tests.
#pragma once

#include <sys/types.h>

#include <functional>
#include <sstream>
#include <string>

namespace duz::test {

class CommandChild {
 public:
  // Starts /proc/self/exe with FLAG=1 in its environment; argv0 is what the
  // child reports as its argv[0]. Answers wait at most timeoutMs.
  CommandChild(const std::string& flag, const std::string& argv0, int timeoutMs);
  ~CommandChild();  // closes its input and waits for it (killed after the timeout)
  CommandChild(const CommandChild&) = delete;
  CommandChild& operator=(const CommandChild&) = delete;

  // Sends one command and returns the answer line; "timeout" when none came
  // in time, "eof" when the child has gone.
  std::string Call(const std::string& command);
  // Call in two steps, so that several children can work at once: Send
  // returns false when the child has gone; Answer waits for the next line
  // (at most timeoutMs, or the child's timeout when negative).
  bool Send(const std::string& command);
  std::string Answer(int timeoutMs = -1);
  // Closes the child's input and waits for it to end: its exit status, or -1
  // (killed after the timeout, or ended by a signal).
  int Wait();
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;   // child's stdin
  int out_ = -1;  // child's stdout
  int timeoutMs_;
  std::string buffered_;
};

// The child side: answers every line of standard input with what `run`
// returns for it (an exception it lets through answers "error " and its
// text) until the input ends; returns 0.
int ServeCommandLines(const std::function<std::string(std::istringstream& line)>& run);

// "ok" once the file exists, "timeout" after timeoutMs. Spins rather than
// sleeps, so that children waiting on one file leave nearly together.
std::string AwaitFile(const std::string& file, int timeoutMs = 10000);

}  // namespace duz::test
