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

#include "support/command_child.h"

namespace duz::test {

// Answers wait at most 20 s (the tables lock retries take several seconds).
class DbChild : public CommandChild {
 public:
  DbChild() : CommandChild("DUZ_STORAGE_CHILD", "/proc/self/exe", 20000) {}
};

}  // namespace duz::test
