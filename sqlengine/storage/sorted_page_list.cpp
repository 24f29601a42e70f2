/*
 * Keeps owned pages in two index-aligned vectors sorted by page number, so a lookup is a binary
 * search over keys_. Every listed page is also threaded into a doubly linked chain ordered by a
 * rising use stamp. Insert and Touch move a page to the newest end of that chain, while Delete and
 * TakeAll unlink pages and hand ownership back to the caller. Capacity is reserved in steps that
 * double up to kMaxStep, and it is cut back to the contents once the unused room exceeds a
 * separate step that doubles the same way.
 */
#include "sqlengine/storage/sorted_page_list.h"

#include <algorithm>

#include "sqlengine/orq_raise.h"

namespace duz {

namespace {
// Caps both growStep_ and shrinkStep_.
constexpr size_t kMaxStep = 10000;
}  // namespace

TORQSortedPageList::~TORQSortedPageList() {
  // Pages already handed out by Delete or TakeAll are no longer in pages_, so they are not freed
  // here.
  for (TORQPage* p : pages_) delete p;
}

size_t TORQSortedPageList::LowerBound(int32_t pageNo) const {
  // keys_ is ascending with no duplicates. With keys {3, 7, 9}, pageNo 8 gives 2 and pageNo 10
  // gives 3 (the size), which is both "not found" and the insertion point at the end.
  return static_cast<size_t>(std::lower_bound(keys_.begin(), keys_.end(), pageNo) - keys_.begin());
}

TORQPage* TORQSortedPageList::Find(int32_t pageNo) const {
  size_t i = LowerBound(pageNo);
  return i < keys_.size() && keys_[i] == pageNo ? pages_[i] : nullptr;
}

void TORQSortedPageList::GrowIfFull() {
  // Reserves only when full, so the arrays grow by a fixed step. Starting from capacity 0 and step
  // 1000, the capacity goes 1000, 3000, 7000, 15000, while the step goes 2000, 4000, 8000 and then
  // stays at 10000.
  if (keys_.size() < keys_.capacity()) return;
  size_t cap = keys_.capacity() + growStep_;
  keys_.reserve(cap);
  pages_.reserve(cap);
  growStep_ = std::min(growStep_ * 2, kMaxStep);
}

void TORQSortedPageList::ShrinkIfSparse() {
  // With capacity 3000, size 1500 and step 1000, the 1500 spare slots exceed 1000, so both vectors
  // are copied into fresh ones sized to their contents and swapped in.
  if (keys_.capacity() - keys_.size() <= shrinkStep_) return;
  std::vector<int32_t>(keys_.begin(), keys_.end()).swap(keys_);
  std::vector<TORQPage*>(pages_.begin(), pages_.end()).swap(pages_);
  // A larger step means the next shrink needs more slack before it fires.
  shrinkStep_ = std::min(shrinkStep_ * 2, kMaxStep);
}

void TORQSortedPageList::LinkNewest(TORQPage* page) {
  // Stamps only rise, so chain order from oldest_ to newest_ always equals stamp order.
  page->stamp_ = ++stamp_;
  page->stampOlder_ = newest_;
  page->stampNewer_ = nullptr;
  (newest_ ? newest_->stampNewer_ : oldest_) = page;
  newest_ = page;
}

void TORQSortedPageList::Unlink(TORQPage* page) {
  (page->stampOlder_ ? page->stampOlder_->stampNewer_ : oldest_) = page->stampNewer_;
  (page->stampNewer_ ? page->stampNewer_->stampOlder_ : newest_) = page->stampOlder_;
  // Clears the links so a page leaving the list keeps no pointers into it.
  page->stampOlder_ = page->stampNewer_ = nullptr;
}

TORQPage* TORQSortedPageList::Insert(std::unique_ptr<TORQPage> page) {
  const int32_t key = page->PageNo;
  size_t i = LowerBound(key);
  if (i < keys_.size() && keys_[i] == key) {  // replace a stale image of the same number
    // The old page is unlinked before it is deleted so the chain never points at freed memory; the
    // vectors keep their size, so no grow is needed.
    Unlink(pages_[i]);
    delete pages_[i];
    pages_[i] = page.release();
  } else {
    // Reserving here means the two inserts below never reallocate on their own schedule.
    GrowIfFull();
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(i), key);
    pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(i), page.release());
  }
  // The back pointer lets Touch(TORQPage*) check membership without a search.
  pages_[i]->list_ = this;
  LinkNewest(pages_[i]);
  // The returned pointer stays owned by the list.
  return pages_[i];
}

std::unique_ptr<TORQPage> TORQSortedPageList::Delete(int32_t pageNo) {
  if (keys_.empty()) RaiseORQ(20165, "TSortedPageList.Delete - no elements in array!");
  size_t i = LowerBound(pageNo);
  if (i >= keys_.size() || keys_[i] != pageNo)
    RaiseORQFmt(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d", pageNo,
                static_cast<int>(keys_.size()));
  // Ownership moves into the unique_ptr before the slot is erased, so the page survives removal
  // and goes to the caller.
  std::unique_ptr<TORQPage> page(pages_[i]);
  Unlink(page.get());
  page->list_ = nullptr;
  keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
  pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(i));
  ShrinkIfSparse();
  return page;
}

void TORQSortedPageList::Touch(int32_t pageNo) {
  size_t i = LowerBound(pageNo);
  if (i >= keys_.size() || keys_[i] != pageNo) RaiseORQ(20167, "Page not found");
  Unlink(pages_[i]);
  LinkNewest(pages_[i]);
}

void TORQSortedPageList::Touch(TORQPage* page) {
  // Membership is judged by the back pointer set in Insert and cleared in Delete and TakeAll.
  if (!page || page->list_ != this) RaiseORQ(20167, "Page not found");
  Unlink(page);
  LinkNewest(page);
}

std::vector<std::unique_ptr<TORQPage>> TORQSortedPageList::TakeAll() {
  std::vector<std::unique_ptr<TORQPage>> out;
  out.reserve(pages_.size());
  // pages_ is in key order, so the result is ascending by page number.
  for (TORQPage* p : pages_) {
    p->stampOlder_ = p->stampNewer_ = nullptr;
    p->list_ = nullptr;
    out.emplace_back(p);
  }
  keys_.clear();
  pages_.clear();
  oldest_ = newest_ = nullptr;
  // With the count now 0, any capacity above shrinkStep_ is released.
  ShrinkIfSparse();
  return out;
}

}  // namespace duz
