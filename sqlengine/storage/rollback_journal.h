// The rollback journal a process keeps beside a database file it writes:
// "<database file>-journal-<random>". It holds what the next opener needs to
// undo the work of a process that died: the pages its sessions allocated
// and have not yet committed or given back, and, while a commit is written,
// the before-images of every region of the database file the commit
// overwrites. The owner holds a lock on the journal's first byte for as long
// as it lives, so a journal that can be locked belongs to a dead process.
// Programs that do not know the journal ignore it: the database file keeps
// its format.
//
// Records, appended in order, each framed as
//   u8 kind | u32 payload size | payload | u32 checksum of kind, size, payload
// kinds: 'H' page size u16, base offset u64, commit counter i32 (first
//            record of the file);
//        'A' session i32, page i32       a page the session allocated;
//        'S' session i32                 the session's allocations are settled;
//        'B' session i32, file size u64, commit counter i32: a commit of the
//            session begins;
//        'P' position u64, bytes         a before-image of the database file;
//        'E' session i32                 the commit is on disk (settles it too);
//        'X'                             the commit was undone in-process.
// A record cut short by a crash ends the journal.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"

namespace duz {

// What a journal asks of the database when it is replayed.
struct TORQJournalContent {
  uint16_t PageSize = 0;
  uint64_t BaseOffset = 0;
  // The highest commit counter the file had while the journal was written:
  // a file that shows less is an older copy the journal must not touch.
  int32_t CommitCounter = 0;
  // Pages allocated by sessions that neither committed nor gave them back.
  std::set<int32_t> PendingPages;
  // A commit that began and did not end: the file size before it and the
  // before-images to write back, in the order they were taken.
  bool OpenCommit = false;
  uint64_t SizeBeforeCommit = 0;
  std::vector<std::pair<uint64_t, std::string>> BeforeImages;
};

class TORQRollbackJournal {
 public:
  TORQRollbackJournal() = default;
  ~TORQRollbackJournal();
  TORQRollbackJournal(const TORQRollbackJournal&) = delete;
  TORQRollbackJournal& operator=(const TORQRollbackJournal&) = delete;

  // Creates and locks a new journal for the database file.
  void Create(const std::string& databaseFile, uint16_t pageSize, uint64_t baseOffset, int32_t commitCounter);
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& Path() const { return path_; }
  // Closes (dropping the lock) and deletes the file.
  void CloseAndDelete();

  void Allocated(int32_t sessionId, int32_t pageNo);
  // Records (synced) that the session's allocations are settled; when that
  // fails the session's pages stay listed, as they are in the file.
  void Settled(int32_t sessionId);
  void BeginCommit(int32_t sessionId, uint64_t fileSize, int32_t commitCounter);
  void BeforeImage(uint64_t position, const void* bytes, size_t count);
  void EndCommit(int32_t sessionId);
  void CommitUndone();
  // Makes every record so far durable.
  void Sync();
  bool Unsynced() const { return unsynced_; }
  // With nothing pending, cuts the file back to its header record.
  void TrimWhenIdle();
  bool HasPending() const { return !pending_.empty(); }
  // Grown past its bound while pages stay pending (a session that keeps a
  // transaction open while others commit): time to start a fresh journal.
  bool Overgrown() const { return !pending_.empty() && end_ > kCompactAbove; }
  // Moves the pending pages into a fresh journal and deletes this one's
  // file. Had the process died in between, both journals would list the
  // same pages: replaying them twice frees them once.
  void MoveTo(TORQRollbackJournal& fresh);
  std::string ReadAll() const;

  // The journals of a database file, by path.
  static std::vector<std::string> JournalsOf(const std::string& databaseFile);
  static TORQJournalContent Parse(const std::string& bytes);

 private:
  void Append(char kind, const std::string& payload);

  os::File file_;
  std::string path_;
  uint64_t end_ = 0;
  uint64_t headerEnd_ = 0;
  bool unsynced_ = false;
  static constexpr uint64_t kCompactAbove = 16u << 20;
  std::map<int32_t, std::vector<int32_t>> pending_;  // allocations per session
};

// Opens a journal only when its owner is gone: the open handle holds the
// lock, so no one else replays it meanwhile. nullopt while the owner lives
// (or the file vanished).
std::optional<os::File> ClaimDeadJournal(const std::string& path);
// The bytes of a journal whose owner is gone, read without writing
// anything; nullopt while the owner lives (or the file vanished).
std::optional<std::string> ReadDeadJournal(const std::string& path);

}  // namespace duz
