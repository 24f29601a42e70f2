// The list of a table's record pages with the number of records on each,
// in page order. Positions (record numbers) are answered from the counts
// alone, without reading record pages. The persistent form is a page-index
// B-tree; this interface is what the record manager needs from it, so the
// tree can be plugged in without touching the record manager.
#pragma once

#include <cstdint>
#include <map>

namespace duz {

class TORQRecordPageIndex {
 public:
  virtual ~TORQRecordPageIndex() = default;

  // Root page of the persistent structure (the table's record-storage
  // parameter); -1 when the index has none.
  virtual int32_t RootPageNo() const = 0;
  virtual void Clear(int32_t sessionId) = 0;
  // 0 for a page that is not listed.
  virtual uint16_t Count(int32_t sessionId, int32_t pageNo) = 0;
  // Lists the page with its count; a count of 0 removes it.
  virtual void SetCount(int32_t sessionId, int32_t pageNo, uint16_t count) = 0;
  // Neighbours in page order; -1 when none.
  virtual int32_t FirstPage(int32_t sessionId) = 0;
  virtual int32_t LastPage(int32_t sessionId) = 0;
  virtual int32_t NextPage(int32_t sessionId, int32_t pageNo) = 0;
  virtual int32_t PriorPage(int32_t sessionId, int32_t pageNo) = 0;
  // A page whose count is below capacity; -1 when none.
  virtual int32_t PageWithFreeSlot(int32_t sessionId, int32_t capacity) = 0;
  // The same with that page's count (0 when none), for callers that would
  // ask for it next.
  virtual int32_t PageWithFreeSlotCount(int32_t sessionId, int32_t capacity, uint16_t& count) {
    const int32_t pageNo = PageWithFreeSlot(sessionId, capacity);
    count = pageNo == -1 ? 0 : Count(sessionId, pageNo);
    return pageNo;
  }
  // The page holding the recNo-th record (1-based, page order) and the
  // record's 0-based position in it; false beyond the last record.
  virtual bool FindRecNo(int32_t sessionId, int64_t recNo, int32_t& pageNo, int32_t& indexInPage) = 0;
  // Records on the pages before pageNo.
  virtual int64_t RecordsBefore(int32_t sessionId, int32_t pageNo) = 0;
  virtual int64_t TotalRecords(int32_t sessionId) = 0;
  // Called after a session's pages were rolled back.
  virtual void Rollback(int32_t sessionId) { (void)sessionId; }
};

// An index kept in memory. It holds no pages of its own, so the record
// manager fills it by scanning the table's pages when the table is opened
// and after a rollback.
class TORQMemoryRecordPageIndex : public TORQRecordPageIndex {
 public:
  int32_t RootPageNo() const override { return -1; }
  void Clear(int32_t) override { counts_.clear(); }
  uint16_t Count(int32_t, int32_t pageNo) override;
  void SetCount(int32_t, int32_t pageNo, uint16_t count) override;
  int32_t FirstPage(int32_t) override { return counts_.empty() ? -1 : counts_.begin()->first; }
  int32_t LastPage(int32_t) override { return counts_.empty() ? -1 : counts_.rbegin()->first; }
  int32_t NextPage(int32_t, int32_t pageNo) override;
  int32_t PriorPage(int32_t, int32_t pageNo) override;
  int32_t PageWithFreeSlot(int32_t, int32_t capacity) override;
  bool FindRecNo(int32_t, int64_t recNo, int32_t& pageNo, int32_t& indexInPage) override;
  int64_t RecordsBefore(int32_t, int32_t pageNo) override;
  int64_t TotalRecords(int32_t) override;

 private:
  std::map<int32_t, uint16_t> counts_;
};

}  // namespace duz
