// A second process that uses a database file: the test binary run again with
// DUZ_STORAGE_CHILD set, serving one-line commands on stdin:
//   open PATH MULTI [PASSWORD]    answers "ok ro=R repair=P"
//   connect                       answers "ok SESSION"
//   disconnect S
//   lock S TABLE KIND ALLOW       one attempt: "ok" or "fail"
//   unlock S TABLE KIND
//   lockrec S TABLE PAGE SLOT     one attempt: "ok" or "fail"
//   unlockrec S TABLE
//   write S PAGE TEXT             puts TEXT at the start of the page's data, commits
//   crash S PAGE TEXT             as write, but the process ends right after
//                                 the state byte 1 is on disk
//   locktables / unlocktables     the tables lock (byte 359)
//   tables                        answers "ok NAME NAME..."
//   close
// Engine errors answer "error NATIVE". End of input ends the child.
#pragma once

#include <sys/types.h>

#include <string>

namespace duz::test {

class DbChild {
 public:
  DbChild();
  ~DbChild();  // closes its input and waits for it (killed after a timeout)
  DbChild(const DbChild&) = delete;
  DbChild& operator=(const DbChild&) = delete;

  // Sends one command and returns the answer ("timeout" after 20 s, "eof"
  // when the child has gone).
  std::string Call(const std::string& command);
  // Waits for the child to end; its exit status, or -1.
  int Wait();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffered_;
};

}  // namespace duz::test
