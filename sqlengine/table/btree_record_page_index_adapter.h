// The record-page index of a table kept in its page-index B-tree, so a table
// opens without scanning the file for its record pages. Record numbers come
// from the per-page counts in page order.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "sqlengine/storage/btree/btree_page_index.h"
#include "sqlengine/storage/records/record_page_index.h"

namespace duz {

class TORQBTreeRecordPageIndexAdapter : public TORQRecordPageIndex {
 public:
  TORQBTreeRecordPageIndexAdapter(TORQPageManager& pages, int32_t rootPageNo);

  int32_t RootPageNo() const override { return root_; }
  void Clear(int32_t sessionId) override;
  uint16_t Count(int32_t sessionId, int32_t pageNo) override;
  void SetCount(int32_t sessionId, int32_t pageNo, uint16_t count) override;
  int32_t FirstPage(int32_t sessionId) override { return tree_->FirstPage(sessionId); }
  int32_t LastPage(int32_t sessionId) override { return tree_->LastPage(sessionId); }
  int32_t NextPage(int32_t sessionId, int32_t pageNo) override { return tree_->NextPage(sessionId, pageNo); }
  int32_t PriorPage(int32_t sessionId, int32_t pageNo) override { return tree_->PriorPage(sessionId, pageNo); }
  int32_t PageWithFreeSlot(int32_t sessionId, int32_t capacity) override;
  int32_t PageWithFreeSlotCount(int32_t sessionId, int32_t capacity, uint16_t& count) override;
  bool FindRecNo(int32_t sessionId, int64_t recNo, int32_t& pageNo, int32_t& indexInPage) override;
  int64_t RecordsBefore(int32_t sessionId, int32_t pageNo) override;
  int64_t TotalRecords(int32_t sessionId) override { return tree_->TotalRecords(sessionId); }
  // The tree's pages were restored by the page manager; nothing read from
  // them before may be kept.
  void Rollback(int32_t sessionId) override;

  // Allocates an empty tree inside the session; its root.
  static int32_t Create(TORQPageManager& pages, int32_t sessionId);
  static void Drop(TORQPageManager& pages, int32_t sessionId, int32_t rootPageNo);

 private:
  void Forget();

  TORQPageManager& pages_;
  int32_t root_;
  std::unique_ptr<TORQBTreeRecordPageIndex> tree_;
  // Pages with a free slot, learnt by one walk of the tree and kept up to
  // date by SetCount, so an insert does not walk every page of the table.
  // Each answer is confirmed against the tree (another session may have
  // filled the page).
  std::set<int32_t> roomy_;
  bool roomyKnown_ = false;
  int32_t capacity_ = 0;
};

}  // namespace duz
