// The page mechanism shared by disk, temporary and memory storage: a shared
// LRU cache of clean pages, and per session a private list of changed pages
// plus the numbers it allocated and freed. Changes stay private to the
// session until CommitSession writes them; RollbackSession discards them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "sqlengine/storage/page.h"
#include "sqlengine/storage/sorted_page_list.h"

namespace duz {

constexpr int32_t kSystemSessionId = -2;
constexpr int32_t kInvalidSessionId = -1;

class TORQPageManager {
 public:
  TORQPageManager(uint16_t pageSize, uint16_t headerSize);
  virtual ~TORQPageManager();
  TORQPageManager(const TORQPageManager&) = delete;
  TORQPageManager& operator=(const TORQPageManager&) = delete;

  uint16_t PageSize() const { return pageSize_; }
  uint16_t HeaderSize() const { return headerSize_; }
  size_t DataSize() const { return static_cast<size_t>(pageSize_) - headerSize_; }

  virtual int32_t GetTotalPageCount() { return pageCount_; }
  virtual bool IsPageValidated(int32_t sessionId, TORQPage& page) { return false; }
  virtual void SetPageValidated(int32_t sessionId, TORQPage& page) {}
  virtual void AllocatePageNo(TORQPage& page) = 0;
  virtual void FreePageNo(int32_t pageNo) = 0;
  virtual bool ReadPage(TORQPage& page) = 0;
  virtual void WritePage(TORQPage& page) = 0;
  virtual void FreePage(int32_t sessionId, int32_t pageNo);
  // pageType 255 accepts any type.
  virtual TORQPage* GetPage(int32_t sessionId, int32_t pageNo, bool validate, uint8_t pageType);
  virtual void CommitSession(int32_t sessionId);

  TORQPage* AddPage(int32_t sessionId, uint16_t pageType);
  void ReleasePage(TORQPage* page);
  virtual void RollbackSession(int32_t sessionId);

  // Save points: a mark in a session's uncommitted changes that they can be
  // put back to, so that a statement that fails inside an open transaction
  // undoes only its own work. Marks nest; a commit or rollback of the
  // session drops them. Pages the session allocated after the mark are not
  // given back at once (the journal lists them for the session until it
  // settles): they go with the session's commit or rollback.
  uint64_t BeginSavepoint(int32_t sessionId);
  bool HasSavepoint(int32_t sessionId, uint64_t mark) const;
  // Puts the session's pages back as they were at the mark and drops it with
  // the marks set after it. False, changing nothing, when the mark is gone
  // or a page of the session is still handed out.
  bool RollbackToSavepoint(int32_t sessionId, uint64_t mark);
  // Drops the mark (and those after it); the changes stay with the marks
  // before it, or with the transaction.
  void ReleaseSavepoint(int32_t sessionId, uint64_t mark);

  // Whether a session has anything to commit or roll back.
  bool SessionHasChanges(int32_t sessionId) const;
  // "Cannot free non-commited pages" while a session still holds changes.
  void CheckNoPendingPages() const;

  size_t CacheCapacity() const { return cacheCapacity_; }
  void SetCacheCapacity(size_t pages);
  size_t CachedPageCount() const { return cache_.Count(); }
  bool IsCached(int32_t pageNo) const { return cache_.Find(pageNo) != nullptr; }

  // Page type and checksum checks are skipped while set.
  bool NoChecks() const { return noChecks_; }
  void SetNoChecks(bool value) { noChecks_ = value; }

  std::recursive_mutex& Lock() { return mutex_; }

 protected:
  struct Savepoint {
    uint64_t Mark = 0;
    size_t Allocated = 0;  // lengths of the session's lists at the mark
    size_t Freed = 0;
    // Every page handed to the session since the mark, with its image at
    // the mark when it was private then (empty when it was not).
    std::map<int32_t, std::vector<uint8_t>> Before;
  };
  struct SessionPages {
    TORQSortedPageList Private;
    std::vector<int32_t> Allocated;
    std::vector<int32_t> Freed;
    std::vector<Savepoint> Savepoints;  // innermost last
    std::set<TORQPage*> HandedOut;      // pages the session holds now
  };
  SessionPages& Session(int32_t sessionId);
  void SetPageGeometry(uint16_t pageSize, uint16_t headerSize) {
    pageSize_ = pageSize;
    headerSize_ = headerSize;
  }
  // Refreshes a cached page from the file when it may be stale.
  virtual void ValidateAgainstFile(TORQPage& page) {}
  void DropFromCache(int32_t pageNo);
  void DiscardAllCachedPages();
  void EvictOverCapacity();
  // Notes the page's state at the innermost mark, before the session
  // changes it.
  void RememberForSavepoint(SessionPages& s, const TORQPage& page);

  int32_t pageCount_ = 0;

 private:
  std::recursive_mutex mutex_;
  uint16_t pageSize_;
  uint16_t headerSize_;
  size_t cacheCapacity_;
  bool noChecks_ = false;
  TORQSortedPageList cache_;
  std::map<int32_t, std::unique_ptr<SessionPages>> sessions_;
  int32_t lastSessionId_ = kInvalidSessionId;
  SessionPages* lastSession_ = nullptr;
  uint64_t nextMark_ = 1;
};

// min(available memory / 64 KiB, 1000) pages.
size_t DefaultPageCacheCapacity();

}  // namespace duz
