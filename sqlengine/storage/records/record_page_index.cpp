/*
 * Keeps the page index in memory as an ordered map from page number to record count, ignoring the
 * session id throughout. Pages with no records are never stored, so every walk below sees only
 * listed pages with a positive count.
 */
#include "sqlengine/storage/records/record_page_index.h"

#include <iterator>

namespace duz {

uint16_t TORQMemoryRecordPageIndex::Count(int32_t, int32_t pageNo) {
  auto it = counts_.find(pageNo);
  return it == counts_.end() ? 0 : it->second;
}

void TORQMemoryRecordPageIndex::SetCount(int32_t, int32_t pageNo, uint16_t count) {
  if (count == 0)
    counts_.erase(pageNo);
  else
    counts_[pageNo] = count;
}

int32_t TORQMemoryRecordPageIndex::NextPage(int32_t, int32_t pageNo) {
  // upper_bound skips pageNo itself, so the result is strictly after it.
  auto it = counts_.upper_bound(pageNo);
  return it == counts_.end() ? -1 : it->first;
}

int32_t TORQMemoryRecordPageIndex::PriorPage(int32_t, int32_t pageNo) {
  // lower_bound finds the first page at or after pageNo; the entry before it is the last page
  // below.
  auto it = counts_.lower_bound(pageNo);
  if (it == counts_.begin()) return -1;
  return std::prev(it)->first;
}

int32_t TORQMemoryRecordPageIndex::PageWithFreeSlot(int32_t, int32_t capacity) {
  for (const auto& [page, count] : counts_)
    if (count < capacity) return page;
  return -1;
}

bool TORQMemoryRecordPageIndex::FindRecNo(int32_t, int64_t recNo, int32_t& pageNo, int32_t& indexInPage) {
  if (recNo < 1) return false;
  int64_t before = 0;
  // Counts {3: 5, 7: 2}, recNo 6: page 3 covers records 1 to 5, so the answer is page 7 with
  // indexInPage 0.
  for (const auto& [page, count] : counts_) {
    if (recNo <= before + count) {
      pageNo = page;
      indexInPage = static_cast<int32_t>(recNo - before - 1);
      return true;
    }
    before += count;
  }
  return false;
}

int64_t TORQMemoryRecordPageIndex::RecordsBefore(int32_t, int32_t pageNo) {
  int64_t n = 0;
  for (auto it = counts_.begin(); it != counts_.end() && it->first < pageNo; ++it) n += it->second;
  return n;
}

int64_t TORQMemoryRecordPageIndex::TotalRecords(int32_t) {
  int64_t n = 0;
  for (const auto& [page, count] : counts_) n += count;
  return n;
}

}  // namespace duz
