/*
 * Keeps the BLOB page index in the table's page-index B-tree, passing each call through to it.
 * searchFrom_ is remembered across searches so that repeated small-BLOB inserts skip pages already
 * found full. SetUsed lowers that start point when it touches a page below it.
 */
#include "sqlengine/storage/blob/btree_blob_page_index.h"

#include <array>

namespace duz {

int32_t TORQBTreeBlobPageIndex::Create(TORQPageManager& pages, int32_t sessionId) {
  // A throwaway index with root -1 is built only to create the tree and hand back the new root.
  return TORQBTreePageIndex(pages, -1).Create(sessionId);
}

int32_t TORQBTreeBlobPageIndex::FindPageWithRoom(int32_t sessionId, size_t storedSize, size_t dataSize) {
  std::array<int32_t, kRevisitedPages> passed{};
  size_t passedCount = 0;
  const int32_t found = index_.FindPageFrom(sessionId, searchFrom_, [&](int32_t pageNo, uint16_t used) {
    if (SharedPageHasRoom(used, storedSize, dataSize)) return true;
    // Ring of the last kRevisitedPages pages that failed the room test. After 11 failures,
    // failures 3 to 10 remain in slots 3..7,0..2, and the restart point is slot 11 % 8 = 3, the
    // oldest of those eight.
    passed[passedCount++ % kRevisitedPages] = pageNo;
    return false;
  });
  // Only the last few pages passed over stay in the next search.
  if (passedCount >= kRevisitedPages) searchFrom_ = passed[passedCount % kRevisitedPages];
  return found;
}

uint16_t TORQBTreeBlobPageIndex::Used(int32_t sessionId, int32_t pageNo) {
  uint16_t used = 0;
  return index_.Find(sessionId, pageNo, &used) ? used : 0;
}

void TORQBTreeBlobPageIndex::SetUsed(int32_t sessionId, int32_t pageNo, uint16_t used) {
  index_.SetCount(sessionId, pageNo, used);
  // Space freed below the start, or a page number used again: look there next.
  if (pageNo < searchFrom_) searchFrom_ = pageNo;
}

void TORQBTreeBlobPageIndex::Remove(int32_t sessionId, int32_t pageNo) {
  // Only listed pages are removed, so removing a page that is not in the tree does nothing.
  if (index_.Find(sessionId, pageNo)) index_.RemovePage(sessionId, pageNo);
}

std::map<int32_t, uint16_t> TORQBTreeBlobPageIndex::Pages(int32_t sessionId) {
  std::map<int32_t, uint16_t> out;
  index_.ForEach(sessionId, [&](int32_t pageNo, uint16_t used) { out[pageNo] = used; });
  return out;
}

}  // namespace duz
