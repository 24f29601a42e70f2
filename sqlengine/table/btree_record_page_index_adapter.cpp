/*
 * Adapts a page-index B-tree to the record-page index interface. Each page's record count lives in
 * the tree, and a record number is found by adding up counts in the order the tree's walk visits
 * the pages. The first free-slot query for a given capacity walks the whole tree once to build
 * roomy_. SetCount then keeps roomy_ current, and every candidate it offers is checked against the
 * tree again. Clear and Rollback drop roomy_, and Rollback also reopens the tree from its root.
 * Create and Drop each work on a short-lived tree object.
 */
#include "sqlengine/table/btree_record_page_index_adapter.h"

namespace duz {

TORQBTreeRecordPageIndexAdapter::TORQBTreeRecordPageIndexAdapter(TORQPageManager& pages, int32_t rootPageNo)
    : pages_(pages), root_(rootPageNo), tree_(std::make_unique<TORQBTreeRecordPageIndex>(pages, rootPageNo)) {}

uint16_t TORQBTreeRecordPageIndexAdapter::Count(int32_t sessionId, int32_t pageNo) {
  uint16_t count = 0;
  // A page the tree does not hold counts as 0 records.
  return tree_->Find(sessionId, pageNo, &count) ? count : 0;
}

void TORQBTreeRecordPageIndexAdapter::SetCount(int32_t sessionId, int32_t pageNo, uint16_t count) {
  tree_->SetCount(sessionId, pageNo, count);
  // Until the first free-slot query has built roomy_ there is nothing to maintain, and capacity_
  // means nothing yet.
  if (!roomyKnown_) return;
  // A page with 0 records is never offered, which matches the check in PageWithFreeSlotCount, so
  // it is dropped here too.
  if (count > 0 && count < capacity_)
    roomy_.insert(pageNo);
  else
    roomy_.erase(pageNo);
}

int32_t TORQBTreeRecordPageIndexAdapter::PageWithFreeSlot(int32_t sessionId, int32_t capacity) {
  uint16_t count = 0;
  return PageWithFreeSlotCount(sessionId, capacity, count);
}

int32_t TORQBTreeRecordPageIndexAdapter::PageWithFreeSlotCount(int32_t sessionId, int32_t capacity,
                                                               uint16_t& count) {
  // The set is rebuilt whenever the asked capacity changes. For example, a page holding 45 records
  // is roomy for a capacity of 50 but not for 40.
  if (!roomyKnown_ || capacity != capacity_) {
    roomy_.clear();
    capacity_ = capacity;
    tree_->ForEach(sessionId, [&](int32_t pageNo, uint16_t n) {
      if (n < capacity) roomy_.insert(pageNo);
    });
    roomyKnown_ = true;
  }
  // Candidates are tried from the smallest page number up. A stale entry is erased once, so it
  // costs a single tree lookup.
  while (!roomy_.empty()) {
    const int32_t pageNo = *roomy_.begin();
    count = Count(sessionId, pageNo);
    if (count > 0 && count < capacity) return pageNo;
    roomy_.erase(roomy_.begin());
  }
  // -1 with count 0 when no page has a free slot.
  count = 0;
  return -1;
}

void TORQBTreeRecordPageIndexAdapter::Clear(int32_t sessionId) {
  tree_->Empty(sessionId);
  Forget();
}

void TORQBTreeRecordPageIndexAdapter::Forget() {
  roomy_.clear();
  roomyKnown_ = false;
}

bool TORQBTreeRecordPageIndexAdapter::FindRecNo(int32_t sessionId, int64_t recNo, int32_t& pageNo,
                                                int32_t& indexInPage) {
  if (recNo < 1) return false;
  int64_t before = 0;
  // The callback stops the walk once recNo falls inside a page. With counts 10, 5, 8 and recNo 13,
  // the first page fails (13 > 10, before becomes 10) and the second stops it (13 <= 15), giving
  // indexInPage 13 - 10 - 1 = 2.
  const int32_t found = tree_->FindPage(sessionId, [&](int32_t, uint16_t count) {
    if (recNo <= before + count) return true;
    before += count;
    return false;
  });
  // A negative result, such as for a recNo beyond the total, is reported as not found, and the
  // outputs are left untouched.
  if (found < 0) return false;
  pageNo = found;
  indexInPage = static_cast<int32_t>(recNo - before - 1);
  return true;
}

int64_t TORQBTreeRecordPageIndexAdapter::RecordsBefore(int32_t sessionId, int32_t pageNo) {
  int64_t n = 0;
  tree_->FindPage(sessionId, [&](int32_t page, uint16_t count) {
    // Adds the counts of the pages visited before the first page numbered pageNo or higher. That
    // page's own records are not included.
    if (page >= pageNo) return true;
    n += count;
    return false;
  });
  return n;
}

void TORQBTreeRecordPageIndexAdapter::Rollback(int32_t) {
  // Throws away the tree object and whatever it had read, then reopens it from the same root. The
  // session argument is not used.
  tree_ = std::make_unique<TORQBTreeRecordPageIndex>(pages_, root_);
  Forget();
}

int32_t TORQBTreeRecordPageIndexAdapter::Create(TORQPageManager& pages, int32_t sessionId) {
  // -1 stands for a tree that does not exist yet. Create returns the root of the new tree.
  TORQBTreeRecordPageIndex tree(pages, -1);
  return tree.Create(sessionId);
}

void TORQBTreeRecordPageIndexAdapter::Drop(TORQPageManager& pages, int32_t sessionId, int32_t rootPageNo) {
  TORQBTreeRecordPageIndex tree(pages, rootPageNo);
  tree.Drop(sessionId);
}

}  // namespace duz
