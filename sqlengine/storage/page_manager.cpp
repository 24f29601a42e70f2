/*
 * Implements the page scheme of TORQPageManager. GetPage looks in the session's private list, then
 * the shared LRU cache, then reads through the subclass's ReadPage. ReleasePage moves a changed
 * shared page into the private list and touches clean ones in the cache. CommitSession writes
 * private pages and frees queued numbers, and RollbackSession drops them and frees what the
 * session allocated. Savepoints keep a page image on first touch after a mark. The methods that
 * change state take the recursive mutex, so they can call one another under it.
 */
#include "sqlengine/storage/page_manager.h"

#include <algorithm>
#include <cstring>

#include "platform/system.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/page_types.h"

namespace duz {

// For example, 32 MiB free gives 33554432 / 65536 = 512 pages, 1 GiB gives 16384 capped to 1000,
// and under 64 KiB gives 0.
size_t DefaultPageCacheCapacity() {
  uint64_t available = os::AvailablePhysicalMemory();
  if (available == 0) return 1000;  // unknown: no reason to starve the cache
  return static_cast<size_t>(std::min<uint64_t>(available / 65536, 1000));
}

TORQPageManager::TORQPageManager(uint16_t pageSize, uint16_t headerSize)
    : pageSize_(pageSize), headerSize_(headerSize), cacheCapacity_(DefaultPageCacheCapacity()) {}

TORQPageManager::~TORQPageManager() = default;

void TORQPageManager::SetCacheCapacity(size_t pages) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  cacheCapacity_ = pages;
  EvictOverCapacity();
}

// lastSession_ stays valid across calls because each map entry is a unique_ptr that is never
// erased, so the SessionPages it owns never moves.
TORQPageManager::SessionPages& TORQPageManager::Session(int32_t sessionId) {
  // Sessions are never removed: the last one asked for is kept at hand.
  if (lastSession_ && lastSessionId_ == sessionId) return *lastSession_;
  auto& s = sessions_[sessionId];
  if (!s) s = std::make_unique<SessionPages>();
  lastSessionId_ = sessionId;
  lastSession_ = s.get();
  return *s;
}

bool TORQPageManager::SessionHasChanges(int32_t sessionId) const {
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) return false;
  const SessionPages& s = *it->second;
  return s.Private.Count() > 0 || !s.Allocated.empty() || !s.Freed.empty();
}

void TORQPageManager::CheckNoPendingPages() const {
  for (const auto& [id, s] : sessions_)
    if (s->Private.Count() > 0) RaiseORQ(20097, "Cannot free non-commited pages");
}

// The number is only queued. CommitSession hands it to FreePageNo, and RollbackSession drops the
// queue.
void TORQPageManager::FreePage(int32_t sessionId, int32_t pageNo) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  if (sessionId == kInvalidSessionId) RaiseORQ(20186, "Invalid Session ID");
  Session(sessionId).Freed.push_back(pageNo);
}

// The private list comes first, so a session sees its own uncommitted copy. For example, session 3
// takes cached page 5 (UseCount 0 to 1, SessionId 3), and session 4 asking for page 5 before it is
// released raises 20090.
TORQPage* TORQPageManager::GetPage(int32_t sessionId, int32_t pageNo, bool validate, uint8_t pageType) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  if (sessionId == kInvalidSessionId) RaiseORQ(20186, "Invalid Session ID");
  SessionPages& s = Session(sessionId);
  TORQPage* page = s.Private.Find(pageNo);
  if (!page) {
    page = cache_.Find(pageNo);
    if (page) {
      // Only a page nobody holds and not yet validated for this session is checked. A page just
      // read is marked validated without it.
      if (validate && page->UseCount == 0 && !IsPageValidated(sessionId, *page)) {
        ValidateAgainstFile(*page);
        SetPageValidated(sessionId, *page);
      }
    } else {
      auto fresh = std::make_unique<TORQPage>(this, pageSize_, headerSize_);
      fresh->PageNo = pageNo;
      if (!ReadPage(*fresh)) RaiseORQFmt(20299, "Error reading database file page. Page No: %d, type %d", pageNo, pageType);
      // The type is checked only on pages just read, never on cached or private ones. kAnyPageType
      // or a headerless geometry skips it.
      if (!noChecks_ && pageType != kAnyPageType && headerSize_ > 0 && fresh->Header().PageType() != pageType)
        RaiseORQFmt(20153, "Invalid page type. Possible data corruption. Expecting type %d, but found %d", pageType,
                    fresh->Header().PageType());
      fresh->List = TORQPageListKind::SharedCache;
      page = cache_.Insert(std::move(fresh));
      SetPageValidated(sessionId, *page);
    }
  }
  if (page->UseCount > 0 && page->SessionId != sessionId) RaiseORQ(20090, "Page is used by other session");
  // The image is taken before the caller can write to the page.
  if (!s.Savepoints.empty()) RememberForSavepoint(s, *page);
  page->SessionId = sessionId;
  // The page enters HandedOut only on its first hold, matching the single erase in ReleasePage
  // when UseCount returns to 0.
  if (page->UseCount == 0) s.HandedOut.insert(page);
  page->UseCount += 1;
  return page;
}

// Only the first touch after the innermost mark is kept, so the image is the state at the mark. A
// shared-cache page gets an empty image, so a rollback just drops its private copy.
void TORQPageManager::RememberForSavepoint(SessionPages& s, const TORQPage& page) {
  Savepoint& sp = s.Savepoints.back();
  if (sp.Before.count(page.PageNo)) return;
  std::vector<uint8_t> image;
  if (page.List == TORQPageListKind::SessionList) image.assign(page.Buffer(), page.Buffer() + pageSize_);
  sp.Before.emplace(page.PageNo, std::move(image));
}

uint64_t TORQPageManager::BeginSavepoint(int32_t sessionId) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  if (sessionId == kInvalidSessionId) RaiseORQ(20186, "Invalid Session ID");
  SessionPages& s = Session(sessionId);
  Savepoint sp;
  // Marks come from one counter shared by all sessions and start at 1, so each is unique.
  sp.Mark = nextMark_++;
  sp.Allocated = s.Allocated.size();
  sp.Freed = s.Freed.size();
  s.Savepoints.push_back(std::move(sp));
  // A page handed out before the mark may still be changed after it.
  for (TORQPage* page : s.HandedOut) RememberForSavepoint(s, *page);
  return s.Savepoints.back().Mark;
}

namespace {
// A missing mark gives list.size(), which callers treat as not found.
template <class Savepoints>
size_t SavepointIndex(const Savepoints& list, uint64_t mark) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].Mark == mark) return i;
  return list.size();
}
}  // namespace

bool TORQPageManager::HasSavepoint(int32_t sessionId, uint64_t mark) const {
  auto it = sessions_.find(sessionId);
  return it != sessions_.end() && SavepointIndex(it->second->Savepoints, mark) < it->second->Savepoints.size();
}

bool TORQPageManager::RollbackToSavepoint(int32_t sessionId, uint64_t mark) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) return false;
  SessionPages& s = *it->second;
  const size_t index = SavepointIndex(s.Savepoints, mark);
  if (index == s.Savepoints.size()) return false;
  // A page still handed out may be changed after it was put back.
  if (!s.HandedOut.empty()) return false;
  // Pops innermost first, so a page touched under several marks ends with the image of the
  // outermost one popped.
  while (s.Savepoints.size() > index) {
    const Savepoint& sp = s.Savepoints.back();
    for (const auto& [pageNo, image] : sp.Before) {
      TORQPage* page = s.Private.Find(pageNo);
      if (!page) continue;
      if (image.empty()) {
        s.Private.Delete(pageNo);  // read again from the file or the cache
      } else {
        std::memcpy(page->Buffer(), image.data(), image.size());
        page->Dirty = true;
      }
    }
    // What the session freed since the mark stays; what it allocated since
    // holds nothing now and is freed with the session's end.
    s.Freed.resize(std::min(sp.Freed, s.Freed.size()));
    // For example, a mark taken at Allocated 2 and Freed 1, with Allocated now [a,b,c,d] and Freed
    // [x,y]: Freed is cut to [x], then c and d are appended, giving [x,c,d].
    for (size_t i = sp.Allocated; i < s.Allocated.size(); ++i) {
      const int32_t pageNo = s.Allocated[i];
      if (s.Private.Find(pageNo)) s.Private.Delete(pageNo);
      DropFromCache(pageNo);
      s.Freed.push_back(pageNo);
    }
    s.Savepoints.pop_back();
  }
  return true;
}

void TORQPageManager::ReleaseSavepoint(int32_t sessionId, uint64_t mark) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) return;
  SessionPages& s = *it->second;
  const size_t index = SavepointIndex(s.Savepoints, mark);
  // An unknown mark pops nothing. emplace keeps an entry the outer mark already has, and releasing
  // the outermost mark discards the images.
  while (s.Savepoints.size() > index) {
    Savepoint inner = std::move(s.Savepoints.back());
    s.Savepoints.pop_back();
    // A page the enclosing mark has not seen was untouched between the two
    // marks: its state at the inner mark is its state at the outer one.
    if (!s.Savepoints.empty())
      for (auto& [pageNo, image] : inner.Before) s.Savepoints.back().Before.emplace(pageNo, std::move(image));
  }
}

// The page comes back held (UseCount 1, in HandedOut), so the caller owes one ReleasePage, for
// example through TORQPageHold.
TORQPage* TORQPageManager::AddPage(int32_t sessionId, uint16_t pageType) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  if (sessionId == kInvalidSessionId) RaiseORQ(20186, "Invalid Session ID");
  auto page = std::make_unique<TORQPage>(this, pageSize_, headerSize_);
  page->SessionId = sessionId;  // whose allocation it is, for AllocatePageNo
  AllocatePageNo(*page);
  if (page->PageNo == -1) RaiseORQ(20064, "Invalid page number");
  page->UseCount = 1;
  page->Dirty = true;
  page->Loaded = false;
  page->AllocateBuffer();
  if (headerSize_ > 0) {
    page->Header().SetPageType(pageType);
    page->Header().SetChangeCounter(RandomInitialChangeCounter());
  }
  page->SessionId = sessionId;
  page->List = TORQPageListKind::SessionList;
  // Removes an unheld cached copy under this number, whose content no longer matches the new page.
  DropFromCache(page->PageNo);
  SessionPages& s = Session(sessionId);
  s.Allocated.push_back(page->PageNo);
  TORQPage* added = s.Private.Insert(std::move(page));
  s.HandedOut.insert(added);
  return added;
}

// Null or an already released page is ignored.
void TORQPageManager::ReleasePage(TORQPage* page) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  if (!page || page->UseCount <= 0) return;
  page->UseCount -= 1;
  if (page->UseCount == 0) {
    Session(page->SessionId).HandedOut.erase(page);
    page->Loaded = false;
    if (page->List == TORQPageListKind::SharedCache) {
      // A changed shared page leaves the cache for the session's private list, so other sessions
      // no longer find it there.
      if (page->Dirty) {
        std::unique_ptr<TORQPage> moved = cache_.Delete(page->PageNo);
        moved->List = TORQPageListKind::SessionList;
        Session(moved->SessionId).Private.Insert(std::move(moved));
      } else {
        cache_.Touch(page);  // the page remembers its list: no search
      }
    }
  }
  EvictOverCapacity();
}

// Drops unheld pages oldest first. If every cached page is held, the cache stays over capacity
// until later releases.
void TORQPageManager::EvictOverCapacity() {
  while (cache_.Count() > cacheCapacity_) {
    TORQPage* oldest = cache_.OldestWhere([](const TORQPage& p) { return p.UseCount == 0; });
    if (!oldest) return;  // every cached page is handed out
    cache_.Delete(oldest->PageNo);
  }
}

void TORQPageManager::DropFromCache(int32_t pageNo) {
  if (TORQPage* cached = cache_.Find(pageNo); cached && cached->UseCount == 0) cache_.Delete(pageNo);
}

void TORQPageManager::DiscardAllCachedPages() {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  // Counts down so that each deletion shifts only entries already visited.
  for (size_t i = cache_.Count(); i-- > 0;)
    if (cache_.At(i)->UseCount == 0) cache_.Delete(cache_.At(i)->PageNo);
}

void TORQPageManager::CommitSession(int32_t sessionId) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  if (sessionId == kInvalidSessionId) RaiseORQ(20186, "Invalid Session ID");
  for (size_t i = 0; i < cache_.Count(); ++i)
    if (cache_.At(i)->SessionId == sessionId && cache_.At(i)->UseCount > 0)
      RaiseORQ(20152, "Some session pages not released");
  SessionPages& s = Session(sessionId);
  for (size_t i = 0; i < s.Private.Count(); ++i) {
    if (!s.Private.At(i)->Dirty) RaiseORQ(20085, "Invalid page");
    if (s.Private.At(i)->UseCount > 0) RaiseORQ(20086, "Cannot write used page");
  }
  s.Savepoints.clear();
  // Freed numbers go back first and their pages are dropped, so the loop below never writes a
  // freed page.
  for (int32_t pageNo : s.Freed) {
    FreePageNo(pageNo);
    if (s.Private.Find(pageNo)) s.Private.Delete(pageNo);
    DropFromCache(pageNo);
  }
  s.Freed.clear();
  s.Allocated.clear();
  // Written in ascending page number; a page that fails stays in the list.
  while (s.Private.Count() > 0) {
    TORQPage* page = s.Private.At(0);
    WritePage(*page);
    page->Dirty = false;
    std::unique_ptr<TORQPage> written = s.Private.Delete(page->PageNo);
    if (cache_.Find(written->PageNo)) cache_.Delete(written->PageNo);
    if (cache_.Count() < cacheCapacity_) {
      written->List = TORQPageListKind::SharedCache;
      cache_.Insert(std::move(written));
    }
  }
}

void TORQPageManager::RollbackSession(int32_t sessionId) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  if (sessionId == kInvalidSessionId) RaiseORQ(20186, "Invalid Session ID");
  SessionPages& s = Session(sessionId);
  for (size_t i = 0; i < s.Private.Count(); ++i) {
    if (!s.Private.At(i)->Dirty) RaiseORQ(20087, "Invalid index page");
    if (s.Private.At(i)->UseCount > 0) RaiseORQ(20088, "Cannot remove used page");
  }
  s.Savepoints.clear();
  // Private changes are discarded, queued frees are dropped so those pages stay in use, and each
  // allocated number goes back.
  s.Private.TakeAll();
  std::vector<int32_t> allocated;
  allocated.swap(s.Allocated);
  s.Freed.clear();
  for (int32_t pageNo : allocated) FreePageNo(pageNo);
}

}  // namespace duz
