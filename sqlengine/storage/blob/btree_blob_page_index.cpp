#include "sqlengine/storage/blob/btree_blob_page_index.h"

namespace duz {

int32_t TORQBTreeBlobPageIndex::Create(TORQPageManager& pages, int32_t sessionId) {
  return TORQBTreePageIndex(pages, -1).Create(sessionId);
}

int32_t TORQBTreeBlobPageIndex::FindPageWithRoom(int32_t sessionId, size_t storedSize, size_t dataSize) {
  return index_.FindPage(sessionId, [&](int32_t, uint16_t used) { return SharedPageHasRoom(used, storedSize, dataSize); });
}

uint16_t TORQBTreeBlobPageIndex::Used(int32_t sessionId, int32_t pageNo) {
  uint16_t used = 0;
  return index_.Find(sessionId, pageNo, &used) ? used : 0;
}

void TORQBTreeBlobPageIndex::SetUsed(int32_t sessionId, int32_t pageNo, uint16_t used) {
  index_.SetCount(sessionId, pageNo, used);
}

void TORQBTreeBlobPageIndex::Remove(int32_t sessionId, int32_t pageNo) {
  if (index_.Find(sessionId, pageNo)) index_.RemovePage(sessionId, pageNo);
}

std::map<int32_t, uint16_t> TORQBTreeBlobPageIndex::Pages(int32_t sessionId) {
  std::map<int32_t, uint16_t> out;
  index_.ForEach(sessionId, [&](int32_t pageNo, uint16_t used) { out[pageNo] = used; });
  return out;
}

}  // namespace duz
