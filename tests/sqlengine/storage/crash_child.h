// A process that writes a database through the components and dies with
// SIGKILL at a named moment of the commit protocol: the test binary run
// again with DUZ_CRASH_CHILD set, serving one-line commands on stdin:
//   open PATH PASSWORD   opens the file as the program does (multi-user)
//   arm POINT N          the N-th time POINT is reached, the process kills
//                        itself (no handler, no flush: as kill -9)
//   sql SCRIPT           runs the rest of the line through a query component
//   rebuild PATH PASSWORD PAGESIZE
//                        rebuilds the file with that page size
//   close
// Answers "ok" or "error MESSAGE"; a killed child answers "eof".
#pragma once

#include "support/command_child.h"

namespace duz::test {

class CrashChild : public CommandChild {
 public:
  CrashChild() : CommandChild("DUZ_CRASH_CHILD", "/proc/self/exe", 60000) {}
};

}  // namespace duz::test
