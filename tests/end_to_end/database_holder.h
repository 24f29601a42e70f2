// Another process that keeps a database of the installation open in
// multi-user mode, as a second copy of the application would: the test
// binary run again with DUZ_DATABASE_HOLDER set, serving one command:
//   open PATH PASSWORD TABLE   connects (shared, multi-user, session
//                              "Default") and opens TABLE: "ok" or "error TEXT"
// It keeps both open until its input ends.
#pragma once

#include "support/command_child.h"

namespace duz::test {

class DatabaseHolder : public CommandChild {
 public:
  DatabaseHolder() : CommandChild("DUZ_DATABASE_HOLDER", "/proc/self/exe", 60000) {}
};

}  // namespace duz::test
