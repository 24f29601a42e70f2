// Records of a memory or temporary table: fixed-size memory records in
// slots grouped into pages of R records, addressed by the same record ids as
// records in record pages ({page, slot}, ordered by page, then slot) and
// navigated with the same results. A page holds a bit per slot; a page that
// empties is freed and its number is reused first. The record bytes live in
// a slot store (memory arrays, or a temporary record manager that spills to
// a file).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "sqlengine/storage/records/bits_array.h"
#include "sqlengine/storage/records/record_manager.h"
#include "sqlengine/storage/temp/record_slot_store.h"

namespace duz {

// Records per page of a 4096-byte page without header (at least 1).
int32_t MemoryRecordsPerPage(int32_t recordSize);

class TORQMemoryRecordManager : public TORQBaseRecordManager {
 public:
  // "Invalid record size = 0" (10011) for a record size of 0.
  // recordsPerPage <= 0 takes MemoryRecordsPerPage; store nullptr keeps the
  // records in memory arrays.
  explicit TORQMemoryRecordManager(int32_t recordSize, int32_t recordsPerPage = 0,
                                   std::unique_ptr<TORQRecordSlotStore> store = nullptr);

  int32_t RecordSize() const { return recordSize_; }
  int32_t RecordsPerPage() const { return r_; }
  int64_t RecordCount() const { return recordCount_; }
  // Bumped by every insert, update, delete and empty.
  int32_t ChangeCounter() const { return changeCounter_; }
  TORQRecordSlotStore& Store() { return *store_; }

  void EmptyTable(int32_t sessionId) override;
  bool InsertRecord(int32_t sessionId, const uint8_t* memoryRecord, TORQRecordId& id) override;
  bool UpdateRecord(int32_t sessionId, const uint8_t* memoryRecord, const TORQRecordId& id) override;
  bool DeleteRecord(int32_t sessionId, const TORQRecordId& id) override;
  int GetRecord(int32_t sessionId, TORQNavigationRequest& request) override;
  int64_t GetApproximateRecNo(int32_t sessionId, const TORQRecordId& id) override;

  // 1-based, in page and slot order; "Error retrieving record" (10019)
  // beyond the last record.
  TORQRecordId GetRecordByRecNo(int64_t recNo);
  // "Error retrieving record" (10019) for an id that holds no record.
  int64_t GetRecNo(const TORQRecordId& id);
  // False when the id holds no record.
  bool ReadRecord(const TORQRecordId& id, uint8_t* memoryRecord);
  bool Exists(const TORQRecordId& id) const;

 private:
  struct Page {
    TORQBitsArray Used;
  };
  const Page* Live(int32_t pageNo) const;
  int64_t SlotOf(int32_t pageNo, int32_t slot) const { return static_cast<int64_t>(pageNo) * r_ + slot; }
  int32_t FirstPage() const { return NextPage(-1); }
  int32_t LastPage() const;
  int32_t NextPage(int32_t pageNo) const;
  int32_t PriorPage(int32_t pageNo) const;
  int32_t NextUsed(const Page& page, int32_t after) const;
  int32_t PriorUsed(const Page& page, int32_t before) const;
  int Deliver(int32_t pageNo, int32_t slot, TORQNavigationRequest& request);

  int32_t recordSize_;
  int32_t r_;
  std::unique_ptr<TORQRecordSlotStore> store_;
  std::vector<std::unique_ptr<Page>> pages_;  // nullptr: free page number
  std::set<int32_t> withFreeSlot_;
  int64_t recordCount_ = 0;
  int32_t changeCounter_ = 0;
};

}  // namespace duz
