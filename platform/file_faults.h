// Test seam of the file layer, in the manner of LevelDB's Env: while a
// ScopedFileFaults object lives, chosen calls of File (create, write, set
// size, flush) and of RenameFile/ReplaceFile fail the way a real disk fails,
// so that tests can see what each engine leaves behind. Calls are picked by
// file name and by their rank among the calls that match. Nothing in the
// product arms it; unarmed, a call pays one relaxed atomic load.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace duz::os {

enum class FileOp {
  Create,   // File::Open with a create mode
  Write,    // File::WriteAt
  SetSize,  // File::SetSize
  Flush,    // File::Flush
  Rename,   // RenameFile, ReplaceFile
};

enum class FaultKind {
  Fail,      // the call fails with ErrorCode before anything happens
  Short,     // a write moves ShortBytes (half when 0) and then fails with ErrorCode
  DiskFull,  // like Short with ENOSPC, and every later matching call fails too
};

struct FileFault {
  FileOp Op = FileOp::Write;
  // Wildcard ('*', '?', no regard to case) on the file name, or on the whole
  // resolved path when it holds a '/'.
  std::string FileMask = "*";
  // The matching call (1 = the first since arming) that fails; 0 only counts.
  int Nth = 1;
  FaultKind Kind = FaultKind::Fail;
  int ErrorCode = EIO;
  size_t ShortBytes = 0;
  // Every matching call from the n-th on fails, not just the n-th.
  bool Persistent = false;
};

class ScopedFileFaults {
 public:
  explicit ScopedFileFaults(std::vector<FileFault> faults);
  explicit ScopedFileFaults(FileFault fault) : ScopedFileFaults(std::vector<FileFault>{std::move(fault)}) {}
  ~ScopedFileFaults();
  ScopedFileFaults(const ScopedFileFaults&) = delete;
  ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;

  // Matching calls seen by fault i so far, and how many of them failed.
  int Calls(size_t i = 0) const;
  int Failures(size_t i = 0) const;

  // What the file layer asks before an operation on path: -1 to go on, or
  // the errno to fail with. For writes, *allowed is set to the bytes that
  // may still be written before failing (count when none fails).
  int Check(FileOp op, const std::string& path, size_t count, size_t* allowed);

 private:
  struct Rule {
    FileFault fault;
    int calls = 0;
    int failures = 0;
  };
  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
};

namespace detail {
extern std::atomic<ScopedFileFaults*> armedFileFaults;

// -1 when the call may go on (always, when nothing is armed); otherwise the
// errno the caller fails with after moving *allowed bytes (writes only).
inline int FileFaultFor(FileOp op, const std::string& path, size_t count = 0, size_t* allowed = nullptr) {
  ScopedFileFaults* faults = armedFileFaults.load(std::memory_order_acquire);
  if (faults == nullptr) [[likely]]
    return -1;
  return faults->Check(op, path, count, allowed);
}
}  // namespace detail

}  // namespace duz::os
