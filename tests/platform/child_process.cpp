/*
 * This is the child side of ChildProcess. When the test binary starts with DUZ_PLATFORM_CHILD set,
 * a static initializer turns it into a command loop on stdin before any test runs. The loop holds
 * at most one File: each open replaces the previous one and close drops it. Each input line gets
 * exactly one answer line.
 */
#include "child_process.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "platform/error.h"
#include "platform/file.h"

namespace duz::test {
namespace {

using namespace duz::os;

int ServeCommands() {
  std::unique_ptr<File> file;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    std::string answer = "ok";
    try {
      if (cmd == "open") {
        std::string path, access, share;
        in >> path >> access >> share;
        // Any access word other than r or w means ReadWrite, and any share word not listed means
        // DenyNone.
        FileAccess a = access == "r" ? FileAccess::Read : access == "w" ? FileAccess::Write : FileAccess::ReadWrite;
        FileShare s = share == "excl"    ? FileShare::Exclusive
                      : share == "denyw" ? FileShare::DenyWrite
                      : share == "denyr" ? FileShare::DenyRead
                                         : FileShare::DenyNone;
        try {
          file = std::make_unique<File>(File::Open(path, a, s, FileCreate::OpenExisting));
        } catch (const EOSError& e) {
          // EBUSY is how a sharing refusal shows up, so it answers "fail". Any other errno answers
          // "error" with its text.
          answer = e.Code() == EBUSY ? "fail" : std::string("error ") + e.what();
        }
      } else if (cmd == "lock" || cmd == "unlock") {
        uint64_t off = 0, len = 0;
        in >> off >> len;
        // lock or unlock with no file open answers "fail" instead of an error.
        bool ok = file && (cmd == "lock" ? file->Lock(off, len) : file->Unlock(off, len));
        answer = ok ? "ok" : "fail";
      } else if (cmd == "close") {
        file.reset();
      } else {
        answer = "error unknown command";
      }
    } catch (const std::exception& e) {
      answer = std::string("error ") + e.what();
    }
    // std::endl flushes, so the parent reading the pipe gets each answer at once.
    std::cout << answer << std::endl;
  }
  return 0;
}

// Runs before the test framework's main when this binary is the child.
const int kChildMode = [] {
  // _Exit ends the process without running the test main or static destructors, and returns the
  // loop's exit code.
  if (std::getenv("DUZ_PLATFORM_CHILD")) std::_Exit(ServeCommands());
  return 0;
}();

}  // namespace

}  // namespace duz::test
