// Page manager of a database file: header blocks, page I/O at file
// positions, page encryption, the allocation maps, file-area locks and the
// commit protocol (state byte 1 while a commit is written, 2 after).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sqlengine/storage/database_file.h"
#include "sqlengine/storage/file_header.h"
#include "sqlengine/storage/free_space_manager.h"
#include "sqlengine/storage/orq_password.h"
#include "sqlengine/storage/page_cipher.h"
#include "sqlengine/storage/page_manager.h"
#include "sqlengine/storage/rollback_journal.h"
#include "sqlengine/storage/table_pages_cache_manager.h"

namespace duz {

// The settings a new database file is written with. The page manager writes
// the header from the page geometry and password; the connection count sizes
// the active-sessions file the database data writes after it.
struct TORQDatabaseCreateParams {
  TORQPassword Password;
  uint16_t PageSize = 4096;
  uint16_t PagesPerExtent = 8;
  int32_t MaxConnections = 500;
};

class TORQDiskPageManager : public TORQPageManager, private TORQMapPageStore {
 public:
  TORQDiskPageManager();
  ~TORQDiskPageManager() override;

  // Writes the header blocks of a new, empty file (no pages yet).
  void CreateDatabase(const std::string& fileName, const TORQDatabaseCreateParams& params);
  // Opens an existing file: base offset, header, password check, block
  // positions. Read-only is forced when the file cannot be written.
  void OpenDatabase(const std::string& fileName, const TORQPassword& password, bool readOnly, bool exclusive,
                    bool multiUser);
  void CloseDatabase();
  bool IsOpen() const { return file_.IsOpen(); }

  const TORQMainHeader& Header() const { return header_; }
  const TORQCryptoBlock& CryptoBlock() const { return crypto_; }
  uint64_t BaseOffset() const { return base_; }
  bool ReadOnly() const { return readOnly_; }
  bool Exclusive() const { return exclusive_; }
  bool MultiUser() const { return multiUser_; }
  void SetMultiUser(bool value) { multiUser_ = value; }
  bool NeedsRepair() const { return needsRepair_; }
  bool Encrypted() const { return header_.IsEncrypted(); }
  uint8_t SessionCipherId() const { return crypto_.CipherId; }
  const std::string& FileName() const { return file_.FileName(); }
  TORQDatabaseFile& File() { return file_; }
  TORQDatabaseFreeSpaceManager& FreeSpace() { return *fsm_; }
  TORQDiskTablePagesCacheManager& TablePagesCache() { return tableCache_; }

  uint64_t PagePosition(int32_t pageNo) const;
  bool IsMapPage(int32_t pageNo) const;

  // TORQPageManager
  int32_t GetTotalPageCount() override;
  bool IsPageValidated(int32_t sessionId, TORQPage& page) override;
  void SetPageValidated(int32_t sessionId, TORQPage& page) override;
  void AllocatePageNo(TORQPage& page) override;
  void FreePageNo(int32_t pageNo) override;
  bool ReadPage(TORQPage& page) override;
  void WritePage(TORQPage& page) override;
  void FreePage(int32_t sessionId, int32_t pageNo) override;
  TORQPage* GetPage(int32_t sessionId, int32_t pageNo, bool validate, uint8_t pageType) override;
  void CommitSession(int32_t sessionId) override;
  void RollbackSession(int32_t sessionId) override;

  // File lock (byte 360): re-entrant within the process.
  void LockFile(int errorNumber);
  void UnlockFile();
  // A single byte relative to the base offset, with retries attempts x delay.
  bool LockArea(uint64_t offset, int attempts, unsigned delayMs);
  bool UnlockArea(uint64_t offset);
  bool TestArea(uint64_t offset);  // lock and release: true when free

  // Straight file access relative to the base offset (direct internal files).
  void ReadDirect(uint64_t offset, void* buffer, size_t count, int readError);
  void WriteDirect(uint64_t offset, const void* buffer, size_t count, int writeError);

  int32_t NewObjectId();
  void Truncate();
  void FlushFile();
  // Re-reads the dynamic header fields (counts, commit counter, state).
  void ReadHeader();
  void WriteHeader();

  // Called after the state byte 1 was written and before any page of the
  // commit; lets tests stop a process in the middle of a commit.
  std::function<void()> OnCommitStarted;
  // Test seam: called at the named moments of a commit ("journal-written"
  // before the journal is synced, "pages-half-written", "pages-written"
  // before the commit's end is journaled, "commit-journaled" before the
  // state byte returns to 2) and of an allocation ("allocation-journaled"
  // before the maps mark the page), in every database of the process. The
  // product never sets it.
  static inline std::function<void(const char* point)> CommitPointHook;
  // The journal this process keeps for the file ("" while it has none).
  std::string JournalPath() const { return journal_ && journal_->IsOpen() ? journal_->Path() : std::string(); }

 private:
  // TORQMapPageStore
  void ReadMapPage(int32_t pageNo, uint8_t* buffer) override;
  void WriteMapPage(int32_t pageNo, const uint8_t* buffer) override;
  void SetPageCount(int32_t totalPages) override;
  void MarkPageFreed(int32_t pageNo) override;
  void PageAboutToBeUsed(int32_t pageNo) override;

  void ForgetMapPages() { mapPages_.clear(); }
  void ReadFullHeader(uint64_t position);
  const TORQPageCipher& CipherFor(uint8_t cipherId);
  void ValidateAgainstFile(TORQPage& page) override;
  void ResetState();
  void CommitPoint(const char* point) {
    if (CommitPointHook) CommitPointHook(point);
  }

  // Journal (disk_page_manager_journal.cpp). All of these run under the
  // file lock.
  bool EnsureJournal();
  // Undoes what dead processes left: the journals nobody holds.
  void RecoverDeadJournals();
  void ReplayJournal(const TORQJournalContent& content);
  // State byte 1 seen under the file lock: its writer died mid-change.
  void RecoverIfInterrupted();
  // A header that claims more or fewer pages than the file holds.
  void MatchFileToHeader();
  void DeleteDeadJournals();
  // Before-image of a page the running commit is about to change.
  void Protect(int32_t pageNo);
  void BeginCommitJournal(int32_t sessionId);
  // Puts the file back from the journal after a commit failed in this
  // process. When that fails too the undo is owed: the file lock stays
  // taken and every later change of the file tries it first (closing, or
  // the next opener once this process is gone, too). A state byte a
  // finished commit could not write back is written the same way.
  void UndoCommitInProcess();
  void SettleOwedUndo();
  // Journals that a rolled-back session's pages are back; when the journal
  // cannot take it, the settlement is owed like an undo (false).
  bool SettleOrOwe(int32_t sessionId);
  void CloseJournal();
  // After a commit or rollback: cut back, or start afresh when overgrown.
  void TidyJournal();
  // The state byte: 1 while a change of several writes is under way.
  void SetState(uint8_t state);

  // Read-only handles (disk_page_manager_overlay.cpp): the before-images
  // of a commit a dead writer left unfinished lie over the file.
  void ReadFile(uint64_t position, void* buffer, size_t count, int readError);
  // Given the header as on disk: starts or drops the overlay as the file
  // asks; true when an overlay lies over the file afterwards.
  bool RefreshOverlay(const TORQMainHeader& onDisk);

  TORQDatabaseFile file_;
  uint64_t base_ = 0;
  TORQMainHeader header_;
  TORQCryptoBlock crypto_;
  uint64_t cryptoOffset_ = kMainHeaderSize;
  uint64_t lockBlockOffset_ = kMainHeaderSize + kCryptoBlockSize;
  uint64_t nextObjectIdOffset_ = kMainHeaderSize + kCryptoBlockSize + kLockBlockSize;
  TORQPassword password_;
  std::map<uint8_t, std::unique_ptr<TORQPageCipher>> ciphers_;
  std::unique_ptr<TORQDatabaseFreeSpaceManager> fsm_;
  std::unique_ptr<TORQFreeSpaceMap> map_;
  TORQDiskTablePagesCacheManager tableCache_;
  bool readOnly_ = false;
  bool exclusive_ = false;
  bool multiUser_ = false;
  bool needsRepair_ = false;
  int fileLockCount_ = 0;
  uint64_t fileLockPosition_ = kFileLockByte;

  std::map<uint64_t, std::string> overlay_;  // file position -> before-image
  int32_t overlayCommitCounter_ = 0;         // of the file the overlay was read for
  bool deadWriterJournal_ = false;           // state byte 1 left by a writer whose journal settles it
  std::unique_ptr<TORQRollbackJournal> journal_;
  bool commitActive_ = false;
  bool undoOwed_ = false;
  bool stateOwed_ = false;  // a finished commit could not write state byte 2
  // Per session, pages it allocated that a failed rollback could not give
  // back: the next rollback gives them back, a commit frees them.
  std::map<int32_t, std::vector<int32_t>> owedPages_;
  // Sessions whose pages are back in the maps while the journal still lists
  // them: state byte 1 and one count of the file lock are kept for them.
  std::set<int32_t> settlementsOwed_;
  // Takes a session's owed pages that the maps still mark used.
  std::vector<int32_t> TakeOwedPages(int32_t sessionId);
  bool commitJournalSynced_ = false;
  std::set<int32_t> protected_;  // pages of the running commit journaled or new
  uint64_t commitFileSize_ = 0;
  int32_t commitPagesWritten_ = 0;
  int32_t commitPagesToWrite_ = 0;
  int32_t allocatingSession_ = kInvalidSessionId;
  // Map pages as last read or written. Another process changes the maps
  // only under the file lock, so they are kept while this handle holds the
  // lock, and for as long as the file is open when it is opened
  // exclusively; an allocation then reads no map page from the file.
  std::map<int32_t, std::vector<uint8_t>> mapPages_;
};

}  // namespace duz
