/*
 * Stores a table's records in fixed-size slots on record pages. Three things are kept in step:
 * each page's slot bitmap, the record page index with its count of used slots per page, and the
 * table counters (record count and change counter). Inserts and deletes update all three together,
 * while updates touch only the page and the change counter. Navigation walks pages in index order
 * and slots in slot order. A record number comes from the index's per-page counts plus the slot's
 * position within its page. A per-session cache remembers page numbers already confirmed as listed
 * in the index, so navigation can skip those lookups; it is dropped whenever counts may change.
 */
#include "sqlengine/storage/records/record_manager.h"

#include <algorithm>
#include <memory>

#include "sqlengine/orq_exception.h"
#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/page.h"
#include "sqlengine/storage/page_manager.h"
#include "sqlengine/storage/records/record_page.h"

namespace duz {

namespace {
// Page type passed to GetPage for reads whose page kind is checked afterwards, by Owned or by the
// repair scan.
constexpr uint8_t kAnyType = 255;
// A page whose header change counter is above this is never treated as live by Owned or by the
// repair scan.
constexpr int32_t kLastLiveChangeCounter = 0x7FFFFFFD;

// Hands a page back to its manager when the scope ends.
struct PageHold {
  TORQPageManager& pages;
  TORQPage* page;
  // Releases the page on every way out of the scope, including early returns and exceptions.
  ~PageHold() {
    if (page) pages.ReleasePage(page);
  }
};

[[noreturn]] void RaiseTooLarge() {
  RaiseORQ(20174,
           "Cannot create table. Record is too large to fit in current database page. Please increase page size of "
           "database file or decrease record size");
}
}  // namespace

TORQDiskRecordManager::TORQDiskRecordManager(TORQPageManager& pages, int32_t tableId, const TORQRecordLayout& layout,
                                             TORQRecordPageIndex& index, TORQTableCounters& counters)
    : pages_(pages),
      tableId_(tableId),
      layout_(layout),
      index_(index),
      counters_(counters),
      d_(static_cast<int32_t>(pages.DataSize())),
      s_(layout.StoredSize()),
      r_(duz::RecordsPerPage(d_, layout.StoredSize())) {
  // Construction fails when not even one stored record fits in a page's data area.
  if (r_ <= 0) RaiseTooLarge();
}

bool TORQDiskRecordManager::Owned(TORQPage& page) const {
  // With ownership checks off, or disabled by the page manager, any page is accepted.
  if (!checkOwnership_ || pages_.NoChecks()) return true;
  auto h = page.Header();
  return h.PageType() == kRecordPageType && h.ChangeCounter() <= kLastLiveChangeCounter && h.TableId() == tableId_;
}

void TORQDiskRecordManager::RememberListedPages(bool on) {
  remember_ = on;
  // The first time caching is turned on, this allocates the slots.
  if (on && listed_.empty()) ForgetListedPages();
}

void TORQDiskRecordManager::ForgetListedPages() {
  // -1 never matches a real page, because Listed rejects negative page numbers before looking at
  // the cache.
  listed_.assign(kListedSlots, -1);
  listedSession_ = kInvalidSessionId;
  countersStamp_.reset();
}

bool TORQDiskRecordManager::Listed(int32_t sessionId, int32_t pageNo) {
  if (pageNo < 0) return false;
  // Without caching, or while countersStamp_ is empty, the answer comes straight from the index.
  if (!remember_ || !countersStamp_) return index_.Count(sessionId, pageNo) > 0;
  // Cached answers hold only for the session, stamp, change counter and record count they were
  // gathered under. Any difference clears every slot.
  if (listedSession_ != sessionId || listedStamp_ != *countersStamp_ || listedChange_ != counters_.ChangeCounter ||
      listedCount_ != counters_.RecordCount) {
    std::fill(listed_.begin(), listed_.end(), -1);
    listedSession_ = sessionId;
    listedStamp_ = *countersStamp_;
    listedChange_ = counters_.ChangeCounter;
    listedCount_ = counters_.RecordCount;
  }
  // One slot per page number modulo the slot count, so a page sharing a slot replaces the earlier
  // entry. Only positive answers are stored; an unlisted page asks the index on every call.
  int32_t& known = listed_[static_cast<size_t>(pageNo) % listed_.size()];
  if (known == pageNo) return true;
  if (index_.Count(sessionId, pageNo) == 0) return false;
  known = pageNo;
  return true;
}

TORQPage* TORQDiskRecordManager::ReadOwnedPage(int32_t sessionId, int32_t pageNo) {
  // The caller must release a non-null result.
  TORQPage* page = pages_.GetPage(sessionId, pageNo, true, kAnyType);
  if (Owned(*page)) return page;
  pages_.ReleasePage(page);
  return nullptr;
}

void TORQDiskRecordManager::EmptyTable(int32_t sessionId) {
  ForgetListedPages();
  // Pages are walked before Clear, because the walk reads the index.
  for (int32_t p = index_.FirstPage(sessionId); p != -1; p = index_.NextPage(sessionId, p)) pages_.FreePage(sessionId, p);
  index_.Clear(sessionId);
  counters_.RecordCount = 0;
  counters_.ChangeCounter++;
}

bool TORQDiskRecordManager::InsertRecord(int32_t sessionId, const uint8_t* memoryRecord, TORQRecordId& id) {
  // Inserting changes the per-page counts and the record count, so cached listings are dropped.
  ForgetListedPages();
  try {
    uint16_t count = 0;
    // Returns a page with fewer than r_ used slots together with its current count, or -1 when
    // there is none.
    int32_t pageNo = index_.PageWithFreeSlotCount(sessionId, r_, count);
    // Held from the start: a failure below must not leave the page handed out.
    PageHold hold{pages_, nullptr};
    if (pageNo == -1) {
      hold.page = pages_.AddPage(sessionId, kRecordPageType);
      // The table id is set so that Owned accepts the new page on later reads.
      hold.page->Header().SetTableId(tableId_);
      pageNo = hold.page->PageNo;
      count = index_.Count(sessionId, pageNo);
    } else {
      hold.page = pages_.GetPage(sessionId, pageNo, true, kRecordPageType);
    }
    TORQPage* page = hold.page;
    TORQRecordPageView view(page->Data(), d_, s_, r_);
    const int32_t slot = view.FirstFree();
    // The index reported room but the page's bitmap has none. The raise is caught below, so
    // nothing has changed yet.
    if (slot < 0) RaiseORQ(20141, "Cannot add record to page. Page is full");
    view.SetUsed(slot, true);
    layout_.MemoryToStored(memoryRecord, view.Slot(slot));
    page->Dirty = true;
    counters_.RecordCount++;
    counters_.ChangeCounter++;
    // The index learns the new count only after the slot and the counters have been written.
    index_.SetCount(sessionId, pageNo, static_cast<uint16_t>(count + 1));
    id = TORQRecordId{pageNo, static_cast<uint16_t>(slot)};
    lastError_.clear();
    return true;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return false;
  }
}

bool TORQDiskRecordManager::UpdateRecord(int32_t sessionId, const uint8_t* memoryRecord, const TORQRecordId& id) {
  // Cheap checks run before any page read: a negative page, a slot beyond the per-page count, or a
  // page missing from the index.
  if (id.PageNo < 0 || id.Slot >= r_ || index_.Count(sessionId, id.PageNo) == 0) return false;
  TORQPage* page = ReadOwnedPage(sessionId, id.PageNo);
  if (!page) return false;
  PageHold hold{pages_, page};
  TORQRecordPageView view(page->Data(), d_, s_, r_);
  // A free slot returns false without touching the counters.
  if (!view.Used(id.Slot)) return false;
  layout_.MemoryToStored(memoryRecord, view.Slot(id.Slot));
  page->Dirty = true;
  // Only the change counter moves. Counts stay the same, yet a moved change counter still makes
  // Listed clear its cache.
  counters_.ChangeCounter++;
  return true;
}

bool TORQDiskRecordManager::DeleteRecord(int32_t sessionId, const TORQRecordId& id) {
  ForgetListedPages();
  if (id.PageNo < 0 || id.Slot >= r_ || index_.Count(sessionId, id.PageNo) == 0) return false;
  TORQPage* page = ReadOwnedPage(sessionId, id.PageNo);
  if (!page) return false;
  int32_t left = 0;
  {
    // The inner scope releases the page before FreePage is called on it.
    PageHold hold{pages_, page};
    TORQRecordPageView view(page->Data(), d_, s_, r_);
    if (!view.Used(id.Slot)) return false;
    view.SetUsed(id.Slot, false);
    page->Dirty = true;
    left = view.UsedCount();
  }
  counters_.RecordCount--;
  counters_.ChangeCounter++;
  // The page is freed once its last record is gone, and the index is given the count 0.
  if (left == 0) pages_.FreePage(sessionId, id.PageNo);
  index_.SetCount(sessionId, id.PageNo, static_cast<uint16_t>(left));
  return true;
}

int TORQDiskRecordManager::Deliver(TORQPage* page, int32_t slot, TORQNavigationRequest& request) {
  request.Current = TORQRecordId{page->PageNo, static_cast<uint16_t>(slot)};
  // With a null Record the request is only repositioned, and nothing is copied.
  if (request.Record) {
    TORQRecordPageView view(page->Data(), d_, s_, r_);
    layout_.StoredToMemory(view.Slot(slot), request.Record);
  }
  return nrOk;
}

int TORQDiskRecordManager::GetRecord(int32_t sessionId, TORQNavigationRequest& request) {
  // The first (or last) used slot of a page listed in the index; an empty
  // index has no edge.
  auto edge = [&](int32_t pageNo, bool first) -> int {
    if (pageNo == -1) return nrEof;
    TORQPage* page = ReadOwnedPage(sessionId, pageNo);
    if (!page) return nrNoRecord;
    PageHold hold{pages_, page};
    TORQRecordPageView view(page->Data(), d_, s_, r_);
    int32_t slot = first ? view.FirstUsed() : view.LastUsed();
    // The index lists this page but the page has no used slot, so this raises with count 0.
    if (slot < 0) RaiseORQFmt(20143, "Record not found. PageNo=%d, PageRecordCount=%d", pageNo, 0);
    return Deliver(page, slot, request);
  };
  if (request.GoFirst) return edge(index_.FirstPage(sessionId), true);
  if (request.GoLast) return edge(index_.LastPage(sessionId), false);

  const TORQRecordId cur = request.Current;
  const bool listed = Listed(sessionId, cur.PageNo);
  // A listed page proves the index is not empty; otherwise an empty table
  // answers end of file whatever the request.
  if (!listed && index_.FirstPage(sessionId) == -1) return nrEof;
  if (request.Mode == nmCurrent) {
    // An unlisted page, or a slot beyond r_, has no current record.
    if (!listed || cur.Slot >= r_) return nrNoRecord;
    TORQPage* page = ReadOwnedPage(sessionId, cur.PageNo);
    if (!page) return nrNoRecord;
    PageHold hold{pages_, page};
    TORQRecordPageView view(page->Data(), d_, s_, r_);
    if (!view.Used(cur.Slot)) return nrNoRecord;
    return Deliver(page, cur.Slot, request);
  }
  if (request.Mode == nmNext || request.Mode == nmPrior) {
    const bool forward = request.Mode == nmNext;
    // A current record that is gone (or none at all) steps in from the edge.
    if (cur.PageNo < 0) return edge(forward ? index_.FirstPage(sessionId) : index_.LastPage(sessionId), forward);
    // An unlisted current page skips the slot search and goes straight to its neighbour in the
    // index.
    if (listed) {
      TORQPage* page = ReadOwnedPage(sessionId, cur.PageNo);
      if (!page) return nrNoRecord;
      PageHold hold{pages_, page};
      TORQRecordPageView view(page->Data(), d_, s_, r_);
      const int32_t slot = forward ? view.NextUsed(cur.Slot) : view.PriorUsed(cur.Slot);
      if (slot >= 0) return Deliver(page, slot, request);
    }
    const int32_t neighbour =
        forward ? index_.NextPage(sessionId, cur.PageNo) : index_.PriorPage(sessionId, cur.PageNo);
    // Stepping past the last page gives nrEof; stepping before the first gives nrBof.
    if (neighbour == -1) return forward ? nrEof : nrBof;
    return edge(neighbour, forward);
  }
  // Any mode other than current, next or prior finds no record.
  return nrNoRecord;
}

// Ignores both arguments: with 101 records it returns 50.
int64_t TORQDiskRecordManager::GetApproximateRecNo(int32_t, const TORQRecordId&) { return counters_.RecordCount / 2; }

TORQRecordId TORQDiskRecordManager::GetRecordByRecNo(int32_t sessionId, int64_t recNo) {
  int32_t pageNo = -1, k = 0;
  // Raises both when recNo exceeds the counter and when the index cannot place it.
  if (recNo > counters_.RecordCount || !index_.FindRecNo(sessionId, recNo, pageNo, k))
    RaiseORQ(20113, "Cannot set RecNo greater than RecordCount");
  TORQPage* page = pages_.GetPage(sessionId, pageNo, true, kRecordPageType);
  PageHold hold{pages_, page};
  TORQRecordPageView view(page->Data(), d_, s_, r_);
  // k picks the k-th used slot on the page the index chose.
  int32_t slot = view.KthUsed(k);
  if (slot < 0) RaiseORQ(20144, "Record not found");
  return TORQRecordId{pageNo, static_cast<uint16_t>(slot)};
}

int64_t TORQDiskRecordManager::GetRecNo(int32_t sessionId, const TORQRecordId& id) {
  TORQPage* page = pages_.GetPage(sessionId, id.PageNo, true, kRecordPageType);
  PageHold hold{pages_, page};
  TORQRecordPageView view(page->Data(), d_, s_, r_);
  // Record numbers start at 1. Example: 40 records on earlier pages and 2 used slots before this
  // one give 43.
  return index_.RecordsBefore(sessionId, id.PageNo) + view.UsedBefore(id.Slot) + 1;
}

bool TORQDiskRecordManager::ReadRecord(int32_t sessionId, const TORQRecordId& id, uint8_t* memoryRecord) {
  TORQNavigationRequest req;
  req.Mode = nmCurrent;
  req.Current = id;
  req.Record = memoryRecord;
  // True only when the slot is used on a page that is owned and listed.
  return GetRecord(sessionId, req) == nrOk;
}

void TORQDiskRecordManager::RepairRecordPageIndex(int32_t sessionId, const std::string& tableName,
                                                  const std::vector<int32_t>& listed) {
  ForgetListedPages();
  if (r_ <= 0) RaiseORQFmt(10512, "Cannot repair page index for large table. Table name: \"%s\"", tableName.c_str());
  index_.Clear(sessionId);
  int64_t total = 0;
  const int32_t pageCount = pages_.GetTotalPageCount();
  // Page 0 is never scanned. Pages rejected by IsPageUsed, and pages that fail to read, are
  // skipped.
  for (int32_t p = 1; p < pageCount; ++p) {
    if (IsPageUsed && !IsPageUsed(p)) continue;
    TORQPage* page = nullptr;
    try {
      page = pages_.GetPage(sessionId, p, true, kAnyType);
    } catch (const std::exception&) {
      continue;  // unreadable pages are left out
    }
    PageHold hold{pages_, page};
    auto h = page->Header();
    // listed must be sorted ascending for binary_search. A page named there counts even when its
    // header carries another table id.
    const bool named = std::binary_search(listed.begin(), listed.end(), p);
    if (h.PageType() != kRecordPageType || (h.TableId() != tableId_ && !named) ||
        h.ChangeCounter() > kLastLiveChangeCounter)
      continue;
    TORQRecordPageView view(page->Data(), d_, s_, r_);
    int32_t n = view.UsedCount();
    // Pages without used slots are left out of the index.
    if (n > 0) index_.SetCount(sessionId, p, static_cast<uint16_t>(n));
    total += n;
  }
  // The record count is replaced by the scanned total, and the change counter is left as it is.
  counters_.RecordCount = total;
}

void TORQDiskRecordManager::CheckRecordCount(int32_t sessionId) {
  int64_t sum = index_.TotalRecords(sessionId);
  // Both counts are cast to int to match the %d in the message.
  if (sum != counters_.RecordCount)
    RaiseORQFmt(20292, "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=%d, MostUpdated.RecordCount=%d",
                static_cast<int>(sum), static_cast<int>(counters_.RecordCount));
}

}  // namespace duz
