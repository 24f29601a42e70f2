#include "sqlengine/storage/sorted_page_list.h"

#include <algorithm>
#include <type_traits>

#include "sqlengine/storage/orq_raise.h"

namespace duz {

namespace {
constexpr size_t kMaxStep = 10000;
static_assert(std::is_trivially_copyable_v<TORQSortedPageList::Entry>);
}  // namespace

TORQSortedPageList::~TORQSortedPageList() {
  for (Entry& e : entries_) delete e.Page;
}

size_t TORQSortedPageList::LowerBound(int32_t pageNo) const {
  return static_cast<size_t>(std::lower_bound(keys_.begin(), keys_.end(), pageNo) - keys_.begin());
}

TORQPage* TORQSortedPageList::Find(int32_t pageNo) const {
  size_t i = LowerBound(pageNo);
  return i < keys_.size() && keys_[i] == pageNo ? entries_[i].Page : nullptr;
}

void TORQSortedPageList::GrowIfFull() {
  if (keys_.size() < keys_.capacity()) return;
  size_t cap = keys_.capacity() + growStep_;
  keys_.reserve(cap);
  entries_.reserve(cap);
  growStep_ = std::min(growStep_ * 2, kMaxStep);
}

void TORQSortedPageList::ShrinkIfSparse() {
  if (keys_.capacity() - keys_.size() <= shrinkStep_) return;
  std::vector<int32_t>(keys_.begin(), keys_.end()).swap(keys_);
  std::vector<Entry>(entries_.begin(), entries_.end()).swap(entries_);
  shrinkStep_ = std::min(shrinkStep_ * 2, kMaxStep);
}

void TORQSortedPageList::LinkNewest(TORQPage* page) {
  page->stampOlder_ = newest_;
  page->stampNewer_ = nullptr;
  (newest_ ? newest_->stampNewer_ : oldest_) = page;
  newest_ = page;
}

void TORQSortedPageList::Unlink(TORQPage* page) {
  (page->stampOlder_ ? page->stampOlder_->stampNewer_ : oldest_) = page->stampNewer_;
  (page->stampNewer_ ? page->stampNewer_->stampOlder_ : newest_) = page->stampOlder_;
  page->stampOlder_ = page->stampNewer_ = nullptr;
}

TORQPage* TORQSortedPageList::Insert(std::unique_ptr<TORQPage> page) {
  const int32_t key = page->PageNo;
  size_t i = LowerBound(key);
  if (i < keys_.size() && keys_[i] == key) {  // replace a stale image of the same number
    Unlink(entries_[i].Page);
    delete entries_[i].Page;
    entries_[i] = {page.release(), ++stamp_};
    LinkNewest(entries_[i].Page);
    return entries_[i].Page;
  }
  GrowIfFull();
  keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(i), key);
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(i), Entry{page.release(), ++stamp_});
  LinkNewest(entries_[i].Page);
  return entries_[i].Page;
}

std::unique_ptr<TORQPage> TORQSortedPageList::Delete(int32_t pageNo) {
  if (keys_.empty()) RaiseORQ(20165, "TSortedPageList.Delete - no elements in array!");
  size_t i = LowerBound(pageNo);
  if (i >= keys_.size() || keys_[i] != pageNo)
    RaiseORQFmt(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d", pageNo,
                static_cast<int>(keys_.size()));
  std::unique_ptr<TORQPage> page(entries_[i].Page);
  Unlink(page.get());
  keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  ShrinkIfSparse();
  return page;
}

void TORQSortedPageList::Touch(int32_t pageNo) {
  size_t i = LowerBound(pageNo);
  if (i >= keys_.size() || keys_[i] != pageNo) RaiseORQ(20167, "Page not found");
  entries_[i].Stamp = ++stamp_;
  Unlink(entries_[i].Page);
  LinkNewest(entries_[i].Page);
}

std::vector<std::unique_ptr<TORQPage>> TORQSortedPageList::TakeAll() {
  std::vector<std::unique_ptr<TORQPage>> out;
  out.reserve(entries_.size());
  for (Entry& e : entries_) {
    e.Page->stampOlder_ = e.Page->stampNewer_ = nullptr;
    out.emplace_back(e.Page);
  }
  keys_.clear();
  entries_.clear();
  oldest_ = newest_ = nullptr;
  ShrinkIfSparse();
  return out;
}

}  // namespace duz
