// Pages sorted by page number, with a use stamp per entry for LRU eviction.
// Arrays grow and shrink in steps (1000 doubling up to 10000) so that
// lookups never allocate.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sqlengine/storage/page.h"

namespace duz {

class TORQSortedPageList {
 public:
  TORQSortedPageList() = default;
  ~TORQSortedPageList();
  TORQSortedPageList(const TORQSortedPageList&) = delete;
  TORQSortedPageList& operator=(const TORQSortedPageList&) = delete;

  size_t Count() const { return keys_.size(); }
  size_t Capacity() const { return keys_.capacity(); }
  TORQPage* Find(int32_t pageNo) const;
  // Inserts and stamps; a page already listed under the number is replaced
  // (and freed).
  TORQPage* Insert(std::unique_ptr<TORQPage> page);
  std::unique_ptr<TORQPage> Delete(int32_t pageNo);
  void Touch(int32_t pageNo);
  // Same for a page the caller holds, without searching for it.
  void Touch(TORQPage* page);
  TORQPage* At(size_t index) const { return pages_[index]; }
  uint64_t StampAt(size_t index) const { return pages_[index]->stamp_; }
  // The least recently stamped page that accept() takes, or nullptr. The
  // pages are also chained in stamp order (stamps only grow, so a stamped
  // page goes to the newest end), which gives the oldest without a scan.
  template <class Accept>
  TORQPage* OldestWhere(Accept accept) const {
    for (TORQPage* p = oldest_; p; p = p->stampNewer_)
      if (accept(*p)) return p;
    return nullptr;
  }
  // Removes every page, ascending, handing each to the caller.
  std::vector<std::unique_ptr<TORQPage>> TakeAll();

 private:
  // Index of the first key >= pageNo.
  size_t LowerBound(int32_t pageNo) const;
  void GrowIfFull();
  void ShrinkIfSparse();
  void LinkNewest(TORQPage* page);
  void Unlink(TORQPage* page);

  std::vector<int32_t> keys_;
  // The list owns its pages. Pages are plain pointers (the stamp lives in the
  // page) so that inserting and deleting in the middle move little memory.
  std::vector<TORQPage*> pages_;
  TORQPage* oldest_ = nullptr;  // ends of the chain in stamp order
  TORQPage* newest_ = nullptr;
  uint64_t stamp_ = 0;
  size_t growStep_ = 1000;
  size_t shrinkStep_ = 1000;
};

}  // namespace duz
