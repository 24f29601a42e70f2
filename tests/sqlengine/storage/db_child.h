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
//                                 the page manager alone
//   commit S PAGE TEXT            as write, committed by the database with the
//                                 multi-user commit locks
//   opentable S TABLE             opens the table for the session (kind 0)
//   bump S TABLE PAGE ROUNDS      rounds of: kind 3 on the open TABLE, the u32 at
//                                 data offset 16 of PAGE counted up, a new page
//                                 holding "sSnI", commit, a 2 ms pause; answers
//                                 "ok NEWPAGE..."
//   ids N                         N new object ids: "ok ID ID..."
//   lockarea OFFSET / unlockarea OFFSET   one attempt on the lock byte at OFFSET
//                                 from the base: "ok" or "fail"
//   await FILE                    answers "ok" once FILE exists (children sent
//                                 "await" and then work start together)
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
