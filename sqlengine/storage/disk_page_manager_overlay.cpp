// A read-only handle never replays a dead writer's journal (it may not
// write), yet must not see the commit the writer left half written: the
// journal's before-images of that commit are laid over what it reads, until
// a writer settles the file.
#include <algorithm>
#include <cstring>

#include "sqlengine/storage/disk_page_manager.h"

namespace duz {

void TORQDiskPageManager::ReadFile(uint64_t position, void* buffer, size_t count, int readError) {
  if (overlay_.empty()) {
    file_.Read(position, buffer, count, readError);
    return;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  const size_t got = file_.ReadSome(position, out, count);
  if (got < count) std::memset(out + got, 0, count - got);
  uint64_t coveredTo = position + got;
  auto it = overlay_.upper_bound(position);
  if (it != overlay_.begin()) --it;
  for (; it != overlay_.end() && it->first < position + count; ++it) {
    const uint64_t from = std::max(position, it->first);
    const uint64_t to = std::min<uint64_t>(position + count, it->first + it->second.size());
    if (from >= to) continue;
    std::memcpy(out + (from - position), it->second.data() + (from - it->first), to - from);
    if (from <= coveredTo) coveredTo = std::max(coveredTo, to);
  }
  // Bytes neither in the file nor in a before-image: the file's own error.
  if (coveredTo < position + count) file_.Read(position, buffer, count, readError);
}

bool TORQDiskPageManager::RefreshOverlay(const TORQMainHeader& onDisk) {
  if (!overlay_.empty() && (onDisk.State == kStateConsistent || onDisk.CommitCounter != overlayCommitCounter_)) {
    // A writer replayed the journal (or the commit was not torn after all).
    overlay_.clear();
    ForgetMapPages();
    DiscardAllCachedPages();
  }
  if (overlay_.empty()) deadWriterJournal_ = false;
  if (overlay_.empty() && onDisk.State == kStateCommitting) {
    for (const std::string& path : TORQRollbackJournal::JournalsOf(file_.FileName())) {
      const std::optional<std::string> bytes = ReadDeadJournal(path);
      if (!bytes) continue;  // its writer lives: its commit is under way
      const TORQJournalContent content = TORQRollbackJournal::Parse(*bytes);
      // Only a journal written for this very file in this state.
      if (content.PageSize != header_.PageSize || content.BaseOffset != base_ ||
          onDisk.CommitCounter < content.CommitCounter)
        continue;
      // The next writer settles what this one left: no repair is needed.
      deadWriterJournal_ = true;
      for (const auto& [position, image] : content.BeforeImages) overlay_.emplace(position, image);
    }
    if (!overlay_.empty()) {
      overlayCommitCounter_ = onDisk.CommitCounter;
      ForgetMapPages();
      DiscardAllCachedPages();
    }
  }
  return !overlay_.empty();
}

}  // namespace duz
