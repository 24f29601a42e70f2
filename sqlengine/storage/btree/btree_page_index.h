// Page indexes: the record pages or BLOB pages of a table, keyed by page
// number (signed order) with a 16-bit counter per page (records on a record
// page, used bytes on a BLOB page). The owner keeps the root page number.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "sqlengine/storage/btree/btree.h"
#include "sqlengine/storage/btree/key_ref.h"

namespace duz {

class TORQBTreePageIndex {
 public:
  // rootPageNo -1: no tree yet ("Invalid page number" from every operation).
  TORQBTreePageIndex(TORQPageManager& pages, int32_t rootPageNo);
  virtual ~TORQBTreePageIndex() = default;

  int32_t Create(int32_t session);
  int32_t RootPageNo() const { return root_; }

  // Whether the page is listed, and its counter.
  bool Find(int32_t session, int32_t pageNo, uint16_t* count = nullptr);
  // Lists the page with this counter (inserted when missing).
  virtual void SetCount(int32_t session, int32_t pageNo, uint16_t count);
  // Adds delta to the counter of a listed page ("Index error: invalid params"
  // when the page is missing or the counter leaves 0…65535).
  void AdjustCount(int32_t session, int32_t pageNo, int delta);
  // "Index error: cannot delete entry. Entry not found" for an unlisted page.
  void RemovePage(int32_t session, int32_t pageNo);

  // Pages in page order; -1 when there is none.
  int32_t FirstPage(int32_t session);
  int32_t LastPage(int32_t session);
  int32_t NextPage(int32_t session, int32_t pageNo);
  int32_t PriorPage(int32_t session, int32_t pageNo);
  // The first page (in page order) whose counter passes the test; -1 when none.
  int32_t FindPage(int32_t session, const std::function<bool(int32_t pageNo, uint16_t count)>& test);
  // The same, looking only at pages from fromPageNo on.
  int32_t FindPageFrom(int32_t session, int32_t fromPageNo,
                       const std::function<bool(int32_t pageNo, uint16_t count)>& test);
  // Every entry in page order.
  void ForEach(int32_t session, const std::function<void(int32_t pageNo, uint16_t count)>& visit);
  int64_t PageCount(int32_t session) { return Tree().Count(session); }

  void Drop(int32_t session);
  void Empty(int32_t session) { Tree().Empty(session); }
  TORQBTreeCheckResult Check(int32_t session) { return Tree().Check(session); }
  TORQBTree& Tree();

 private:
  TORQPageManager& pages_;
  TORQPageKeyRef keys_;
  int32_t root_;
  std::unique_ptr<TORQBTree> tree_;
};

// Record pages: the counter is the number of records; a count of 0 removes
// the page (it is freed with its last record).
class TORQBTreeRecordPageIndex : public TORQBTreePageIndex {
 public:
  using TORQBTreePageIndex::TORQBTreePageIndex;
  void SetCount(int32_t session, int32_t pageNo, uint16_t count) override;
  // A page with fewer records than recordsPerPage; -1 when none.
  int32_t PageWithFreeSlot(int32_t session, int32_t recordsPerPage);
  // Records on all listed pages.
  int64_t TotalRecords(int32_t session);
};

}  // namespace duz
