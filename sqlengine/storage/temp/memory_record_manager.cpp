/*
 * Keeps a table's records in numbered pages of r_ slots, each page only a bit array of used slots,
 * while the record bytes go to the slot store at slot pageNo * r_ + slot. Inserts fill the lowest
 * page listed in withFreeSlot_, or open the lowest free page number. Deletes clear the bit, and a
 * page that empties is freed and reported to the store. Navigation and record numbering walk
 * pages_ in order and skip null entries, so record order is by page, then slot, and recordCount_
 * and changeCounter_ follow every change.
 */
#include "sqlengine/storage/temp/memory_record_manager.h"

#include <algorithm>

#include "sqlengine/orq_raise.h"
#include "sqlengine/storage/records/record_page.h"
#include "sqlengine/storage/temp/memory_page_manager.h"

namespace duz {

int32_t MemoryRecordsPerPage(int32_t recordSize) {
  // The floor of 1 keeps r_ positive, so every page has at least one slot and SlotOf never maps
  // two pages onto the same slots.
  return std::max<int32_t>(1, RecordsPerPage(kMemoryPageSize, recordSize));
}

TORQMemoryRecordManager::TORQMemoryRecordManager(int32_t recordSize, int32_t recordsPerPage,
                                                 std::unique_ptr<TORQRecordSlotStore> store)
    : recordSize_(recordSize) {
  if (recordSize <= 0) RaiseORQ(10011, "Invalid record size = 0");
  // An explicit count is capped at 65535 because record ids hold the slot as uint16_t; for
  // example, 100000 becomes 65535.
  r_ = recordsPerPage > 0 ? std::min<int32_t>(recordsPerPage, 65535) : MemoryRecordsPerPage(recordSize);
  // The default store gets the same r_, so its pages line up with the pages here and
  // ReleasePage(pageNo) covers exactly this page's slots.
  store_ = store ? std::move(store) : std::make_unique<TORQMemorySlotStore>(recordSize, r_);
}

const TORQMemoryRecordManager::Page* TORQMemoryRecordManager::Live(int32_t pageNo) const {
  // Out-of-range numbers and freed pages (null entries) both yield nullptr.
  if (pageNo < 0 || static_cast<size_t>(pageNo) >= pages_.size()) return nullptr;
  return pages_[static_cast<size_t>(pageNo)].get();
}

bool TORQMemoryRecordManager::Exists(const TORQRecordId& id) const {
  const Page* page = Live(id.PageNo);
  // A slot at or beyond r_ is rejected before the bit array is read.
  return page && id.Slot < r_ && page->Used.Get(id.Slot);
}

int32_t TORQMemoryRecordManager::NextPage(int32_t pageNo) const {
  // Negative numbers start the scan at page 0, which is how FirstPage uses NextPage(-1).
  for (size_t p = static_cast<size_t>(std::max(pageNo + 1, 0)); p < pages_.size(); ++p)
    if (pages_[p]) return static_cast<int32_t>(p);
  return -1;
}

int32_t TORQMemoryRecordManager::PriorPage(int32_t pageNo) const {
  // The start is clamped to pages_.size(), so a number past the end finds the last live page;
  // int64_t keeps pageNo - 1 from overflowing.
  for (int64_t p = std::min<int64_t>(pageNo, static_cast<int64_t>(pages_.size())) - 1; p >= 0; --p)
    if (pages_[static_cast<size_t>(p)]) return static_cast<int32_t>(p);
  return -1;
}

int32_t TORQMemoryRecordManager::LastPage() const { return PriorPage(static_cast<int32_t>(pages_.size())); }

int32_t TORQMemoryRecordManager::NextUsed(const Page& page, int32_t after) const {
  // An after of -1 finds the first used slot.
  for (int32_t s = after + 1; s < r_; ++s)
    if (page.Used.Get(s)) return s;
  return -1;
}

int32_t TORQMemoryRecordManager::PriorUsed(const Page& page, int32_t before) const {
  // A before of r_ finds the last used slot.
  for (int32_t s = std::min(before, r_) - 1; s >= 0; --s)
    if (page.Used.Get(s)) return s;
  return -1;
}

void TORQMemoryRecordManager::EmptyTable(int32_t) {
  // Page numbers restart at 0, and the store is cleared so that reused slots start from nothing.
  pages_.clear();
  withFreeSlot_.clear();
  store_->Clear();
  recordCount_ = 0;
  changeCounter_++;
}

bool TORQMemoryRecordManager::InsertRecord(int32_t, const uint8_t* memoryRecord, TORQRecordId& id) {
  int32_t pageNo = -1;
  // withFreeSlot_ is ordered, so the lowest page with room is filled first.
  if (!withFreeSlot_.empty()) {
    pageNo = *withFreeSlot_.begin();
  } else {
    // The lowest free page number, else one after the last.
    auto hole = std::find(pages_.begin(), pages_.end(), nullptr);
    // This is the index of the first null entry, or pages_.size(); for example, {A, null, B} gives
    // 1, and {A, B} gives 2 after an empty entry is appended.
    pageNo = static_cast<int32_t>(hole - pages_.begin());
    if (hole == pages_.end()) pages_.emplace_back();
    auto page = std::make_unique<Page>();
    page->Used.Resize(r_);
    pages_[static_cast<size_t>(pageNo)] = std::move(page);
    // A new page starts with every slot free, so it stays listed until all r_ slots are taken.
    withFreeSlot_.insert(pageNo);
  }
  Page& page = *pages_[static_cast<size_t>(pageNo)];
  // The slot is the lowest clear bit, and it lies below r_ because only pages with a clear bit are
  // listed.
  int32_t slot = 0;
  while (page.Used.Get(slot)) ++slot;  // the page is listed with a free slot
  // The bytes are written before the bit is set, so a store write that throws leaves the page's
  // bits unchanged.
  store_->Write(SlotOf(pageNo, slot), memoryRecord);
  page.Used.Set(slot, true);
  // A full page leaves the list, and DeleteRecord puts it back.
  if (page.Used.SetCount() == r_) withFreeSlot_.erase(pageNo);
  recordCount_++;
  changeCounter_++;
  id = TORQRecordId{pageNo, static_cast<uint16_t>(slot)};
  return true;
}

bool TORQMemoryRecordManager::UpdateRecord(int32_t, const uint8_t* memoryRecord, const TORQRecordId& id) {
  // Ids of freed slots or pages return false instead of bringing the record back.
  if (!Exists(id)) return false;
  store_->Write(SlotOf(id.PageNo, id.Slot), memoryRecord);
  changeCounter_++;
  return true;
}

bool TORQMemoryRecordManager::DeleteRecord(int32_t, const TORQRecordId& id) {
  if (!Exists(id)) return false;
  Page& page = *pages_[static_cast<size_t>(id.PageNo)];
  page.Used.Set(id.Slot, false);
  recordCount_--;
  changeCounter_++;
  // When the last record on a page goes, the page number is freed and trailing null entries are
  // trimmed; for example, deleting the last record on page 2 of {A, null, C} leaves {A}.
  if (page.Used.SetCount() == 0) {
    pages_[static_cast<size_t>(id.PageNo)].reset();
    while (!pages_.empty() && !pages_.back()) pages_.pop_back();
    withFreeSlot_.erase(id.PageNo);
    // The store hears only about whole empty pages, so it can drop those pages' bytes.
    store_->ReleasePage(id.PageNo);
  } else {
    // A page that still holds records now has a free slot, and inserting it again into the set
    // changes nothing.
    withFreeSlot_.insert(id.PageNo);
  }
  return true;
}

int TORQMemoryRecordManager::Deliver(int32_t pageNo, int32_t slot, TORQNavigationRequest& request) {
  // Current is set even when Record is null, so a caller can move without copying bytes.
  request.Current = TORQRecordId{pageNo, static_cast<uint16_t>(slot)};
  if (request.Record) store_->Read(SlotOf(pageNo, slot), request.Record);
  return nrOk;
}

int TORQMemoryRecordManager::GetRecord(int32_t, TORQNavigationRequest& request) {
  const int32_t first = FirstPage();
  // An empty table answers nrEof to every request, including GoLast and nmPrior.
  if (first == -1) return nrEof;
  // Every live page holds at least one record, because emptied pages are freed, so the chosen slot
  // is never -1.
  auto edge = [&](int32_t pageNo, bool atStart) {
    const Page& page = *Live(pageNo);
    return Deliver(pageNo, atStart ? NextUsed(page, -1) : PriorUsed(page, r_), request);
  };
  if (request.GoFirst) return edge(first, true);
  if (request.GoLast) return edge(LastPage(), false);

  const TORQRecordId cur = request.Current;
  const Page* page = Live(cur.PageNo);
  switch (request.Mode) {
    case nmCurrent:
      if (!Exists(cur)) return nrNoRecord;
      return Deliver(cur.PageNo, cur.Slot, request);
    case nmNext: {
      // A negative page means there is no current record, so Next starts at the first record.
      if (cur.PageNo < 0) return edge(first, true);
      // The current page may have been freed by a delete, and then the scan continues from the
      // next page number.
      if (page) {
        const int32_t slot = NextUsed(*page, cur.Slot);
        if (slot >= 0) return Deliver(cur.PageNo, slot, request);
      }
      const int32_t next = NextPage(cur.PageNo);
      // For example, current {3,5} with nothing after slot 5 moves to the first used slot of the
      // next live page, or returns nrEof.
      return next == -1 ? nrEof : edge(next, true);
    }
    case nmPrior: {
      // Without a current record, prior steps back from the end.
      if (cur.PageNo < 0) return edge(LastPage(), false);
      if (page) {
        const int32_t slot = PriorUsed(*page, cur.Slot);
        if (slot >= 0) return Deliver(cur.PageNo, slot, request);
      }
      const int32_t prior = PriorPage(cur.PageNo);
      // nrBof is returned when no live page lies before the current one.
      return prior == -1 ? nrBof : edge(prior, false);
    }
    default:
      return nrNoRecord;
  }
}

// This is half the record count whatever the id, so callers get only a rough middle position.
int64_t TORQMemoryRecordManager::GetApproximateRecNo(int32_t, const TORQRecordId&) { return recordCount_ / 2; }

TORQRecordId TORQMemoryRecordManager::GetRecordByRecNo(int64_t recNo) {
  if (recNo >= 1 && recNo <= recordCount_) {
    int64_t before = 0;
    for (size_t p = 0; p < pages_.size(); ++p) {
      if (!pages_[p]) continue;
      const TORQBitsArray& used = pages_[p]->Used;
      // For example, with pages 0 and 2 holding 3 and 4 records, recNo 5 passes page 0 (before =
      // 3) and takes the set bit at index 1 on page 2.
      if (recNo <= before + used.SetCount())
        return TORQRecordId{static_cast<int32_t>(p),
                            static_cast<uint16_t>(used.NthSetBit(static_cast<int32_t>(recNo - before - 1)))};
      before += used.SetCount();
    }
  }
  RaiseORQ(10019, "Error retrieving record");
}

int64_t TORQMemoryRecordManager::GetRecNo(const TORQRecordId& id) {
  if (!Exists(id)) RaiseORQ(10019, "Error retrieving record");
  int64_t before = 0;
  for (int32_t p = 0; p < id.PageNo; ++p)
    if (pages_[static_cast<size_t>(p)]) before += pages_[static_cast<size_t>(p)]->Used.SetCount();
  // The result counts records on earlier live pages plus set bits before the slot, plus 1 for a
  // 1-based number, which makes it the inverse of GetRecordByRecNo.
  return before + pages_[static_cast<size_t>(id.PageNo)]->Used.SetBitsBefore(id.Slot) + 1;
}

bool TORQMemoryRecordManager::ReadRecord(const TORQRecordId& id, uint8_t* memoryRecord) {
  // A missing record returns false and leaves memoryRecord untouched.
  if (!Exists(id)) return false;
  store_->Read(SlotOf(id.PageNo, id.Slot), memoryRecord);
  return true;
}

}  // namespace duz
