// A second process for the lock and share tests: the test binary run again
// with DUZ_PLATFORM_CHILD set, which then serves one-line commands on stdin
// instead of running the tests:
//   open PATH ACCESS SHARE   ACCESS r|w|rw, SHARE excl|denyw|denyr|none
//   lock OFFSET LENGTH       unlock OFFSET LENGTH       close
// Each command answers one line: "ok", "fail" (lock refused, or open refused
// for sharing) or "error ...". End of input ends the child.
#pragma once

#include <string>

#include "support/command_child.h"

namespace duz::test {

class ChildProcess : public CommandChild {
 public:
  // Starts the child; argv0 is what it reports as its argv[0]. Answers wait
  // at most 10 s.
  explicit ChildProcess(const std::string& argv0 = "/proc/self/exe")
      : CommandChild("DUZ_PLATFORM_CHILD", argv0, 10000) {}
};

}  // namespace duz::test
