/*
 * Holds the fault rules while a test runs. A ScopedFileFaults object publishes itself in an atomic
 * pointer when built and clears it when destroyed. The file layer reaches Check through
 * FileFaultFor; Check counts matching calls per rule under a mutex and picks the failing one by
 * its rank.
 */
#include "platform/file_faults.h"

#include <stdexcept>

#include "platform/file.h"
#include "platform/path.h"

namespace duz::os {

namespace detail {
std::atomic<ScopedFileFaults*> armedFileFaults{nullptr};
}

ScopedFileFaults::ScopedFileFaults(std::vector<FileFault> faults) {
  for (auto& f : faults) rules_.push_back(Rule{std::move(f)});
  ScopedFileFaults* expected = nullptr;
  // A second arming throws from the constructor, so its destructor never runs and the armed object
  // stays published.
  if (!detail::armedFileFaults.compare_exchange_strong(expected, this))
    throw std::logic_error("file faults are already armed");
}

ScopedFileFaults::~ScopedFileFaults() { detail::armedFileFaults.store(nullptr, std::memory_order_release); }

int ScopedFileFaults::Calls(size_t i) const {
  std::lock_guard<std::mutex> g(mutex_);
  return rules_.at(i).calls;
}

int ScopedFileFaults::Failures(size_t i) const {
  std::lock_guard<std::mutex> g(mutex_);
  return rules_.at(i).failures;
}

int ScopedFileFaults::Check(FileOp op, const std::string& path, size_t count, size_t* allowed) {
  if (allowed) *allowed = count;
  std::lock_guard<std::mutex> g(mutex_);
  for (Rule& r : rules_) {
    const FileFault& f = r.fault;
    if (f.Op != op) continue;
    const std::string subject = f.FileMask.find('/') != std::string::npos ? path : ExtractFileName(path);
    if (!WildcardMatch(subject, f.FileMask)) continue;
    const int rank = ++r.calls;
    const bool persistent = f.Persistent || f.Kind == FaultKind::DiskFull;
    // With Nth 2 and not persistent, matching calls 1 and 3 go on and call 2 fails; DiskFull is
    // always persistent.
    if (f.Nth <= 0 || rank < f.Nth || (rank > f.Nth && !persistent)) continue;
    ++r.failures;
    if (allowed && f.Kind != FaultKind::Fail && rank == f.Nth)
      *allowed = f.ShortBytes == 0 ? count / 2 : std::min(f.ShortBytes, count);
    else if (allowed)
      *allowed = 0;
    // The first rule that fails decides; rules after it are not counted for this call.
    return f.Kind == FaultKind::DiskFull ? ENOSPC : f.ErrorCode;
  }
  return -1;
}

}  // namespace duz::os
